#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CliTypes.h"
#include "control/ReadBack.h"
#include "control/RemoteProtocol.h"

// kavelo-cli beside a running application: the application owns the
// amplifier (the demo one or the one on USB), so the tool hands its command to
// the application instead of opening the amplifier a second time. Without a
// running application the tool opens the amplifier itself.
namespace kavelo::cli {

// The running application as the owner of the amplifier.
class ApplicationDoor {
public:
    virtual ~ApplicationDoor() = default;
    // Runs the command `words` in the application. False, with the reason,
    // when it did not answer.
    virtual bool Ask(const std::vector<std::string>& words, RemoteReply& reply,
                     std::string& error) = 0;
};

// The door of the application listening at `endpoint` (RemoteEndpoint), for
// one question; the wait for its answer is bounded by `timeoutMs`.
FoundApplication FindApplicationAt(const std::string& endpoint, bool demo, int timeoutMs);

// Whether the command reaches the amplifier at all (response and fw check
// work on files; diff only when one side is "amp").
bool CommandUsesAmplifier(const std::vector<std::string>& command);

// Runs `command` (found in the dispatch table as `run`) with the running
// application behind `door`: info, scene, source and volume are done by the
// application through its own edit paths; the reading commands (dump, diff,
// eq export) read its live settings; every other command is refused with a
// line that says what to use instead.
int RunBesideApplication(const CliOptions& options, const CliEnvironment& env,
                         const std::shared_ptr<ApplicationDoor>& door, std::ostream& out,
                         std::ostream& err,
                         int (*run)(CliContext&, const std::vector<std::string>&));

// The live settings as the application holds them (dump through the door).
int ReadApplicationLive(CliContext& ctx, ControllerModel& model);

}  // namespace kavelo::cli
