// EqualizerManager: connecting, the initial read-back, plugging and unplugging.
#include <QAbstractButton>
#include <QMetaObject>
#include <QTimer>
#include <chrono>

#include "base/BuildConstants.h"
#include "base/Log.h"
#include "base/Markers.h"
#include "control/Conversions.h"
#include "control/DspOperations.h"
#include "control/SpeakerRoles.h"
#include "controller/ControlAccess.h"
#include "controller/EqualizerManager.h"
#include "controller/MainMessages.h"
#include "ui/LanguageService.h"
#include "ui/Prompts.h"
#include "ui/WindowImplBase.h"
#include "ui/WindowMessage.h"

namespace kavelo {

using namespace controls;

EqualizerManager::EqualizerManager(HidPort& port, LinkClock& clock)
    : mPort(port), mLink(port, clock) {
    mLink.SetLinkConfig(MODEL_ID, kOutputChannels, 6, 0, 0);
}

EqualizerManager::~EqualizerManager() {
    // A worker waiting for a silent amplifier's reply is woken by the close
    // instead of being waited out (up to a reply time-out) by the join.
    RaiseWorkerStops();
    if (mLink.IsDeviceOpen()) mLink.CloseHIDDevice(true);
    StopAllWorkers();
    mLink.MainReceiver = nullptr;
    mLink.SceneReceiver = nullptr;
    if (mSink) mSink->Reset();
}

AboutDeviceInfo EqualizerManager::DeviceInfo() const {
    AboutDeviceInfo info;
    info.model = mModel.live.model;
    info.mainVersion = mModel.live.mainVersion;
    info.slaveVersion = mModel.live.slaveVersion;
    return info;
}

bool EqualizerManager::UpgradeOwnsLink() const {
    const int status = mLink.sys_upg_status;
    return status == UPG_ENTER || status == UPG_START;
}

bool EqualizerManager::IsConnected() const {
    return mLink.IsDeviceOpen() && mModel.live.model != -1 && mLink.IsCmdQueueEnabled();
}

// ---------------------------------------------------------------- connecting

void EqualizerManager::ShowConnectState(ButtonState state) {
    QAbstractButton* b = mUi.btnConnect;
    if (!b) return;
    const bool connected = state == ButtonState::Connected;
    SetText(b, connected                          ? QStringLiteral("${btn_connected}")
               : state == ButtonState::Connecting ? QStringLiteral("${btn_connecting}")
                                                  : QStringLiteral("${btn_disconnected}"));
    WindowImplBase::SetSelected(b, connected, false);
    SetTextColour(b, connected ? kWhiteText : kRedText);
    b->update();
}

void EqualizerManager::Post(int id) {
    if (mWindow) PostWindowMessage(mWindow.data(), id);
}

void EqualizerManager::PostProgress(int done, int total) {
    if (mWindow)
        PostWindowMessage(mWindow.data(), WM_LOADING_PROGRESS, static_cast<std::uintptr_t>(done),
                          std::int64_t{total});
}

void EqualizerManager::ConnectDevice(bool userInitiated) {
    if (UpgradeOwnsLink()) return;
    if (mLink.IsDeviceOpen()) {
        FinishQueuedCommands();
        DisconnectDevice();
        return;
    }
    mLink.OpenHIDDevice();
    if (!mLink.IsDeviceOpen()) {
        LogPrintA("Can not conect usb devices, please connect devices again!\n");
        if (userInitiated) ConfirmBox(mWindow.data(), QStringLiteral("${device_connect_fail}"));
        ShowConnectState(ButtonState::Disconnected);
        return;
    }
    // An open update window stays: it shows how the update ended until the
    // user closes it, while the amplifier is read back behind it.
    if (mHooks.closeMixerWindow) mHooks.closeMixerWindow();
    LogPrintA("Connect OK\xEF\xBC\x81\n");
    ShowConnectState(ButtonState::Connecting);
    const bool forcedUpdateWaits =
        mForceUpdateFlag && mHooks.forcedUpdateWindowOpen && mHooks.forcedUpdateWindowOpen();
    if (MarkerFileExists(MARKER_NO_FORCE_UPDATE) || !forcedUpdateWaits) {
        StartReadBack();
        return;
    }
    // A forced update waits for the amplifier to come back.
    ShowConnectState(ButtonState::Connected);
    if (mHooks.continueAfterReconnect) mHooks.continueAfterReconnect();
}

void EqualizerManager::StartReadBack() {
    mReadBackPending = true;
    mLink.DisableCmdQueue();
    Post(WM_SHOW_LOADING);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    if (mConnectStop) *mConnectStop = true;  // an earlier read-back is obsolete now
    mConnectStop = stop;
    StartWorker(stop, [this](const std::shared_ptr<std::atomic<bool>>& s) { ConnectionWorker(s); });
}

int EqualizerManager::PC_UI_Status_Init() { return StatusInit(nullptr); }

int EqualizerManager::StatusInit(const std::shared_ptr<std::atomic<bool>>& stop,
                                 const std::function<void(int done, int total)>& progress) {
    ReadBackHooks hooks;
    hooks.progress = progress;
    QObject* window = mWindow.data();
    hooks.afterPcConnect = [window] {
        if (!window) return;
        QMetaObject::invokeMethod(
            window, [window] { static_cast<WindowImplBase*>(window)->SetTimer(STATUS_TIMER, 100); },
            Qt::QueuedConnection);
    };
    hooks.stopRequested = [stop] { return stop && stop->load(); };
    return RunStatusInit(mLink, hooks);
}

void EqualizerManager::ConnectionWorker(const std::shared_ptr<std::atomic<bool>>& stop) {
    LogPrintA("Read mcu value thread start!\n");
    const int result = StatusInit(stop);
    if (*stop) {
        // Disconnected or shutting down meanwhile: nothing failed, just end.
        Post(WM_CLOSE_LOADING);
        return;
    }
    if (result == -1) {
        Post(WM_CLOSE_LOADING);
        Post(WM_CONNECT_FAIL);
        Post(WM_DISCONNECTED);  // closes the link and forgets the model
        return;
    }

    // The value messages posted during the read-back are handled before this
    // refresh, so it sees the whole state; the checks below read its results.
    struct Decision {
        bool wrongModel = false;
        bool forceUpdate = false;
    };
    auto decision = std::make_shared<Decision>();
    const bool refreshed = RunOnUiThreadAndWait(
        [this, decision] {
            ComputeAllCurves();
            UpdateEqualizer(-1);
            const bool normal = mLink.McuNormalMode;
            decision->wrongModel = normal && mModel.live.model != MODEL_ID;
            // A DSP image left unwritten by an interrupted forced update is
            // offered again, although the versions already look current.
            const bool dspLeft = normal && mDspStagePending && mModel.live.model == MODEL_ID;
            decision->forceUpdate = !MarkerFileExists(MARKER_NO_FORCE_UPDATE) &&
                                    (NeedsForcedUpdate(mModel.live, normal) || dspLeft);
        },
        stop);
    if (!refreshed) {
        Post(WM_CLOSE_LOADING);
        if (*stop) return;
        LogPrintA("Read mcu value thread: the window did not take the read-back in time\n");
        Post(WM_CONNECT_FAIL);
        Post(WM_DISCONNECTED);
        return;
    }
    if (decision->wrongModel) {
        // Never shown as connected: the "not match" box is already up.
        Post(WM_CLOSE_LOADING);
        Post(WM_DISCONNECTED);
        return;
    }
    Post(WM_CONNECTED);
    Post(WM_CLOSE_LOADING);
    LogPrintA("Read mcu value thread end!\n");
    DeviceLink::LogDateTime();
    if (decision->forceUpdate) Post(WM_FORCE_UPDATE);
}

void EqualizerManager::RequestMainVolume() {
    if (!mLink.IsDeviceOpen()) return;
    StartWorker(std::make_shared<std::atomic<bool>>(false),
                [this](const std::shared_ptr<std::atomic<bool>>& stop) {
                    if (!*stop) mLink.Get_Main_Volume();
                });
}

void EqualizerManager::OnDeviceConnected() {
    if (UpgradeOwnsLink()) return;
    mReadBackPending = false;
    if (!mLink.McuNormalMode) return;
    if (!mLink.IsDeviceOpen() || mModel.live.model == -1) {
        DisconnectDevice();
        return;
    }
    ShowConnectState(ButtonState::Connected);
    mLink.EnableCmdQueue();
    ShowFirmwareNotice();
    UpdateEqualizer(-1);
    ForgetComparison();
}

void EqualizerManager::ShowFirmwareNotice() {
    QAbstractButton* b = mUi.btnConnect;
    if (!b) return;
    const DspState& live = mModel.live;
    QString notice;
    if (IsConnected() && mLink.McuNormalMode) {
        if (NeedsForcedUpdate(live, true)) {
            notice = FormatNumbers(
                QStringLiteral("${fw_older_notice}"),
                {live.mainVersion, live.slaveVersion, INNER_FW.major, INNER_FW.minor});
        } else if (mDspStagePending) {
            notice = GetText(QStringLiteral("${fw_dsp_pending_notice}"));
        } else if (FirmwareNewerThanSupported(live, true)) {
            notice = FormatNumbers(
                QStringLiteral("${fw_newer_notice}"),
                {live.mainVersion, live.slaveVersion, INNER_FW.major, INNER_FW.minor});
        }
        // Right after an update the user is told, not left to find a tooltip.
        if (mWarnFirmwareAfterUpdate && FirmwareNewerThanSupported(live, true)) {
            ShowBoxLater(notice);
        }
        mWarnFirmwareAfterUpdate = false;
    }
    if (notice.isEmpty()) {
        // The layout's own tooltip, if it has one.
        const QVariant key = b->property("toolTipKey");
        b->setToolTip(key.isValid() ? GetText(key.toString()) : QString());
    } else {
        LogPrintA("firmware notice: %s\n", notice.toUtf8().constData());
        b->setToolTip(notice);
    }
}

void EqualizerManager::DisconnectDevice() {
    if (UpgradeOwnsLink()) return;
    if (mHooks.closeMixerWindow) mHooks.closeMixerWindow();
    if (mHooks.closeAutoCalWindow) mHooks.closeAutoCalWindow();
    if (mWindow) mWindow->KillTimer(STATUS_TIMER);
    mLink.DisableCmdQueue();
    // A read-back still running belongs to the connection that ends here.
    if (mConnectStop) *mConnectStop = true;
    mLink.CloseHIDDevice(true);
    mReadBackPending = false;
    ShowConnectState(ButtonState::Disconnected);
    mModel.live.model = -1;
    ShowFirmwareNotice();
    ShowHistoryButtons();
}

void EqualizerManager::FinishQueuedCommands() {
    if (!mLink.IsDeviceOpen() || !mLink.IsCmdQueueEnabled()) return;
    // A silent amplifier makes each command wait for its reply: the user's
    // close must not wait for all of them.
    if (!mLink.WaitCmdQueueIdle(std::chrono::milliseconds(kFinishQueuedMs))) {
        LogPrintA("disconnecting with %zu queued command(s) not sent\n",
                  mLink.QueuedCommandCount());
    }
}

void EqualizerManager::DevicePlugin() {
    LogPrintA("DevicePlugin\n");
    if (UpgradeOwnsLink()) {
        LogPrintA("sys_upg_status UPG_ENTER or UPG_START\n");
        return;
    }
    if (DeferPlugEvent(true, QString())) return;
    ConnectDevice(false);
}

void EqualizerManager::DevicePlugOut(const QString& deviceName) {
    LogPrintA("DevicePlugOut\n");
    if (UpgradeOwnsLink()) {
        LogPrintA("sys_upg_status UPG_ENTER or UPG_START\n");
        return;
    }
    if (DeferPlugEvent(false, deviceName)) return;
    DisconnectDevice();
    if (mForceUpdateFlag || mManualUpdateFlag || !mWindow) return;
    // The box runs from the event loop, so the caller returns at once.
    QPointer<WindowImplBase> window = mWindow;
    QTimer::singleShot(0, window.data(), [window] {
        LogPrintA("DisconnectMsgThread start!\n");
        ConfirmBox(window.data(), QStringLiteral("${device_plugout}"));
        LogPrintA("DisconnectMsgThread end!\n");
    });
}

}  // namespace kavelo
