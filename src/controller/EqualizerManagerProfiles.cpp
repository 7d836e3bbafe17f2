// EqualizerManager: scene and whole-configuration profile files, their writes
// into the amplifier, the redraw of every control, and the factory reset.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>

#include "base/Log.h"
#include "control/DspOperations.h"
#include "control/ProfileFiles.h"
#include "control/SpeakerRoles.h"
#include "controller/ControlAccess.h"
#include "controller/EqualizerManager.h"
#include "controller/MainMessages.h"
#include "ui/LanguageService.h"

namespace kavelo {

using namespace controls;

namespace {

// The dialogs' filters follow the interface language.
QString ProfileFilter(bool whole) {
    const bool chinese = LanguageService::Instance().GetLanguage() == QLatin1String("cn_zh");
    if (whole)
        return chinese ? QStringLiteral("整机配置文件(*.wpf);;所有文件(*.*)")
                       : QStringLiteral("Whole Config Profile(*.wpf);;All Files(*.*)");
    return chinese ? QStringLiteral("场景配置文件(*.spf);;所有文件(*.*)")
                   : QStringLiteral("Scene Profile(*.spf);;All Files(*.*)");
}

QString SaveResultKey(ProfileResult result) {
    return QString::fromLatin1(ProfileMessageKey(result, true));
}

TransferStop StopOf(const std::shared_ptr<std::atomic<bool>>& stop) {
    return [stop] { return stop->load(); };
}

}  // namespace

void EqualizerManager::ShowBoxLater(const QString& text) {
    if (!mWindow) return;
    QPointer<WindowImplBase> window = mWindow;
    QMetaObject::invokeMethod(
        window.data(), [window, text] { ConfirmBox(window.data(), text); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- scene profile

void EqualizerManager::SaveSenceConfigToFile() {
    LogPrintA("%s\n", "EqualizerManager::SaveSenceConfigToFile");
    // An empty path means the dialog was cancelled, so nothing is written and no box is shown.
    const QString path = ShowSaveFileDialog(mWindow.data(), ProfileFilter(false), "spf");
    if (path.isEmpty()) return;
    LogPrintA("GetSaveFileName %s ok\n", path.toUtf8().constData());
    // Only the live state goes into a scene profile, and whatever the result, it is reported in a
    // box right away on the UI thread.
    const ProfileResult result = WriteSceneProfile(mModel.live, path.toStdString());
    ConfirmBox(mWindow.data(), SaveResultKey(result));
}

void EqualizerManager::LoadSenceConfigFromFile() {
    LogPrintA("%s\n", "EqualizerManager::LoadSenceConfigFromFile");
    const QString path = ShowOpenFileDialog(mWindow.data(), ProfileFilter(false));
    if (path.isEmpty()) return;
    LogPrintA("GetOpenFileName %s ok\n", path.toUtf8().constData());
    // Read into a copy: a refused file leaves the model as it was.
    DspState state = mModel.live;
    // ReadSceneProfile fills the copy. On failure the box text comes from ProfileReadMessageKey,
    // which gets both the path and the result.
    const ProfileResult result = ReadSceneProfile(path.toStdString(), state);
    if (result != ProfileResult::Ok) {
        LogPrintA("read profile file error! error1\n");
        ConfirmBox(mWindow.data(),
                   QString::fromLatin1(ProfileReadMessageKey(path.toStdString(), result)));
        return;
    }
    LogPrintA("read profile file ok\n");
    // When BeginLongOperation returns false the file is dropped. The model has not been touched
    // yet, because it is only replaced after this check.
    if (!BeginLongOperation()) return;
    // Shown as the amplifier will hold it, link and lock included.
    SettleProfileLink(state);
    mModel.live = state;
    Post(WM_SHOW_LOADING);
    // The worker takes its own copy of state, so edits made on the UI thread while the transfer
    // runs do not change what is sent. Progress is posted back per command, and the stop flag is
    // polled through StopOf. FinishProfileWrite then redraws and closes the loading view.
    StartWorker(std::make_shared<std::atomic<bool>>(false),
                [this, state](const std::shared_ptr<std::atomic<bool>>& stop) {
                    LogPrintA("SetCurSceneThread start!\n");
                    const TransferResult result = SetReadCurProfileToMCU(
                        mLink, state, [this](int done, int total) { PostProgress(done, total); },
                        StopOf(stop));
                    FinishProfileWrite(result, stop, false);
                    LogPrintA("SetCurSceneThread end!\n");
                });
}

// ---------------------------------------------------------------- whole configuration

void EqualizerManager::SaveWholeConfigToFile() {
    LogPrintA("%s\n", "EqualizerManager::SaveWholeConfigToFile");
    const QString path = ShowSaveFileDialog(mWindow.data(), ProfileFilter(true), "wpf");
    if (path.isEmpty()) return;
    LogPrintA("GetSaveFileName %s ok\n", path.toUtf8().constData());
    // The model is not changed before the read. The amplifier's replies reach mModel through the
    // value callbacks on the UI thread.
    if (!BeginLongOperation()) return;
    Post(WM_SHOW_LOADING);
    StartWorker(
        std::make_shared<std::atomic<bool>>(false),
        [this, path](const std::shared_ptr<std::atomic<bool>>& stop) {
            LogPrintA("SaveWholeSceneThread start!\n");
            const TransferResult read = ReadWholeConfiguration(
                mLink, [this](int done, int total) { PostProgress(done, total); }, StopOf(stop));
            // The replies are applied on the UI thread; take the model once
            // everything posted before has been.
            // Writing the file back makes this scene the current one again.
            const int current = read.ok() ? ReadCurrentScene(mLink) : -1;
            WholeProfile whole;
            // The && chain stops early: the UI-thread copy is only attempted after a complete read
            // and a non-negative scene number. The file is written only when all three succeed.
            const bool taken = read.ok() && current >= 0 &&
                               RunOnUiThreadAndWait([this, &whole] { whole = mModel; }, stop);
            // This is set even when it is -1, but whole is only written when taken is true.
            whole.currentScene = current;
            // The long operation ends and the loading view closes on every path, before any box is
            // queued.
            EndLongOperation();
            Post(WM_CLOSE_LOADING);
            // When the copy was not taken because the stop flag was set, no box is shown at all.
            if (taken) {
                ShowBoxLater(SaveResultKey(WriteWholeProfile(whole, path.toStdString())));
            } else if (!*stop) {
                // A slot left as it was before would be saved as the amplifier's.
                LogPrintA("whole save: %d of %d requests got no reply, no file written\n",
                          read.failed, read.commands);
                ShowBoxLater(QStringLiteral("${profile_save_incomplete}"));
            }
            LogPrintA("SaveWholeSceneThread end!\n");
        });
}

void EqualizerManager::LoadWholeConfigFromFile() {
    LogPrintA("%s\n", "EqualizerManager::LoadWholeConfigFromFile");
    const QString path = ShowOpenFileDialog(mWindow.data(), ProfileFilter(true));
    if (path.isEmpty()) return;
    LogPrintA("GetOpenFileName %s ok\n", path.toUtf8().constData());
    WholeProfile whole = mModel;
    const ProfileResult result = ReadWholeProfile(path.toStdString(), whole);
    if (result != ProfileResult::Ok) {
        LogPrintA("read profile file error! error1\n");
        ConfirmBox(mWindow.data(),
                   QString::fromLatin1(ProfileReadMessageKey(path.toStdString(), result)));
        return;
    }
    LogPrintA("read profile file ok\n");
    if (!BeginLongOperation()) return;
    // The live state and every stored scene are settled before anything is shown or sent, so each
    // one matches what the amplifier will hold.
    SettleProfileLink(whole.live);
    for (DspState& scene : whole.scenes) SettleProfileLink(scene);
    // Only the WholeProfile part of mModel is assigned. Members of the derived part stay as they
    // were.
    static_cast<WholeProfile&>(mModel) = whole;
    mCurrentScene = whole.currentScene;
    Post(WM_SHOW_LOADING);
    StartWorker(std::make_shared<std::atomic<bool>>(false),
                [this, whole](const std::shared_ptr<std::atomic<bool>>& stop) {
                    LogPrintA("SetWholeProfileThread start!\n");
                    const TransferResult result = SetReadWholeProfileToMCU(
                        mLink, whole, [this](int done, int total) { PostProgress(done, total); },
                        StopOf(stop));
                    // What the amplifier now holds, not what the file hoped for: the
                    // scene window lists and marks from these.
                    const bool ask = !*stop && result.ok();
                    if (ask) mLink.Get_Scene_Valid();
                    const int current = ask ? ReadCurrentScene(mLink) : -1;
                    if (current >= 0) {
                        RunOnUiThreadAndWait([this, current] { mCurrentScene = current; }, stop);
                    }
                    FinishProfileWrite(result, stop, true);
                    LogPrintA("SetWholeProfileThread end!\n");
                });
}

// Runs on the worker thread. The redraw and the history reset run on the UI thread, and the worker
// waits for them. Then the long operation ends and the loading view closes. At most one box
// follows: none when stopped, the incomplete message on failure, or the whole or scene success
// message chosen by the whole flag.
void EqualizerManager::FinishProfileWrite(const TransferResult& result,
                                          const std::shared_ptr<std::atomic<bool>>& stop,
                                          bool whole) {
    RunOnUiThreadAndWait(
        [this] {
            ApplyStateToControls();
            // The history is cleared after the redraw, so undo cannot bring back states from
            // before the profile.
            ResetEditHistory();
        },
        stop);
    EndLongOperation();
    Post(WM_CLOSE_LOADING);
    // The result is logged with counts, for example "3 of 120 commands got no reply", plus a note
    // when the transfer was abandoned.
    if (!result.ok() && !*stop) {
        LogPrintA("profile write: %d of %d commands got no reply%s\n", result.failed,
                  result.commands, result.abandoned ? " (the amplifier stopped answering)" : "");
        ShowBoxLater(QStringLiteral("${profile_write_incomplete}"));
    } else if (result.ok() && !*stop) {
        ShowBoxLater(whole ? QStringLiteral("${whole_profile_load_ok}")
                           : QStringLiteral("${profile_load_ok}"));
    }
}

// ---------------------------------------------------------------- redraw

void EqualizerManager::ApplyStateToControls() {
    // Besides redrawing, this writes to live. Link mode 1 forces lock mode 1 and recomputes the
    // link pairs. Any other link mode fills linkOutputs with -1.
    DspState& live = mModel.live;
    ShowMainVolume();
    WindowImplBase::SetSelected(mUi.mainMute, live.mainVolumeMute != 0, false);
    // An out-of-range channel is drawn as channel 0, but the model keeps its value. For example,
    // currChannel -1 shows output 0.
    const int current =
        live.currChannel >= 0 && live.currChannel < kOutputChannels ? live.currChannel : 0;
    SetFreqDivider(current);
    RefreshBandEditors(current);
    ShowRoles();
    for (int n = 0; n < kOutputChannels; ++n) {
        ShowChannelVolume(n);
        WindowImplBase::SetSelected(mUi.chMute[n], live.channels[n].mute != 0, false);
        ShowPhase(n);
        // Distances keep their decimals: the edit commits on leaving it, so a rounded
        // text would become the delay.
        ShowChannelDelay(n);
    }
    // Undo and the A/B switch bring the source and the power back as well.
    WindowImplBase::SelectItem(mUi.inputSource, live.inputSource, false);
    ShowInputOptions();
    ShowAmpPower();
    // This runs before ShowModes and ActivateCurrentChannel, so both see the settled lock and
    // pairs.
    if (live.linkMode == 1) {
        live.lockMode = 1;
        ComputeLinkPairs(live);
    } else {
        live.linkOutputs.fill(-1);
    }
    ShowModes();
    ActivateCurrentChannel();
    // The curves are computed before UpdateEqualizer(-1) draws them.
    ComputeAllCurves();
    UpdateEqualizer(-1);
}

// ---------------------------------------------------------------- factory reset

void EqualizerManager::ResetMcuFactoryDefault() {
    LogPrintA("%s\n", "EqualizerManager::ResetMcuFactoryDefault");
    // The reset goes ahead only when ShowMessage returns 1. Any other return leaves the device
    // untouched.
    if (ShowMessage(mWindow.data(), QStringLiteral("${tips}"),
                    QStringLiteral("${factory_default_tips}")) != 1)
        return;
    if (!BeginLongOperation()) return;
    Post(WM_SHOW_LOADING);
    StartWorker(std::make_shared<std::atomic<bool>>(false),
                [this](const std::shared_ptr<std::atomic<bool>>& stop) {
                    // Only an acknowledged reset restarts the amplifier; anything
                    // else is reported as it is.
                    const bool answered = FactoryResetSequence(0, *stop, {});
                    // The long operation ends on both outcomes, before any message is posted.
                    EndLongOperation();
                    if (answered) {
                        // Nothing from before the reset may be written back by undo or A/B.
                        if (mWindow)
                            QMetaObject::invokeMethod(
                                mWindow.data(), [this] { ForgetComparison(); },
                                Qt::QueuedConnection);
                        Post(WM_DEVICE_REBOOT);
                        return;
                    }
                    Post(WM_CLOSE_LOADING);
                    // A failed reset shows a box only when it was not stopped. Otherwise only the
                    // loading view closes.
                    if (!*stop) ShowBoxLater(QStringLiteral("${factory_reset_failed}"));
                });
}

}  // namespace kavelo
