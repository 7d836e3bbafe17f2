/*
 * Turns the outcome of reading a scene or whole-configuration profile file into the tool's exit
 * code, printing one reason line for each refusal. LoadSceneProfile and LoadWholeProfile call
 * their readers and pass the ProfileResult through the shared Refused mapping, so both file kinds
 * report the same messages. IsWholeProfilePath decides which kind a path is by its extension
 * alone.
 */
#include "CliProfileInput.h"

#include <algorithm>
#include <cctype>

#include "CliTypes.h"
#include "base/BuildConstants.h"

namespace kavelo::cli {

namespace {

// Maps each result to kExitOk or kExitInput. An open error is split further by checking the file's
// size, so an oversized file gets its own message with the limit shown in whole MiB; the division
// is integral, so a limit of 2.5 MiB would print as 2. CreateError, and any value outside the
// listed cases, falls through to the generic line.
int Refused(const std::string& path, ProfileResult result, std::ostream& err) {
    switch (result) {
        case ProfileResult::Ok:
            return kExitOk;
        case ProfileResult::OpenError:
            if (ProfileFileTooLarge(path)) {
                return Fail(err, kExitInput,
                            path + ": too large for a profile file (at most " +
                                std::to_string(kMaxProfileBytes / (1024 * 1024)) + " MiB)");
            }
            return Fail(err, kExitInput, path + ": cannot be read as a profile file");
        case ProfileResult::ModelMismatch:
            return Fail(err, kExitInput,
                        path + ": made for another amplifier model (this tool serves " +
                            std::to_string(MODEL_ID) + ", " + MODEL_NAME + ")");
        case ProfileResult::LoadError:
            return Fail(err, kExitInput,
                        path + ": not a valid profile (a value is missing or malformed)");
        case ProfileResult::CreateError:
            break;
    }
    return Fail(err, kExitInput, path + ": cannot be used");
}

}  // namespace

bool IsWholeProfilePath(const std::string& path) {
    // Compares the last four characters without regard to case, so "A.WPF" counts and "x.wpf.bak"
    // does not. A path shorter than four characters is never a whole profile.
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".wpf";
}

int LoadSceneProfile(const std::string& path, DspState& state, std::ostream& err) {
    return Refused(path, ReadSceneProfile(path, state), err);
}

int LoadWholeProfile(const std::string& path, WholeProfile& whole, std::ostream& err) {
    return Refused(path, ReadWholeProfile(path, whole), err);
}

}  // namespace kavelo::cli
