// EqualizerManager: the amplifier's ten stored scenes. The scene window asks
// the questions; these workers talk to the amplifier and report back to it.
#include <QCoreApplication>

#include "base/Log.h"
#include "controller/ControlAccess.h"
#include "controller/EqualizerManager.h"
#include "controller/MainMessages.h"
#include "ui/WindowMessage.h"

namespace kavelo {

// Only opens the scene window in load mode and sends nothing to the amplifier; with no
// showSceneWindow hook installed the call just logs.
void EqualizerManager::LoadSenceConfigFromDSP() {
    LogPrintA("%s\n", "EqualizerManager::LoadSenceConfigFromDSP");
    if (mHooks.showSceneWindow) mHooks.showSceneWindow(SceneWindowMode::Load);
}

// Same as the load request, in save mode; the store itself happens in SaveSenceThread.
void EqualizerManager::SaveSenceConfigToDSP() {
    LogPrintA("%s\n", "EqualizerManager::SaveSenceConfigToDSP");
    if (mHooks.showSceneWindow) mHooks.showSceneWindow(SceneWindowMode::Save);
}

// Same as the load request, in delete mode; the deletion itself happens in DeleteSenceThread.
void EqualizerManager::DeleteDSPSenceConfig() {
    LogPrintA("%s\n", "EqualizerManager::DeleteDSPSenceConfig");
    if (mHooks.showSceneWindow) mHooks.showSceneWindow(SceneWindowMode::Delete);
}

// The sink is created on the first call only; later calls just point it at the given window. The
// link's SceneReceiver is set to that same sink, so the link and PostToSceneWindow deliver through
// one object.
void EqualizerManager::InstallSceneReceiver(QObject* window) {
    if (!mSceneSink) mSceneSink = std::make_unique<QtMessageSink>(window);
    mSceneSink->SetReceiver(window);
    mLink.SceneReceiver = mSceneSink.get();
}

// Until InstallSceneReceiver has run there is no sink, and the message is dropped.
void EqualizerManager::PostToSceneWindow(int id, std::uintptr_t wParam, Payload lParam) {
    if (mSceneSink) mSceneSink->Post(DeviceMessage{id, wParam, std::move(lParam)});
}

// done is invoked through a queued call on the application object's thread, never on the worker.
// done, happened and failure are copied into the lambda, so they stay valid after the worker
// returns. Nothing happens when done is empty or no QCoreApplication exists.
void EqualizerManager::ReportSceneDone(const SceneDone& done, bool happened, SceneFailure failure) {
    if (!done) return;
    QObject* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app, [done, happened, failure] { done(happened, failure); }, Qt::QueuedConnection);
}

// The compare-exchange flips mLongOperation from false to true in one atomic step, so of two
// racing callers only one gets true. The loser sees a confirm box. Each worker below calls
// EndLongOperation on every path.
bool EqualizerManager::BeginLongOperation() {
    bool idle = false;
    if (mLongOperation.compare_exchange_strong(idle, true)) return true;
    LogPrintA("another long operation is still running; nothing started\n");
    controls::ConfirmBox(mWindow.data(), QStringLiteral("${operation_running}"));
    return false;
}

namespace {
// Done also maps to NoReply; in the callers that value travels with happened=true.
SceneFailure FailureOf(DeviceLink::SceneAck ack) {
    return ack == DeviceLink::SceneAck::Refused ? SceneFailure::Refused : SceneFailure::NoReply;
}
}  // namespace

// Does nothing while the device is closed. The stop flag is checked between the two queries, so a
// raised stop skips the second.
void EqualizerManager::RequestSceneId() {
    if (!mLink.IsDeviceOpen()) return;
    StartWorker(std::make_shared<std::atomic<bool>>(false),
                [this](const std::shared_ptr<std::atomic<bool>>& stop) {
                    if (!*stop) mLink.Get_Scene_ID();
                    // Another program may have stored or deleted scenes meanwhile;
                    // which rows hold one decides what the window offers.
                    if (!*stop) mLink.Get_Scene_Valid();
                });
}

// Returns false and starts nothing while another long operation runs. The scene is captured before
// the thread starts, so a later change of mCurrentScene does not affect this run.
bool EqualizerManager::LoadSenceThread(SceneDone done) {
    if (!BeginLongOperation()) return false;
    const auto scene = static_cast<std::uint8_t>(mCurrentScene);
    StartWorker(
        std::make_shared<std::atomic<bool>>(false),
        [this, scene, done](const std::shared_ptr<std::atomic<bool>>& stop) {
            using Ack = DeviceLink::SceneAck;
            LogPrintA("LoadSenceThread start!\n");
            // The read-back moves the controls; none of that may echo back.
            mLink.DisableCmdQueue();
            const Ack copied = mLink.ReadSceneAcked(scene, 0);
            // StatusInit runs only after an acknowledged copy with no stop raised. -1 stands for
            // "not read back", so only a status of 0 counts as success; for example, Done plus a
            // StatusInit result of 0 gives readBack true.
            const int status = copied == Ack::Done && !*stop ? StatusInit(stop) : -1;
            if (copied == Ack::Done) {
                // This runs whenever the copy was acknowledged, even if the read-back failed. The
                // worker blocks until the UI thread has redrawn, a stop is raised or the wait
                // times out, so the queue is re-enabled only afterwards.
                RunOnUiThreadAndWait(
                    [this] {
                        ShowRoles();
                        ComputeAllCurves();
                        UpdateEqualizer(-1);
                        ResetEditHistory();
                    },
                    stop);
            }
            const bool readBack = copied == Ack::Done && status == 0;
            // Not copied: the live settings are as they were and stay usable. Copied
            // but not read back: the connection is renewed below instead.
            if (readBack || copied != Ack::Done) mLink.EnableCmdQueue();
            // The long operation ends before any result is posted, so the window may start another
            // one as soon as it reacts.
            EndLongOperation();
            // The loading window is closed on every path, including after a stop. After a stop, no
            // result is posted and done is not called.
            PostToSceneWindow(WM_CLOSE_LOADING);
            if (!*stop) {
                if (readBack) {
                    // The scene runs now: its row is the current one.
                    PostToSceneWindow(WM_SCENE_ID, 14, std::int64_t{scene});
                } else if (copied != Ack::Done) {
                    LogPrintA("LoadSenceThread: scene %d was not loaded\n", scene);
                    PostToSceneWindow(WM_SCENE_FAILED, scene,
                                      std::int64_t{static_cast<int>(FailureOf(copied))});
                } else {
                    // Part new, part old settings on the screen: read everything again.
                    LogPrintA("LoadSenceThread: scene %d was loaded but not read back\n", scene);
                    PostToSceneWindow(WM_SCENE_FAILED, scene,
                                      std::int64_t{static_cast<int>(SceneFailure::ReadBackFailed)});
                    // In this case the command queue was left disabled above; a full reconnect is
                    // requested instead.
                    Post(WM_RELOAD_DEVICE);
                }
                // Refused maps to Refused, and NoReply to NoReply. Done with a failed read-back
                // maps to ReadBackFailed. On success the failure value is ReadBackFailed, but
                // happened is true.
                ReportSceneDone(
                    done, readBack,
                    copied != Ack::Done ? FailureOf(copied) : SceneFailure::ReadBackFailed);
            }
            LogPrintA("LoadSenceThread end!\n");
        });
    return true;
}

bool EqualizerManager::SaveSenceThread(SceneDone done) {
    if (!BeginLongOperation()) return false;
    const auto scene = static_cast<std::uint8_t>(mCurrentScene);
    // The name bytes are copied now, so edits to mPendingSceneName after this call do not change
    // what is stored.
    const std::vector<std::uint8_t> name(mPendingSceneName.begin(), mPendingSceneName.end());
    StartWorker(std::make_shared<std::atomic<bool>>(false),
                [this, scene, name, done](const std::shared_ptr<std::atomic<bool>>& stop) {
                    using Ack = DeviceLink::SceneAck;
                    LogPrintA("SaveSenceThread start!\n");
                    // What is stored is the amplifier's live state as it stands.
                    const bool named = mLink.SetSceneName(scene, name);
                    // The save is attempted only if the name write succeeded and no stop was
                    // raised; a failed name write is therefore reported as NoReply.
                    const Ack saved =
                        named && !*stop ? mLink.SaveSceneAcked(scene, 0) : Ack::NoReply;
                    // Refused: the slot shows what the amplifier holds, read again.
                    if (saved == Ack::Refused && !*stop) {
                        mLink.Get_Scene_Name(scene);
                        mLink.Get_Scene_Valid();
                    }
                    EndLongOperation();
                    PostToSceneWindow(WM_CLOSE_LOADING);
                    // Unlike deletion, saving closes the loading window itself on every path.
                    if (saved != Ack::Done && !*stop) {
                        LogPrintA("SaveSenceThread: scene %d was not stored\n", scene);
                        PostToSceneWindow(WM_SCENE_FAILED, scene,
                                          std::int64_t{static_cast<int>(FailureOf(saved))});
                    }
                    if (!*stop) ReportSceneDone(done, saved == Ack::Done, FailureOf(saved));
                    LogPrintA("SaveSenceThread end!\n");
                });
    return true;
}

bool EqualizerManager::DeleteSenceThread(SceneDone done) {
    if (!BeginLongOperation()) return false;
    const auto scene = static_cast<std::uint8_t>(mCurrentScene);
    StartWorker(std::make_shared<std::atomic<bool>>(false),
                [this, scene, done](const std::shared_ptr<std::atomic<bool>>& stop) {
                    using Ack = DeviceLink::SceneAck;
                    LogPrintA("DeleteSenceThread start!\n");
                    // A Refused reply rereads this slot's name and the valid rows, as saving does.
                    const Ack deleted = mLink.DeleteSceneAcked(scene);
                    if (deleted == Ack::Refused && !*stop) {
                        mLink.Get_Scene_Name(scene);
                        mLink.Get_Scene_Valid();
                    }
                    EndLongOperation();
                    // The acknowledgement closes the scene window's loading window;
                    // without one it is closed here, so nothing waits forever.
                    if (deleted != Ack::Done && !*stop) {
                        LogPrintA("DeleteSenceThread: scene %d was not deleted\n", scene);
                        PostToSceneWindow(WM_CLOSE_LOADING);
                        PostToSceneWindow(WM_SCENE_FAILED, scene,
                                          std::int64_t{static_cast<int>(FailureOf(deleted))});
                    }
                    if (!*stop) ReportSceneDone(done, deleted == Ack::Done, FailureOf(deleted));
                    LogPrintA("DeleteSenceThread end!\n");
                });
    return true;
}

void EqualizerManager::ReloadDevice() {
    // Skipped while an upgrade owns the link, so its connection is not torn down. The box is shown
    // between the disconnect and the reconnect.
    if (UpgradeOwnsLink()) return;
    LogPrintA("reading the amplifier again from scratch\n");
    DisconnectDevice();
    controls::ConfirmBox(mWindow.data(), QStringLiteral("${scene_load_reread}"));
    ConnectDevice(false);
}

}  // namespace kavelo
