/*
 * Turns the words of a command sent to the running application into a RemoteCommand, with the same
 * splitting, checks and messages as the command-line tool. ParseRemoteCommand picks the verb from
 * the first word. Split separates positional words from the only accepted option, Count checks how
 * many remain, and WholeInRange checks the numbers. A failure fills the error line and an exit
 * code: 1 for a malformed line, 2 for a verb the application does not carry out.
 */
#include "control/RemoteCommand.h"

#include "control/SceneNames.h"

namespace kavelo {

namespace {

// Exit codes for a failed parse: kUsage for a malformed command line, kNotTaken for a verb the
// application leaves to the tool.
constexpr int kUsage = 1;
constexpr int kNotTaken = 2;

// Accepts an optional leading minus, then decimal digits only, so a plus sign, spaces or a bare
// "-" fail. For example, "07" gives 7, while "-3" against min 1 fails the final range check.
bool WholeInRange(const std::string& text, int min, int max, int& out) {
    if (text.empty() || text.size() > 12) return false;
    long value = 0;
    std::size_t i = 0;
    const bool negative = text[0] == '-';
    if (negative) ++i;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
        // Stops once the magnitude passes 100000000, so the next multiply by 10 still fits a
        // 32-bit long and the later int cast cannot lose range.
        if (value > 100000000L) return false;
    }
    if (negative) value = -value;
    if (value < min || value > max) return false;
    out = static_cast<int>(value);
    return true;
}

// The tool's split: "--name" takes the next word; a word starting with "-"
// is an option unless it is "-" or a negative number.
bool Split(const std::vector<std::string>& words, bool nameOption, std::vector<std::string>& pos,
           std::optional<std::string>& name, std::string& error) {
    // Starts at 1 because words[0] is the verb.
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        // A word of one character such as "-", or a minus followed by a digit such as "-5", is
        // positional; "--", "-x" and "--name" are options.
        const bool option = w.size() > 1 && w[0] == '-' && !(w[1] >= '0' && w[1] <= '9');
        if (!option) {
            pos.push_back(w);
        } else if (nameOption && w == "--name") {
            if (i + 1 >= words.size()) {
                error = w + " needs a value";
                return false;
            }
            // "--name" takes the following word even if it starts with a dash; a repeated --name
            // keeps the last value.
            name = words[++i];
        } else {
            error = "unknown option " + w;
            return false;
        }
    }
    return true;
}

// Demands exactly n positionals; with 3 words and n of 2, the surplus pos[2] is named in the
// message.
bool Count(const std::vector<std::string>& pos, std::size_t n, std::string& error) {
    if (pos.size() < n) {
        error = "missing argument";
        return false;
    }
    if (pos.size() > n) {
        error = "unexpected argument " + pos[n];
        return false;
    }
    return true;
}

}  // namespace

bool ParseRemoteCommand(const std::vector<std::string>& words, RemoteCommand& command,
                        std::string& error, int& exitCode) {
    // Reset first so nothing from an earlier call survives; the exit code stays at usage unless
    // the verb is unknown.
    command = RemoteCommand{};
    exitCode = kUsage;
    if (words.empty()) {
        error = "no command given";
        return false;
    }
    const std::string& verb = words[0];
    const auto usage = [&](const std::string& why) {
        error = verb + ": " + why + " (see kavelo-cli --help)";
        return false;
    };
    std::vector<std::string> pos;
    std::string why;
    if (verb == "info" || verb == "dump") {
        // With nameOption false, "--name" is reported as an unknown option, so command.name stays
        // empty for these verbs.
        if (!Split(words, false, pos, command.name, why) || !Count(pos, 0, why)) return usage(why);
        command.kind = verb == "info" ? RemoteCommandKind::Info : RemoteCommandKind::LiveProfile;
        return true;
    }
    if (verb == "scene") {
        // Split accepts --name for every scene action; it is rejected below unless the action is
        // save. Exactly two positionals are needed: the action and the slot number.
        if (!Split(words, true, pos, command.name, why) || !Count(pos, 2, why)) return usage(why);
        const std::string& action = pos[0];
        if (action == "load") {
            command.kind = RemoteCommandKind::SceneLoad;
        } else if (action == "save") {
            command.kind = RemoteCommandKind::SceneSave;
        } else if (action == "delete") {
            command.kind = RemoteCommandKind::SceneDelete;
        } else {
            return usage("the action is load, save or delete, not " + action);
        }
        if (!WholeInRange(pos[1], 1, kSceneSlots, command.number)) {
            return usage("the scene number is 1 ... 10");
        }
        if (command.name && command.kind != RemoteCommandKind::SceneSave) {
            return usage("--name belongs to save");
        }
        // The message reports the name's length in UTF-8 bytes, not in characters.
        if (command.name && CheckSceneNameUtf8(*command.name) != SceneNameVerdict::Ok) {
            return usage("a name has 1 to " + std::to_string(kSceneNameLength) +
                         " characters in at most " + std::to_string(kSceneNameDeviceBytes) +
                         " bytes of UTF-8; \"" + *command.name + "\" takes " +
                         std::to_string(command.name->size()) + " bytes");
        }
        return true;
    }
    if (verb == "source" || verb == "volume") {
        if (!Split(words, false, pos, command.name, why) || !Count(pos, 1, why)) return usage(why);
        const bool source = verb == "source";
        command.kind = source ? RemoteCommandKind::Source : RemoteCommandKind::Volume;
        // Source takes 0 ... 8 and volume 0 ... 40; "volume 41" fails, and "volume -0" gives 0.
        if (!WholeInRange(pos[0], 0, source ? 8 : 40, command.number)) {
            return usage(source ? "the source number is 0 ... 8" : "the position is 0 ... 40");
        }
        return true;
    }
    // Any other verb ends here with exit code 2 rather than a usage error.
    exitCode = kNotTaken;
    error = verb + ": the running application does not carry out this command";
    return false;
}

}  // namespace kavelo
