#pragma once

#include <QString>
#include <atomic>
#include <functional>

#include "windows/UpgradeWnd.h"

namespace kavelo {

// The forced update: writes the MCU image, then (after the amplifier is back)
// the DSP image, then optionally resets the amplifier to its factory settings.
// Each step waits for the amplifier to restart; the controller calls
// ContinueAfterReconnect when it is back. A failed stage ends the forced
// update there. Without an MCU path only the DSP image is written.
class CForceUpdateWnd : public CUpgradeWnd {
    Q_OBJECT
public:
    // The factory reset as a worker runs it (cancel, then a callback when done);
    // the controller's FactoryResetSequence.
    using FactoryReset =
        std::function<void(const std::atomic<bool>& cancel, const std::function<void()>& done)>;

    enum Stage { STAGE_IDLE = 0, STAGE_MCU = 1, STAGE_DSP = 2, STAGE_FACTORY_RESET = 3 };

    CForceUpdateWnd(QWidget* owner, DeviceLink& link, QString mcuPath, QString dspPath,
                    FactoryReset factoryReset);
    QString GetSkinFile() const override { return QStringLiteral("XML_FORCE_UPDATE"); }
    QString GetWindowClassName() const override { return QStringLiteral("ForceUpdateWnd"); }
    QString GetWindowTitleKey() const override {
        return QStringLiteral("${ui_force_update_title}");
    }

    // Starts the next image's transfer; does nothing without an amplifier.
    void BeginUpdate();
    // The amplifier is back after a restart: the next step, or the end.
    void ContinueAfterReconnect();
    int Stage() const { return mStage; }
    // The amplifier came back reset to its factory settings (or the window saw it
    // return while idle): the modal result is then 1 and the controller reads the
    // amplifier back. A finished update without the reset leaves it clear.
    bool ReadBackDue() const { return mReadBackDue; }
    // Every image this window carries is written: Update has nothing left to do.
    bool AllWritten() const { return mMcuWritten && (mDspWritten || mDspPath.isEmpty()); }
    // A stage failed: the forced update has ended without its later stages.
    bool Failed() const { return mFailed; }
    // The MCU image is written and the DSP image is not (yet).
    bool DspStagePending() const { return mMcuWritten && !mDspWritten && !mDspPath.isEmpty(); }

protected:
    void InitWindow() override;
    bool OnWindowNotify(TNotifyUI& msg) override;
    bool HandleCustomMessage(int id, std::uintptr_t wParam, const Payload& lParam,
                             const QString& text) override;
    void CloseRefused(int result) override;
    // Between the two images the window is left only when the user confirms.
    bool MayClose() override;

private:
    void SetProgress(const char* name, int percent);
    void EnableButtons(bool update, bool close);

    QString mMcuPath;
    QString mDspPath;
    FactoryReset mFactoryReset;
    int mStage = STAGE_IDLE;
    bool mReadBackDue = false;
    bool mFailed = false;
    bool mMcuWritten = false;  // also when there was no MCU image to write
    bool mDspWritten = false;
};

}  // namespace kavelo
