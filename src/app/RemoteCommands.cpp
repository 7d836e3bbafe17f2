/*
 * Runs a command-line tool's request against the running application's amplifier controller, and
 * reports each result through the answer callback as a RemoteReply with an exit code and output or
 * error text. Run checks that the demo or USB choice matches, parses the arguments and requires a
 * connection. It answers info and the live profile at once, then refuses edits while the
 * application is updating firmware, is busy, or waits in another modal window. Volume and source
 * changes go through the main window's controls, as a user's move would. Scene save, load and
 * delete start the controller's workers; the current scene is set first, the answer comes from the
 * worker's callback, and the scene is rolled back on failure.
 */
#include "app/RemoteCommands.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <cstdio>
#include <optional>

#include "app/MainWnd.h"
#include "base/BuildConstants.h"
#include "base/Log.h"
#include "control/Conversions.h"
#include "control/ProfileFiles.h"
#include "control/RemoteCommand.h"
#include "control/SceneNames.h"
#include "control/SpeakerRoles.h"

namespace kavelo {

namespace {

// The tool's exit codes.
constexpr int kOk = 0;
// Device failures: the wrong amplifier, no connection, or no reply from it.
constexpr int kDevice = 2;
// Refusals, whether by the application now or by the amplifier.
constexpr int kRefused = 4;

// Errors go to the error text, prefixed with the tool's name and ending in a newline.
RemoteReply Failure(int code, const std::string& message) {
    RemoteReply r;
    r.exitCode = code;
    r.err = "kavelo-cli: " + message + "\n";
    return r;
}

RemoteReply Output(const std::string& text) {
    RemoteReply r;
    r.exitCode = kOk;
    r.out = text;
    return r;
}

std::string NameUtf8(const SceneName& name) {
    return QString::fromStdU16String(SceneNameUnits(name)).toStdString();
}

std::string SceneLabel(int n) { return "scene " + std::to_string(n); }

std::string InfoText(EqualizerManager& c) {
    const DspState& live = c.Live();
    const ControllerModel& model = c.Model();
    // The reported model and this build's own model id are printed side by side, so a mismatch
    // shows.
    std::string text = "model: " + std::to_string(live.model) + " (" + MODEL_NAME + " is " +
                       std::to_string(MODEL_ID) + ")\n";
    text += "firmware: " + std::to_string(live.mainVersion) + "." +
            std::to_string(live.slaveVersion) + " (this tool expects " +
            std::to_string(INNER_FW.major) + "." + std::to_string(INNER_FW.minor) + ")\n";
    char flash[48];
    // Each of the four flash bytes is printed with at least two digits, so {1, 2, 3, 4} gives
    // "01020304".
    std::snprintf(flash, sizeof flash, "%02d%02d%02d%02d", live.flashVersion[0],
                  live.flashVersion[1], live.flashVersion[2], live.flashVersion[3]);
    text += std::string("dsp flash version: ") + flash + "\n";
    text += "loader mode: no\n";
    // A current scene of 0 or below means none, and the line is left out.
    if (c.CurrentScene() >= 1) text += "current scene: " + std::to_string(c.CurrentScene()) + "\n";
    std::string list;
    // Slots are numbered from 1, so with slots 1 and 3 stored the line reads "valid scenes: 1 3".
    for (int k = 1; k <= kSceneSlots; ++k) {
        if (SceneStored(model.validScenes, k))
            list += (list.empty() ? "" : " ") + std::to_string(k);
    }
    text += "valid scenes: " + (list.empty() ? std::string("none") : list) + "\n";
    for (int k = 1; k <= kSceneSlots; ++k) {
        const std::string name = NameUtf8(model.names[k - 1]);
        // A name is printed in quotes whenever it is non-empty, even for a slot marked empty.
        text += SceneLabel(k) + ": " + (SceneStored(model.validScenes, k) ? "stored" : "empty") +
                (name.empty() ? "" : ", \"" + name + "\"") + "\n";
    }
    return text;
}

// Why an edit cannot be made now, if it cannot.
std::optional<RemoteReply> EditRefusal(CMainWnd& window) {
    EqualizerManager& c = window.Controller();
    if (c.UpgradeOwnsLink()) {
        return Failure(kRefused,
                       "the application is updating the amplifier's firmware; try again when it "
                       "has finished");
    }
    if (c.LongOperationRunning() || window.LoadingWindowOpen()) {
        return Failure(kRefused,
                       "the application is busy with another operation; try again when it has "
                       "finished");
    }
    QWidget* modal = QApplication::activeModalWidget();
    // The main window itself being modal is no obstacle.
    if (modal && modal != &window) {
        return Failure(kRefused,
                       "the application waits for an answer in one of its windows; answer or "
                       "close it, then try again");
    }
    return std::nullopt;
}

SceneName NameFromUtf8(const std::string& utf8) {
    return SceneNameFromUnits(
        QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())).toStdU16String());
}

// NoReply, and any value the switch does not name, falls to the generic "did not answer" text.
std::string FailureText(SceneFailure failure, const char* verb, int n) {
    switch (failure) {
        case SceneFailure::Refused:
            return std::string("the amplifier refused to ") + verb + " " + SceneLabel(n);
        case SceneFailure::ReadBackFailed:
            return SceneLabel(n) +
                   " was loaded but could not be read back; the application reads the amplifier "
                   "again";
        case SceneFailure::NoReply:
            break;
    }
    return std::string("the amplifier did not answer the ") + verb + " of " + SceneLabel(n);
}

}  // namespace

void RemoteCommandRunner::Run(const RemoteRequest& request, const Answer& answer) {
    // A demo request sent to a USB instance, or the reverse, is refused before the arguments are
    // even parsed.
    if (request.demo != mDemo) {
        answer(Failure(kDevice, std::string("the running application serves the ") +
                                    (mDemo ? "demo amplifier" : "amplifier on USB") +
                                    ", not the one asked for"));
        return;
    }
    RemoteCommand command;
    std::string error;
    int code = 0;
    // On failure the parser supplies both the message and the exit code.
    if (!ParseRemoteCommand(request.args, command, error, code)) {
        answer(Failure(code, error));
        return;
    }
    EqualizerManager& c = mWindow.Controller();
    if (!c.IsConnected()) {
        answer(Failure(kDevice,
                       "the running application is not connected to the amplifier; connect it "
                       "there first"));
        return;
    }
    LogPrintA("kavelo-cli asks: %s\n", request.args[0].c_str());
    switch (command.kind) {
        case RemoteCommandKind::Info:
            answer(Output(InfoText(c)));
            return;
        case RemoteCommandKind::LiveProfile:
            answer(Output(SceneProfileText(c.Live())));
            return;
        // Every other kind is an edit, and only edits reach the refusal check.
        default:
            break;
    }
    if (const std::optional<RemoteReply> refusal = EditRefusal(mWindow)) {
        answer(*refusal);
        return;
    }
    const int n = command.number;
    switch (command.kind) {
        case RemoteCommandKind::Volume: {
            auto* slider =
                mWindow.FindControl<QAbstractSlider>(QStringLiteral("slider_main_volume"));
            if (!slider) {
                answer(Failure(kRefused, "the application has no main volume control"));
                return;
            }
            // As a move of the slider: the model, the screen, the queue, one undo step.
            slider->setValue(n);
            c.SetMainVolumeSlider();
            c.RecordUserEdit(true);
            char text[64];
            // Volume 0 is reported as off. Any other step is reported with its level in dB from
            // MainVolumeDb.
            if (n == 0) {
                std::snprintf(text, sizeof text, "main volume 0 (off)\n");
            } else {
                std::snprintf(text, sizeof text, "main volume %d (%.1f dB)\n", n, MainVolumeDb(n));
            }
            answer(Output(text));
            return;
        }
        case RemoteCommandKind::Source: {
            auto* combo = mWindow.FindControl<QComboBox>(QStringLiteral("btn_input_source"));
            const InputSourceInfo* info = InputSource(n);
            // The index must exist in the selector and have a visible source entry. An index equal
            // to the combo's count is refused.
            if (!combo || n >= combo->count() || !info || !info->visible) {
                answer(Failure(
                    kRefused, "source " + std::to_string(n) + " is not offered by this amplifier"));
                return;
            }
            // As the user's choice in the selector: its notification does the rest.
            combo->setCurrentIndex(n);
            // Choosing in the selector is expected to switch the live source at once. If it has
            // not, the reply names the source the application kept.
            if (c.Live().inputSource != n) {
                answer(Failure(kRefused, "the application stayed on source " +
                                             std::to_string(c.Live().inputSource)));
                return;
            }
            answer(Output("source " + std::to_string(n) + " (" + combo->itemText(n).toStdString() +
                          ")\n"));
            return;
        }
        default:
            break;
    }

    // The stored scenes: the controller's workers, as the scene window runs them.
    ControllerModel& model = c.Model();
    const int before = c.CurrentScene();
    // Callbacks that arrive after the main window is gone do nothing, and give no answer either.
    QPointer<CMainWnd> window(&mWindow);
    if (command.kind == RemoteCommandKind::SceneLoad ||
        command.kind == RemoteCommandKind::SceneDelete) {
        // Load and delete need a stored slot. Save may target an empty one.
        if (!SceneStored(model.validScenes, n)) {
            answer(Failure(kRefused, SceneLabel(n) + " holds no stored settings"));
            return;
        }
    }
    if (command.kind == RemoteCommandKind::SceneSave) {
        // Unnamed, the slot keeps its name; a name is the scene window's rule.
        const SceneName name = command.name ? NameFromUtf8(*command.name) : model.names[n - 1];
        // A clash is refused only when a new name was given; keeping the slot's name is never
        // refused. Exit code 1 and the help pointer treat the clash as a usage error.
        const int same = FindSameSceneName(model.names, n - 1, name);
        if (command.name && same >= 0) {
            answer(Failure(1, "scene: \"" + *command.name + "\" is already the name of scene " +
                                  std::to_string(same + 1) + " (see kavelo-cli --help)"));
            return;
        }
        // The pending name and the target scene must be set before the worker starts.
        c.SetPendingSceneName(SceneNameToDeviceBytes(name));
        c.SetCurrentScene(n);
        const bool started =
            c.SaveSenceThread([window, n, name, before, answer](bool done, SceneFailure failure) {
                if (!window) return;
                EqualizerManager& c = window->Controller();
                if (!done) {
                    c.SetCurrentScene(before);
                    answer(Failure(failure == SceneFailure::Refused ? kRefused : kDevice,
                                   FailureText(failure, "save", n)));
                    return;
                }
                c.Model().names[n - 1] = name;
                // Slot n is bit n-1, so saving scene 3 sets bit 2 (value 4).
                c.Model().validScenes |= 1 << (n - 1);
                c.SetCurrentScene(n);
                answer(Output("saved the live settings as " + SceneLabel(n) + "\n"));
            });
        // A worker that did not start means another operation holds the controller. The earlier
        // scene is restored and the request refused.
        if (!started) {
            c.SetCurrentScene(before);
            answer(Failure(kRefused, "the application is busy with another operation"));
        }
        return;
    }
    c.SetCurrentScene(n);
    const bool load = command.kind == RemoteCommandKind::SceneLoad;
    const auto done = [window, n, before, load, answer](bool happened, SceneFailure failure) {
        if (!window) return;
        EqualizerManager& c = window->Controller();
        if (!happened) {
            // After a read-back failure the load itself happened, so scene n stays current.
            if (failure != SceneFailure::ReadBackFailed) c.SetCurrentScene(before);
            answer(Failure(failure == SceneFailure::Refused ? kRefused : kDevice,
                           FailureText(failure, load ? "load" : "delete", n)));
            return;
        }
        if (load) {
            c.SetCurrentScene(n);
            answer(Output("loaded " + SceneLabel(n) + " into the live settings\n"));
            return;
        }
        c.Model().names[n - 1] = SceneName{};
        c.Model().validScenes &= ~(1 << (n - 1));
        // Deleting the current scene leaves no current scene (0). Deleting another scene keeps the
        // earlier one.
        c.SetCurrentScene(before == n ? 0 : before);
        answer(Output("deleted " + SceneLabel(n) + "\n"));
    };
    // Load and delete share one callback, which is told which of the two ran through the captured
    // flag.
    const bool started = load ? c.LoadSenceThread(done) : c.DeleteSenceThread(done);
    if (!started) {
        c.SetCurrentScene(before);
        answer(Failure(kRefused, "the application is busy with another operation"));
    }
}

}  // namespace kavelo
