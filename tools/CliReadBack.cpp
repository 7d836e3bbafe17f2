/*
 * Reads the amplifier's settings into a ControllerModel, either from the running application
 * through its door or by opening the amplifier in a CliSession. ModelReceiver installs a ModelSink
 * as the link's main receiver for its lifetime, so every value reply posted during ReadLive or
 * ReadWhole lands in that model. ReadAmplifierSettings copies the model out only after the read
 * has succeeded. Replies that the session counts as missed turn a read into a failure.
 */
#include "CliReadBack.h"

#include <mutex>
#include <string>

#include "CliRemote.h"
#include "control/ProfileTransfer.h"

namespace kavelo::cli {

// Applies what the link reports to a model, as the application's callbacks
// do, without any control.
class ModelSink : public MessageSink {
public:
    // Runs on whatever thread read the reply. The mutex keeps Model from copying a half-applied
    // value, and message kinds other than the three read replies are ignored.
    void Post(DeviceMessage m) override {
        std::lock_guard<std::mutex> lock(mMutex);
        switch (m.id) {
            case WM_READ_DSP_VALUE:
                ApplyDspValue(mModel, static_cast<int>(m.wParam), m.lParam);
                break;
            case WM_READ_MCU_VALUE:
                ApplyMcuValue(mModel, static_cast<int>(m.wParam), m.lParam, true);
                break;
            case WM_READ_SCENE_VALUE:
                ApplySceneValue(mModel, static_cast<int>(m.wParam), m.lParam);
                break;
            default:
                break;
        }
    }
    ControllerModel Model() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mModel;
    }

private:
    std::mutex mMutex;
    ControllerModel mModel;
};

ModelReceiver::ModelReceiver(DeviceLink& link) : mLink(link), mSink(std::make_unique<ModelSink>()) {
    mLink.MainReceiver = mSink.get();
}

// Clears the link's pointer before the sink is destroyed, so a later post cannot reach a freed
// sink. A receiver that was set before construction is not put back.
ModelReceiver::~ModelReceiver() { mLink.MainReceiver = nullptr; }

ControllerModel ModelReceiver::Model() { return mSink->Model(); }

namespace {

int MissedReplies(CliSession& s, int before, const std::string& what) {
    // Counts only the misses since `before`, so replies missed by earlier requests in the same
    // session do not fail this step. For example, 3 missed before and 5 now reports 2 requests.
    const int missed = s.MissedReplies() - before;
    if (missed <= 0) return kExitOk;
    return Fail(s.Err(), kExitDevice,
                std::to_string(missed) + " request(s) of the " + what +
                    " got no reply; nothing was written");
}

}  // namespace

int ReadLive(CliSession& s, const char* label) {
    const int total = ReadBackExchangeCount();
    int done = 0;
    ReadBackHooks hooks;
    // The hook doubles as a progress counter: each call advances `done` and always returns false,
    // so the read-back is never stopped from here.
    hooks.stopRequested = [&] {
        s.Progress(label, ++done, total);
        return false;
    };
    const int before = s.MissedReplies();
    // A nonzero result means the exchange itself broke off. Replies that merely went missing are
    // checked afterwards through the session's count.
    const int result = RunStatusInit(s.Link(), hooks);
    s.ProgressDone();
    if (result != 0) {
        return Fail(s.Err(), kExitDevice, "the amplifier stopped answering during the read-back");
    }
    return MissedReplies(s, before, "read-back");
}

int ReadWhole(CliSession& s, const char* label) {
    // The application's whole save: every request answered (one more try each),
    // else nothing is written.
    const TransferResult r = ReadWholeConfiguration(
        s.Link(), [&](int done, int total) { s.Progress(label, done, total); });
    s.ProgressDone();
    if (!r.ok()) {
        return Fail(s.Err(), kExitDevice,
                    "a request of the whole-configuration read-back stayed unanswered after a "
                    "second try (" +
                        std::to_string(r.failed) + " of " + std::to_string(r.commands) +
                        " not read); nothing was written");
    }
    return kExitOk;
}

int ReadAmplifierSettings(CliContext& ctx, bool whole, ControllerModel& model) {
    if (ctx.env.application) {
        // The running application's live view; the stored scenes can only be
        // read by loading each, which is not done behind its back.
        if (whole) {
            return Fail(ctx.err, kExitDevice,
                        "the Kavelo DSP application is running and owns the amplifier; reading "
                        "the stored scenes loads each one, so use its Save Whole "
                        "Configuration, or close it first");
        }
        return ReadApplicationLive(ctx, model);
    }
    CliSession s(ctx.options, ctx.env, ctx.err);
    const int connected = s.Connect(CliSession::Need::Application);
    if (connected != kExitOk) return connected;
    ModelReceiver receiver(s.Link());
    // Both readers fill the model through the receiver's sink. It is copied only after the read
    // succeeded, so on failure `model` keeps whatever the caller passed in.
    const int read = whole ? ReadWhole(s, "reading") : ReadLive(s, "reading");
    if (read != kExitOk) return read;
    model = receiver.Model();
    if (whole) {
        // Writing the file back makes this scene the current one again.
        model.currentScene = ReadCurrentScene(s.Link());
        if (model.currentScene < 0) {
            return Fail(ctx.err, kExitDevice,
                        "the amplifier did not answer the current-scene request; nothing was "
                        "written");
        }
    }
    return kExitOk;
}

}  // namespace kavelo::cli
