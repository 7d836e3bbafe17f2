/*
 * Lets the tool work beside a running application that already holds the amplifier.
 * FindApplicationAt tries the application's endpoint and, when it answers, wraps that first
 * connection in a SocketDoor. RunBesideApplication then either forwards the whole command through
 * the door and relays its output and exit code, or runs the command here. In the second case the
 * door is placed in the environment, so reads go through it and opening the amplifier is refused.
 * ReadApplicationLive is that read path: it asks for a dump and parses the reply as a scene
 * profile.
 */
#include "CliRemote.h"

#include <algorithm>

#include "RemoteClient.h"
#include "base/Platform.h"
#include "control/ProfileFiles.h"
#include "control/ReadBack.h"

namespace kavelo::cli {

namespace {

class SocketDoor : public ApplicationDoor {
public:
    SocketDoor(std::unique_ptr<RemoteConnection> first, std::string endpoint, bool demo,
               int timeoutMs)
        : mFirst(std::move(first)),
          mEndpoint(std::move(endpoint)),
          mDemo(demo),
          mTimeoutMs(timeoutMs) {}

    bool Ask(const std::vector<std::string>& words, RemoteReply& reply,
             std::string& error) override {
        // One question per connection; the one made while looking is used first.
        std::unique_ptr<RemoteConnection> connection = std::move(mFirst);
        if (!connection) {
            std::string why;
            if (ConnectToApplication(mEndpoint, connection, why) != RemoteConnect::Connected) {
                error = why.empty() ? "the application has ended" : why;
                return false;
            }
        }
        RemoteRequest request;
        request.demo = mDemo;
        request.folder = CurrentFolder();
        request.args = words;
        return connection->Ask(request, reply, error, mTimeoutMs);
    }

private:
    std::unique_ptr<RemoteConnection> mFirst;
    std::string mEndpoint;
    bool mDemo;
    int mTimeoutMs;
};

// What to use instead of a command the application does not take.
std::string InsteadOf(const std::string& command) {
    // Only apply, eq, mem and fw name a window to use instead. Any other command gets the bare
    // advice to close the application.
    if (command == "apply") {
        return "use its Open Preset File or Open Whole Configuration, or close it first";
    }
    if (command == "eq") return "use its Import Filters and Auto EQ windows, or close it first";
    if (command == "mem") return "use its DSP Memory window (debug.ini), or close it first";
    if (command == "fw")
        return "update the firmware from its Firmware Update window, or close it first";
    return "close it first";
}

// The commands the application runs itself.
bool DoneByApplication(const std::string& command) {
    // Only these four are forwarded whole to the application; every other command runs in this
    // process.
    return command == "info" || command == "scene" || command == "source" || command == "volume";
}

}  // namespace

FoundApplication FindApplicationAt(const std::string& endpoint, bool demo, int timeoutMs) {
    FoundApplication found;
    std::unique_ptr<RemoteConnection> connection;
    // The three connect outcomes map one to one onto the states. Only Connected keeps the
    // connection, handing it to the door so that the first question reuses it. The error string is
    // filled by the connect attempt and is meaningful only for Unreachable.
    switch (ConnectToApplication(endpoint, connection, found.error)) {
        case RemoteConnect::NoApplication:
            found.state = FoundApplication::State::None;
            break;
        case RemoteConnect::Failed:
            found.state = FoundApplication::State::Unreachable;
            break;
        case RemoteConnect::Connected:
            found.state = FoundApplication::State::Running;
            found.door =
                std::make_shared<SocketDoor>(std::move(connection), endpoint, demo, timeoutMs);
            break;
    }
    return found;
}

bool CommandUsesAmplifier(const std::vector<std::string>& command) {
    if (command.empty()) return false;
    const std::string& name = command[0];
    if (name == "response") return false;
    // fw counts unless its first argument is check, so "fw" alone or "fw flash" reaches the
    // amplifier. diff counts only when some argument after the name is "amp". An empty command
    // never counts.
    if (name == "fw") return !(command.size() > 1 && command[1] == "check");
    if (name == "diff")
        return std::find(command.begin() + 1, command.end(), "amp") != command.end();
    return true;
}

int RunBesideApplication(const CliOptions& options, const CliEnvironment& env,
                         const std::shared_ptr<ApplicationDoor>& door, std::ostream& out,
                         std::ostream& err,
                         int (*run)(CliContext&, const std::vector<std::string>&)) {
    if (options.trace) {
        err << "kavelo-cli: --trace shows nothing here: the running application talks to the "
               "amplifier\n";
    }
    // options.command must hold at least the command name here. For a forwarded command, the
    // reply's two streams are written as received and its exit code becomes this run's.
    if (DoneByApplication(options.command[0])) {
        RemoteReply reply;
        std::string error;
        if (!door->Ask(options.command, reply, error)) {
            return Fail(err, kExitDevice,
                        "the running application did not carry out the command: " + error);
        }
        out << reply.out;
        err << reply.err;
        out.flush();
        err.flush();
        return reply.exitCode;
    }
    // Run here, reading through the door; anything that would open the
    // amplifier is refused by the session.
    CliEnvironment beside = env;
    beside.application = door;
    beside.applicationInstead = InsteadOf(options.command[0]);
    CliContext ctx{options, beside, out, err};
    // The handler gets only the arguments after the command name.
    const std::vector<std::string> rest(options.command.begin() + 1, options.command.end());
    return run(ctx, rest);
}

int ReadApplicationLive(CliContext& ctx, ControllerModel& model) {
    RemoteReply reply;
    std::string error;
    if (!ctx.env.application->Ask({"dump"}, reply, error)) {
        return Fail(ctx.err, kExitDevice, "the running application did not answer: " + error);
    }
    if (reply.exitCode != kExitOk) {
        ctx.err << reply.err << std::flush;
        return reply.exitCode;
    }
    ControllerModel read;
    // Parses into a fresh model, so `model` is left untouched when the dump cannot be read.
    if (ParseSceneProfile(reply.out.data(), reply.out.size(), read.live) != ProfileResult::Ok) {
        return Fail(ctx.err, kExitDevice,
                    "the running application's settings are not a readable profile");
    }
    model = read;
    return kExitOk;
}

}  // namespace kavelo::cli
