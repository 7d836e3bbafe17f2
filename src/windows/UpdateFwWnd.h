#pragma once

#include <QString>
#include <functional>

#include "windows/UpgradeWnd.h"

namespace kavelo {

// The firmware update window: the user picks one upgrade file and writes it
// into the amplifier, with progress. When the update has ended the window
// stays, showing the result, until the user closes it.
class CUpdateFwWnd : public CUpgradeWnd {
    Q_OBJECT
public:
    using CUpgradeWnd::CUpgradeWnd;
    QString GetSkinFile() const override { return QStringLiteral("XML_UPDATE_FW"); }
    QString GetWindowClassName() const override { return QStringLiteral("UpdateFwWnd"); }
    QString GetWindowTitleKey() const override { return QStringLiteral("${ui_update_title}"); }

    // Writes the chosen file; does nothing without an amplifier.
    void BeginUpdate();
    // The file chosen last (empty: none).
    const QString& FilePath() const { return mFilePath; }
    // Told on the UI thread when an update has ended, after the plug events it
    // caused: `restartExpected` when the amplifier restarts by itself now.
    void SetEndObserver(std::function<void(bool restartExpected)> observer) {
        mEndObserver = std::move(observer);
    }
    // The filters the file dialog offers, the expected names first.
    static QStringList FileFilters();
    // The firmware the amplifier reported (a negative major: not known, as in
    // its update mode), shown with a chosen file's check.
    void SetAmplifierFirmware(int major, int minor) {
        mAmpMajor = major;
        mAmpMinor = minor;
    }
    // Checks `path` as the update would, shows the outcome and enables Update
    // only for a file that passed (the file dialog's choice comes here).
    void TakeFile(const QString& path);

protected:
    void InitWindow() override;
    bool OnWindowNotify(TNotifyUI& msg) override;
    bool HandleCustomMessage(int id, std::uintptr_t wParam, const Payload& lParam,
                             const QString& text) override;
    void CloseRefused(int result) override;

private:
    void ChooseFile();
    void EnableControls(bool enabled);
    void EndUpdate(int id, std::uintptr_t code);

    // What the chosen file's check says, and the amplifier's firmware beside it.
    QString CheckText() const;

    QString mFilePath;
    bool mFileOk = false;
    // Written successfully: Update waits for another file.
    bool mWritten = false;
    int mAmpMajor = -1;
    int mAmpMinor = -1;
    bool mChoosing = false;
    // A close was refused during the transfer: the window closes when it succeeded.
    int mCloseAfterSuccess = -1;
    std::function<void(bool)> mEndObserver;
};

}  // namespace kavelo
