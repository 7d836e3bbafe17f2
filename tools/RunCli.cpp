/*
 * Runs one kavelo-cli invocation and returns its exit code. It parses the global options, looks up
 * the command word in a fixed table and decides where the command runs. A command that uses the
 * amplifier, while an application is found running, is handed to RunBesideApplication. Otherwise
 * the handler runs locally. The second overload wraps a bare port factory in a default
 * environment.
 */
#include "RunCli.h"

#include <map>

#include "CliArgs.h"
#include "CliCommands.h"
#include "CliRemote.h"
#include "CliUsage.h"
#include "base/ProgramInfo.h"

namespace kavelo::cli {

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnvironment& env) {
    CliOptions options;
    std::string error;
    // Help and Version print on `out` and succeed before any command lookup. A parse error goes to
    // `err` with kExitUsage.
    switch (ParseGlobalOptions(args, options, error)) {
        case GlobalParse::Help:
            out << UsageText();
            return kExitOk;
        case GlobalParse::Version:
            out << VersionText("kavelo-cli");
            return kExitOk;
        case GlobalParse::Error:
            return Fail(err, kExitUsage, error + " (see kavelo-cli --help)");
        case GlobalParse::Run:
            break;
    }
    using Command = int (*)(CliContext&, const std::vector<std::string>&);
    // Built once on first call and keyed by the command word.
    static const std::map<std::string, Command> kCommands = {
        {"info", RunInfo},         {"dump", RunDump},
        {"apply", RunApply},       {"scene", RunScene},
        {"source", RunSource},     {"volume", RunVolume},
        {"response", RunResponse}, {"fw", RunFirmware},
        {"mem", RunMem},           {"eq", RunEq},
        {"diff", RunDiff},
    };
    const auto it = kCommands.find(options.command[0]);
    // An unknown command is rejected before anything looks for a running application.
    if (it == kCommands.end()) {
        return Fail(err, kExitUsage,
                    "unknown command " + options.command[0] + " (see kavelo-cli --help)");
    }
    // One amplifier, one owner: while the application runs, it does the work.
    if (env.findApplication && !env.application && CommandUsesAmplifier(options.command)) {
        const FoundApplication found = env.findApplication(options.demo);
        if (found.state == FoundApplication::State::Unreachable) {
            return Fail(err, kExitDevice,
                        "the running application cannot be reached (" + found.error +
                            "); nothing was done");
        }
        if (found.state == FoundApplication::State::Running) {
            return RunBesideApplication(options, env, found.door, out, err, it->second);
        }
    }
    CliContext ctx{options, env, out, err};
    // Handlers get the arguments without the command word: for a command of {"volume", "-10"},
    // rest is {"-10"}.
    const std::vector<std::string> rest(options.command.begin() + 1, options.command.end());
    return it->second(ctx, rest);
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const PortFactory& portFactory) {
    // findApplication stays empty here, so this overload never looks for a running application.
    CliEnvironment env;
    env.portFactory = portFactory;
    return RunCli(args, out, err, env);
}

}  // namespace kavelo::cli
