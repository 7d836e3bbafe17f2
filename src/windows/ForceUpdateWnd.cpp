/*
 * Runs the forced update window: InitWindow shows both image paths and clears the two progress
 * bars, a click on update_btn calls BeginUpdate, and BeginUpdate picks the next stage and hands
 * the transfer to a worker. The worker's messages come back through HandleCustomMessage, which
 * moves the bars, marks each image written on WM_UPG_DONE and ends the update on a failure.
 * ContinueAfterReconnect takes the next step once the amplifier is back: the DSP image after the
 * MCU image, then the optional factory reset, then idle. The stage, the written flags and mFailed
 * together decide what the update button and MayClose allow.
 */
#include "windows/ForceUpdateWnd.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <utility>

#include "base/Log.h"
#include "controller/MainMessages.h"
#include "device/DeviceLink.h"
#include "ui/LanguageService.h"
#include "ui/Prompts.h"

namespace kavelo {

CForceUpdateWnd::CForceUpdateWnd(QWidget* owner, DeviceLink& link, QString mcuPath, QString dspPath,
                                 FactoryReset factoryReset)
    : CUpgradeWnd(owner, link),
      mMcuPath(std::move(mcuPath)),
      mDspPath(std::move(dspPath)),
      mFactoryReset(std::move(factoryReset)),
      mMcuWritten(mMcuPath.isEmpty()) {}

void CForceUpdateWnd::InitWindow() {
    CUpgradeWnd::InitWindow();
    const std::pair<const char*, const QString*> files[] = {{"mcu_file", &mMcuPath},
                                                            {"flash_file", &mDspPath}};
    // Both paths are shown read-only; a missing control is skipped.
    for (const auto& [name, path] : files) {
        if (auto* edit = FindControl<QLineEdit>(QLatin1String(name))) {
            edit->setReadOnly(true);
            edit->setText(QDir::toNativeSeparators(*path));
        }
    }
    SetProgress("mcu_progress", 0);
    SetProgress("flash_progress", 0);
}

bool CForceUpdateWnd::OnWindowNotify(TNotifyUI& msg) {
    // Only a click on update_btn is consumed; every other notification returns false and goes on.
    if (msg.sType != QLatin1String("click") || !msg.pSender ||
        msg.pSender->objectName() != QLatin1String("update_btn"))
        return false;
    BeginUpdate();
    return true;
}

void CForceUpdateWnd::SetProgress(const char* name, int percent) {
    if (auto* bar = FindControl<QProgressBar>(QLatin1String(name))) {
        // The range is set on every call, so a percent always maps onto 0..100.
        bar->setRange(0, 100);
        bar->setValue(percent);
    }
}

void CForceUpdateWnd::EnableButtons(bool update, bool close) {
    if (QWidget* button = FindControl(QStringLiteral("update_btn"))) button->setEnabled(update);
    // Both ways out of the window follow the one flag.
    for (const char* name : {"cancel_btn", "closebtn"})
        if (QWidget* button = FindControl(QLatin1String(name))) button->setEnabled(close);
}

void CForceUpdateWnd::BeginUpdate() {
    LogPrintA("CForceUpdateWnd::BeginUpdate\n");
    // A transfer or reset already running, or a closing window, starts nothing; neither does a
    // missing amplifier.
    if (!mLink.IsDeviceOpen() || Busy() || Closing()) return;
    mCancel = false;
    // Example with both paths: the first press goes IDLE to MCU. After WM_UPG_DONE and the
    // reconnect, ContinueAfterReconnect calls back here with mStage still MCU, and the third
    // branch moves on to DSP.
    if (mStage == STAGE_IDLE && !mMcuPath.isEmpty()) {
        mStage = STAGE_MCU;
        mFailed = false;
        SetProgress("mcu_progress", 0);
        SetProgress("flash_progress", 0);
        EnableButtons(false, false);
    } else if (mStage == STAGE_IDLE && !mDspPath.isEmpty()) {
        // Only the DSP image is left from an earlier forced update.
        mStage = STAGE_DSP;
        mFailed = false;
        // The MCU bar reads full because no MCU image is written in this run.
        SetProgress("mcu_progress", 100);
        SetProgress("flash_progress", 0);
        EnableButtons(false, false);
    } else if (mStage == STAGE_MCU && !mDspPath.isEmpty()) {
        mStage = STAGE_DSP;
        EnableButtons(false, false);
    } else {
        ShowTips(QStringLiteral("${update_no_file}"));
        SetProgress("mcu_progress", 0);
        SetProgress("flash_progress", 0);
        return;
    }
    // Only now: with nothing to write, the queue stays as it was.
    CloseQueueForTransfer();
    const bool mcu = mStage == STAGE_MCU;
    ShowTips(mcu ? QStringLiteral("${update_check_mcu}") : QStringLiteral("${update_check_flash}"));
    const std::string path = UpgradeFilePath(mcu ? mMcuPath : mDspPath);
    // The worker reports this message first, and the matching start text is shown when it arrives.
    const int started = mcu ? WM_UPG_MCU_STAGE : WM_UPG_DSP_STAGE;
    StartWork([this, path, started] { RunTransfer(path, started); });
}

void CForceUpdateWnd::ContinueAfterReconnect() {
    LogPrintA("CForceUpdateWnd::ContinueAfterReconnect stage %d\n", mStage);
    if (Busy() || Closing()) return;
    // A failed stage leaves mStage as it was, so this check must come first, or the DSP image
    // would still follow the MCU image.
    if (mFailed) {
        // The amplifier's return after a failed stage starts nothing: the
        // forced update ended there, and the next connection checks again.
        LogPrintA("CForceUpdateWnd: the forced update failed; nothing more is written\n");
        return;
    }
    // The factory reset is only reached once no DSP image is left to write after the MCU stage.
    if (mStage == STAGE_MCU && !mDspPath.isEmpty()) {
        BeginUpdate();
        return;
    }
    if (mStage == STAGE_MCU || mStage == STAGE_DSP) {
        if (IsSelected(FindControl<QAbstractButton>(QStringLiteral("check_box_facotry")))) {
            ShowTips(QStringLiteral("${update_factory}"));
            mStage = STAGE_FACTORY_RESET;
            LogPrintA("CForceUpdateWnd::ResetMcuFactoryDefault\n");
            // The reset is copied into the worker; when it finishes, WM_DEVICE_REBOOT ends the
            // work. The next reconnect, now in the factory reset stage, sets mReadBackDue.
            StartWork([this, reset = mFactoryReset] {
                auto done = [this] { PostToSelf(WM_DEVICE_REBOOT); };
                if (reset) {
                    reset(mCancel, done);
                } else {
                    LogPrintA("CForceUpdateWnd: no factory reset in this build\n");
                    done();
                }
            });
            return;
        }
        ShowTips(QStringLiteral("${update_finish}"));
    } else {
        // Reached in the idle or factory reset stage; idle means the amplifier came back without a
        // transfer from this window.
        mReadBackDue = true;
        if (mStage == STAGE_FACTORY_RESET) ShowTips(QStringLiteral("${update_finish}"));
    }
    // Written images are not offered again: a second press would flash them anew.
    EnableButtons(!AllWritten(), true);
    mStage = STAGE_IDLE;
}

bool CForceUpdateWnd::HandleCustomMessage(int id, std::uintptr_t wParam, const Payload&,
                                          const QString&) {
    // Read before the switch: the stage is still the one the message belongs to.
    const bool mcu = mStage == STAGE_MCU;
    switch (id) {
        case WM_UPG_PROGRESS: {
            // Late progress after a stage has ended is swallowed without moving a bar.
            if (mStage != STAGE_MCU && mStage != STAGE_DSP) return true;
            const int percent = static_cast<int>(wParam);
            ShowTips(FormatNumbers(mcu ? QStringLiteral("${update_progress_mcu}")
                                       : QStringLiteral("${update_progress_flash}"),
                                   {percent}));
            SetProgress(mcu ? "mcu_progress" : "flash_progress", percent);
            return true;
        }
        case WM_UPG_DONE:
            // The amplifier restarts; ContinueAfterReconnect goes on when it is back.
            ShowTips(mcu ? QStringLiteral("${update_reboot_mcu}")
                         : QStringLiteral("${update_reboot_flash}"));
            (mcu ? mMcuWritten : mDspWritten) = true;
            ShowCloseLine(QString());
            // The amplifier may never come back: leaving stays possible (and
            // is asked about while the DSP image is still to be written).
            EnableButtons(false, true);
            EndWork();
            return true;
        case WM_UPG_FAILED:
        case WM_UPG_NOT_LOADED:
            // The forced update ends here, with its reason.
            mFailed = true;
            ShowTips(id == WM_UPG_FAILED
                         ? QStringLiteral("${update_fail}")
                         : UpgradeRefusalText(wParam, UpgradeFilePath(mcu ? mMcuPath : mDspPath)));
            ShowCloseLine(QString());
            // The next step needs the amplifier back; leaving must stay possible
            // even when it never comes.
            EnableButtons(false, true);
            // The queue is reopened only for a refused image, with the refusal's own code.
            if (id == WM_UPG_NOT_LOADED) ReopenQueueIfUntouched(wParam);
            EndWork();
            return true;
        case WM_UPG_MCU_STAGE:
            ShowTips(QStringLiteral("${update_start_mcu}"));
            return true;
        case WM_UPG_DSP_STAGE:
            ShowTips(QStringLiteral("${update_start_flash}"));
            return true;
        case WM_DEVICE_REBOOT:
            ShowTips(QStringLiteral("${update_factory_reboot}"));
            EndWork();
            return true;
        default:
            // Unknown ids go back to the caller, unhandled.
            return false;
    }
}

void CForceUpdateWnd::CloseRefused(int) {
    // The refused result is not used; every refusal shows the same line.
    ShowCloseLine(QStringLiteral("${upd_forced_close_refused}"));
}

bool CForceUpdateWnd::MayClose() {
    // Confirmation is asked only while the MCU image is written, the DSP image is still due and
    // mStage is still MCU, that is before the reconnect starts the DSP image. Only an answer of 1
    // lets the window close.
    if (!DspStagePending() || mFailed || mStage != STAGE_MCU) return true;
    LogPrintA("CForceUpdateWnd: close asked between the MCU and the DSP image\n");
    return ShowMessage(this, QStringLiteral("${tips}"), QStringLiteral("${fw_leave_between}")) == 1;
}

}  // namespace kavelo
