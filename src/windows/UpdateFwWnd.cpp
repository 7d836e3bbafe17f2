#include "windows/UpdateFwWnd.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include "base/BuildConstants.h"
#include "base/Log.h"
#include "device/DeviceLink.h"
#include "firmware/UpgradeImage.h"
#include "ui/LanguageService.h"

namespace kavelo {

namespace {

// Disabled during a transfer. The x stays enabled, as Esc does: a click on it
// says why the window stays instead of doing nothing.
const char* const kControlNames[] = {"cancel_btn", "file_btn", "update_btn", "file_path_edt"};

const char* KindKey(UpgradeFileKind kind) {
    switch (kind) {
        case UpgradeFileKind::Bootloader:
            return "${upd_kind_bootloader}";
        case UpgradeFileKind::DspFlash:
            return "${upd_kind_dsp}";
        case UpgradeFileKind::Mcu:
            return "${upd_kind_mcu}";
        case UpgradeFileKind::Combined:
            return "${upd_kind_combined}";
        case UpgradeFileKind::Unknown:
            break;
    }
    return "";
}

}  // namespace

QStringList CUpdateFwWnd::FileFilters() {
    const QString mcu = QStringLiteral("%1_MCU_UPG.bin").arg(QLatin1String(MODEL_NAME));
    const QString flash = QStringLiteral("%1_FLASH_UPG.bin").arg(QLatin1String(MODEL_NAME));
    // The names first; a downloaded file with a version in its name is still
    // one click away, and the checks decide, not the filter.
    return {QStringLiteral("%1,%2 (%1 %2)").arg(mcu, flash),
            GetText(QStringLiteral("${upd_all_files}"))};
}

void CUpdateFwWnd::InitWindow() {
    CUpgradeWnd::InitWindow();
    if (auto* edit = FindControl<QLineEdit>(QStringLiteral("file_path_edt"))) {
        // The path shown is the dialog's choice; typing would only mislead.
        edit->setReadOnly(true);
        // Not the first focus of the window: taking the focus opens the dialog.
        edit->setFocusPolicy(Qt::ClickFocus);
    }
    if (auto* bar = FindControl<QProgressBar>(QStringLiteral("progress"))) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    EnableControls(true);  // Update waits for a file
}

bool CUpdateFwWnd::OnWindowNotify(TNotifyUI& msg) {
    const QString name = msg.pSender ? msg.pSender->objectName() : QString();
    if (msg.sType == QLatin1String("click")) {
        if (name == QLatin1String("file_btn")) {
            ChooseFile();
            return true;
        }
        if (name == QLatin1String("update_btn")) {
            BeginUpdate();
            return true;
        }
    } else if (msg.sType == QLatin1String("setfocus") && name == QLatin1String("file_path_edt")) {
        auto* edit = qobject_cast<QLineEdit*>(msg.pSender);
        if (edit && edit->text().isEmpty() && !mChoosing) {
            // Not from inside the focus change itself.
            mChoosing = true;
            QTimer::singleShot(0, this, [this] { ChooseFile(); });
        }
        return true;
    }
    return false;
}

void CUpdateFwWnd::ChooseFile() {
    mChoosing = true;
    QFileDialog dialog(this, GetText(QStringLiteral("${ui_choose_firmware}")), QDir::currentPath());
    dialog.setNameFilters(FileFilters());
    dialog.setObjectName(QStringLiteral("firmware_file_dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        TakeFile(dialog.selectedFiles().constFirst());
    }
    // The focus must not fall back to an empty path field: that would open the
    // dialog again at once.
    if (QWidget* browse = FindControl(QStringLiteral("file_btn"))) browse->setFocus();
    mChoosing = false;
}

void CUpdateFwWnd::TakeFile(const QString& path) {
    mFilePath = path;
    LogPrintA("Upg_GetOpenFileName %s ok\n", mFilePath.toUtf8().constData());
    if (auto* edit = FindControl<QLineEdit>(QStringLiteral("file_path_edt")))
        edit->setText(QDir::toNativeSeparators(mFilePath));
    // The checks the update makes before it sends anything, made now: a file
    // that would be refused is refused before the user commits to it.
    const UpgradeFileCheck check = CheckUpgradeFile(UpgradeFilePath(mFilePath));
    mFileOk = check.ok();
    mWritten = false;
    SetControlText(FindControl(QStringLiteral("cancel_btn")), QStringLiteral("${cancel}"));
    LogPrintA("upgrade file check: result %d\n", check.result);
    if (auto* bar = FindControl<QProgressBar>(QStringLiteral("progress"))) bar->setValue(0);
    if (!mFileOk) {
        ShowTips(UpgradeRefusalText(static_cast<std::uintptr_t>(check.result),
                                    UpgradeFilePath(mFilePath)));
    } else {
        const long long bytes = static_cast<long long>(check.mcuBytes + check.dspBytes);
        ShowTips(FormatText(QStringLiteral("${upd_file_checked}"),
                            {GetText(QLatin1String(KindKey(check.kind))), bytes}) +
                 QLatin1Char(' ') + CheckText());
    }
    if (!Busy()) EnableControls(true);
}

QString CUpdateFwWnd::CheckText() const {
    if (mAmpMajor < 0) return GetText(QStringLiteral("${upd_amp_firmware_unknown}"));
    const bool newer =
        mAmpMajor > INNER_FW.major || (mAmpMajor == INNER_FW.major && mAmpMinor > INNER_FW.minor);
    return FormatNumbers(
        newer ? QStringLiteral("${upd_amp_firmware_newer}") : QStringLiteral("${upd_amp_firmware}"),
        {mAmpMajor, mAmpMinor, INNER_FW.major, INNER_FW.minor});
}

void CUpdateFwWnd::BeginUpdate() {
    LogPrintA("CUpdateFwWnd::BeginUpdate\n");
    if (!mLink.IsDeviceOpen() || Busy() || Closing()) return;
    if (mFilePath.isEmpty()) {
        ShowTips(QStringLiteral("${update_no_file}"));
        return;
    }
    if (!mFileOk || mWritten) return;  // the tips say why already
    CloseQueueForTransfer();
    mCancel = false;
    mCloseAfterSuccess = -1;
    ShowCloseLine(QString());
    ShowTips(QStringLiteral("${loading_fw}"));
    if (auto* bar = FindControl<QProgressBar>(QStringLiteral("progress"))) bar->setValue(0);
    const std::string path = UpgradeFilePath(mFilePath);
    StartWork([this, path] { RunTransfer(path, 0); });
    EnableControls(false);
}

void CUpdateFwWnd::EnableControls(bool enabled) {
    for (const char* name : kControlNames)
        if (QWidget* control = FindControl(QLatin1String(name))) control->setEnabled(enabled);
    // Nothing to write until a file that passed its checks is chosen, and a file
    // written once is not written again by a second click.
    if (QWidget* update = FindControl(QStringLiteral("update_btn")))
        update->setEnabled(enabled && !mFilePath.isEmpty() && mFileOk && !mWritten);
}

void CUpdateFwWnd::CloseRefused(int result) {
    ShowCloseLine(QStringLiteral("${upd_close_refused}"));
    mCloseAfterSuccess = result;
}

void CUpdateFwWnd::EndUpdate(int id, std::uintptr_t code) {
    const std::string path = UpgradeFilePath(mFilePath);
    EnableControls(true);
    if (id == WM_UPG_DONE) {
        mWritten = true;
        EnableControls(true);
        ShowTips(QStringLiteral("${update_ok}"));
        if (auto* bar = FindControl<QProgressBar>(QStringLiteral("progress"))) bar->setValue(100);
        // Nothing is left to cancel.
        SetControlText(FindControl(QStringLiteral("cancel_btn")), QStringLiteral("${close}"));
    } else if (id == WM_UPG_FAILED) {
        ShowTips(QStringLiteral("${update_fail}"));
    } else {
        ShowTips(UpgradeRefusalText(code, path));
        ReopenQueueIfUntouched(code);
    }
    // A close asked for during the transfer is kept only when it succeeded:
    // a failure stays on screen with its reason.
    const int closeLater = id == WM_UPG_DONE ? mCloseAfterSuccess : -1;
    mCloseAfterSuccess = -1;
    if (closeLater < 0) ShowCloseLine(QString());
    EndWork();
    // A loader image leaves the application running; the others restart it.
    const bool restartExpected =
        id == WM_UPG_DONE && RecogniseUpgradeFile(path) != UpgradeFileKind::Bootloader;
    if (mEndObserver) mEndObserver(restartExpected);
    if (closeLater >= 0 && !Closing()) Close(closeLater);
}

bool CUpdateFwWnd::HandleCustomMessage(int id, std::uintptr_t wParam, const Payload&,
                                       const QString&) {
    switch (id) {
        case WM_UPG_PROGRESS: {
            const int percent = static_cast<int>(wParam);
            ShowTips(QStringLiteral("%1%").arg(percent));
            if (auto* bar = FindControl<QProgressBar>(QStringLiteral("progress")))
                bar->setValue(percent);
            return true;
        }
        case WM_UPG_DONE:
        case WM_UPG_FAILED:
        case WM_UPG_NOT_LOADED:
            EndUpdate(id, wParam);
            return true;
        default:
            return false;
    }
}

}  // namespace kavelo
