#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "acoustics/EqFit.h"
#include "acoustics/EqFitForm.h"
#include "ui/SettingKeys.h"
#include "ui/WindowImplBase.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QAbstractButton;

namespace kavelo {

class EqualizerManager;

// Where the Auto EQ window keeps what was asked last between openings: text keys
// "fit_target", "fit_tilt", "fit_file", "fit_low", "fit_high", "fit_bands",
// "fit_boost", "fit_smoothing". A key never stored gives an empty text.
// Fits the current output's EQ to a target from the measurement shown under
// its curve. "Preview" draws the predicted result as the white curve and sends
// nothing; "Apply" writes the bands through the controller's band update as one
// undo step. The fit runs on a thread of the window's own: the window stays
// responsive, shows progress once a fit takes longer than kFitProgressDelayMs,
// and Cancel (or closing) stops it with nothing changed.
class CAutoEqWnd : public WindowImplBase {
    Q_OBJECT
public:
    // The fit's thread calls `beforeFit` (when set) before it starts fitting;
    // tests hold a fit there to act while it runs.
    CAutoEqWnd(QWidget* owner, EqualizerManager& controller, SettingKeys keys,
               std::function<void()> beforeFit = {});
    ~CAutoEqWnd() override;

    QString GetSkinFile() const override { return QStringLiteral("XML_AUTO_EQ"); }
    QString GetWindowClassName() const override { return QStringLiteral("AutoEqWnd"); }
    QString GetWindowTitleKey() const override { return QStringLiteral("${auto_eq_title}"); }

    bool FitRunning() const { return mRunning; }
    // What the last finished fit gave (empty bands before any).
    const EqFitResult& LastFit() const { return mLast; }

    void done(int result) override;

    // The part of the owner the window keeps clear of: the curve it previews on.
    // Empty: nothing (the window is centred as usual).
    void SetKeepClear(const QRect& globalRect) { mKeepClear = globalRect; }

    static constexpr int kFitProgressDelayMs = 200;

protected:
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    void OnTimer(int id) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class Action { Preview, Apply };
    EqFitForm ReadForm() const;
    void ShowForm(const EqFitForm& form);
    void RememberForm(const EqFitForm& form);
    // Tilt and file fields are open only for their kind of target.
    void ShowTargetFields();
    void ChooseTargetFile();
    void StartFit(Action action);
    void FinishFit(Action action, int channel, std::uint64_t number, const EqFitResult& result);
    void CancelFit();
    // Cancels and waits for the fit's thread (a cancel is seen within a step).
    void StopFit();
    void ShowRunning(bool running);
    void ShowStatus(const QString& text);
    void ShowError(const std::string& line);
    // The mode and the measurement's chain as the controller has them now.
    void ShowSource();
    // The fitted bands and the largest deviation, or nothing.
    void ShowResult(const EqFitResult* result);

    EqualizerManager& mController;
    SettingKeys mKeys;
    std::function<void()> mBeforeFit;
    QComboBox* mTarget = nullptr;
    QLineEdit* mTilt = nullptr;
    QLineEdit* mFile = nullptr;
    QAbstractButton* mBrowse = nullptr;
    QLineEdit* mLow = nullptr;
    QLineEdit* mHigh = nullptr;
    QLineEdit* mBands = nullptr;
    QLineEdit* mBoost = nullptr;
    QComboBox* mSmoothing = nullptr;
    QLabel* mMode = nullptr;
    QCheckBox* mRaw = nullptr;
    QLabel* mResult = nullptr;
    QRect mKeepClear;
    QLabel* mStatus = nullptr;
    QProgressBar* mProgress = nullptr;
    QAbstractButton* mPreview = nullptr;
    QAbstractButton* mApply = nullptr;
    QAbstractButton* mCancel = nullptr;

    bool mRunning = false;
    bool mPreviewShown = false;
    std::uint64_t mFits = 0;  // tells a finished fit from one cancelled before it
    std::shared_ptr<std::atomic<bool>> mCancelFlag;
    std::thread mWorker;
    EqFitResult mLast;
};

// Opens the Auto EQ window modally over `owner` for the controller's current
// output; returns its result (0). `beforeFit` as for the window.
int ShowAutoEqWindow(QWidget* owner, EqualizerManager& controller, SettingKeys keys,
                     std::function<void()> beforeFit = {});

}  // namespace kavelo
