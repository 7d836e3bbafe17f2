#pragma once

#include <optional>
#include <string>
#include <vector>

// The commands a running application carries out for kavelo-cli, read from
// the tool's words with the tool's own rules and messages, so that a command
// reads the same whether the tool or the application does it.
namespace kavelo {

enum class RemoteCommandKind {
    Info,         // model, versions, scenes
    LiveProfile,  // "dump": the live settings as a scene profile (the tool's reading commands)
    SceneLoad,
    SceneSave,
    SceneDelete,
    Source,
    Volume,
};

struct RemoteCommand {
    RemoteCommandKind kind = RemoteCommandKind::Info;
    int number = 0;  // the scene 1 ... 10, the source 0 ... 8 or the volume 0 ... 40
    std::optional<std::string> name;  // scene save --name, as UTF-8
};

// Reads `words` (the command and its arguments). False with the line the tool
// prints (without "kavelo-cli: ") and its exit code otherwise: 1 for a wrong
// command line, 2 for a command the application does not carry out.
bool ParseRemoteCommand(const std::vector<std::string>& words, RemoteCommand& command,
                        std::string& error, int& exitCode);

}  // namespace kavelo
