/*
 * Sets up and tears down one connection to the amplifier for a command, and gives it progress and
 * error output. The constructor builds the port, wraps it in a TracePort and a DeviceLink, and
 * attaches the three collecting sinks. Connect must then succeed before Link is used, and the
 * destructor closes the device and detaches the sinks. When a running application holds the
 * amplifier, no port is built and Connect refuses with the advice passed in the environment.
 */
#include "CliSession.h"

#include <string>

#include "base/BuildConstants.h"

namespace kavelo::cli {

void CollectingSink::Post(DeviceMessage message) {
    std::lock_guard<std::mutex> lock(mMutex);
    mMessages.push_back(std::move(message));
}

std::vector<DeviceMessage> CollectingSink::Take() {
    // Swaps the list out under the lock, so each message is returned once and posts that arrive
    // afterwards start a new list.
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<DeviceMessage> out;
    out.swap(mMessages);
    return out;
}

CliSession::CliSession(const CliOptions& options, const CliEnvironment& env, std::ostream& err)
    : mErr(err),
      mShowProgress(env.showProgress),
      mApplicationRuns(env.application != nullptr),
      mInstead(env.applicationInstead),
      mCommand(options.command.empty() ? "" : options.command[0]) {
    // Beside a running application nothing opens the amplifier (the demo one
    // would even write its state over the application's when it ends).
    if (!mApplicationRuns) mPort = env.portFactory ? env.portFactory(options.demo) : nullptr;
    // mPort stays null beside an application or without a factory. Then no trace port or link is
    // built, and Connect reports that no device port is available.
    if (mPort) {
        mTracePort = std::make_unique<TracePort>(*mPort, options.trace ? &err : nullptr,
                                                 options.replyTimeoutMs);
        mLink =
            std::make_unique<DeviceLink>(*mTracePort, env.clock ? *env.clock : DefaultLinkClock());
    }
    if (mLink) {
        mLink->SetLinkConfig(MODEL_ID, 8, 6, 0, 0);
        mLink->MainReceiver = &mMain;
        mLink->SceneReceiver = &mScenes;
        mLink->MemReceiver = &mMemory;
    }
}

CliSession::~CliSession() {
    // The sinks are members declared after mLink, so they are destroyed before it. Their pointers
    // are cleared here, after the device is closed and the link is asked to stop, so that the link
    // cannot reach them during its own destruction.
    if (!mLink) return;
    if (mLink->IsDeviceOpen()) mLink->CloseHIDDevice(true);
    mLink->RequestStop();
    mLink->MainReceiver = nullptr;
    mLink->SceneReceiver = nullptr;
    mLink->MemReceiver = nullptr;
}

int CliSession::Connect(Need need) {
    if (mApplicationRuns) {
        return Fail(mErr, kExitDevice,
                    (mCommand.empty() ? "" : mCommand + ": ") +
                        "the Kavelo DSP application is running and owns the amplifier; " +
                        (mInstead.empty() ? std::string("close it first") : mInstead));
    }
    if (!mLink) return Fail(mErr, kExitDevice, "no device port available");
    // Two failures are told apart here. A nonzero return is reported as the HID library failing to
    // start; a zero return with no open device is reported as no amplifier found.
    const int initError = mLink->OpenHIDDevice();
    if (initError != 0) {
        return Fail(mErr, kExitDevice,
                    "the HID library could not start (error " + std::to_string(initError) + ")");
    }
    if (!mLink->IsDeviceOpen()) {
#ifdef _WIN32
        return Fail(mErr, kExitDevice,
                    "no amplifier found (USB 0483:5750): check the cable and that no other "
                    "program holds it");
#else
        return Fail(mErr, kExitDevice,
                    "no amplifier found (USB 0483:5750): check the cable and the permission to "
                    "open it (packaging/ has the udev rule)");
#endif
    }
    mLink->PC_Connect(1);
    if (!mLink->Hand_Connect()) {
        return Fail(mErr, kExitDevice, "the amplifier does not answer the handshake");
    }
    // The model is checked only in normal mode. In loader mode no model check is made, and the
    // session is accepted only when the caller asked for AnyMode.
    if (mLink->McuNormalMode) {
        const int model = mLink->DeviceModel;
        if (model != MODEL_ID) {
            return Fail(mErr, kExitInput,
                        "wrong model: the amplifier reports model " + std::to_string(model) +
                            ", this tool serves model " + std::to_string(MODEL_ID) + " (" +
                            MODEL_NAME + ")");
        }
    } else if (need == Need::Application) {
        return Fail(mErr, kExitRefused,
                    "the amplifier runs its loader, not its application; only 'info' and "
                    "'fw flash' work now");
    }
    return kExitOk;
}

void CliSession::Progress(const char* what, int done, int total) {
    if (!mShowProgress || total <= 0) return;
    // The percentage is an integer and is printed only when it changes: with a total of 300, done
    // values of 1 and 2 both give 0 and print once. A carriage return rewrites the same line.
    const int percent = done * 100 / total;
    if (percent == mLastPercent) return;
    mLastPercent = percent;
    mErr << '\r' << what << ' ' << percent << '%' << std::flush;
}

void CliSession::ProgressDone() {
    // Ends the line only if something was printed. It then resets, so the next Progress prints
    // even at a percentage that was already shown.
    if (mShowProgress && mLastPercent >= 0) mErr << '\n' << std::flush;
    mLastPercent = -1;
}

int Fail(std::ostream& err, int code, const std::string& message) {
    err << "kavelo-cli: " << message << '\n' << std::flush;
    return code;
}

}  // namespace kavelo::cli
