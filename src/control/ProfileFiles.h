#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "control/DspRecords.h"

// The scene (.spf) and whole-configuration (.wpf) profile files: compact JSON
// as cJSON prints it. Readers are transactional (a refused file changes
// nothing); writers replace the target atomically.
namespace kavelo {

enum class ProfileResult {
    Ok,
    OpenError,      // cannot be opened or read, too large, or (scene) not JSON
    ModelMismatch,  // "model" is a number other than ours
    LoadError,      // a key missing, of the wrong type or length, or a bad value
    CreateError,    // the file cannot be written
};

// The language key the caller shows for a result ("${profile_save_ok}" for a
// successful write, "" for a successful read).
const char* ProfileMessageKey(ProfileResult result, bool writing);
// The key for a refused read of `path`: a file that opens but is not a profile
// (not JSON, cut short, far too large) says so instead of "cannot be opened".
const char* ProfileReadMessageKey(const std::string& path, ProfileResult result);

using SceneName = std::array<uint8_t, kSceneNameBytes>;

struct WholeProfile {
    DspState live;
    std::array<DspState, kSceneSlots> scenes;
    std::array<SceneName, kSceneSlots> names{};
    // Which slots hold a stored scene (bit k - 1 for scene k) and which one the
    // amplifier marks current (0: none). A file keeps both after its scenes
    // ("validScenes", "currentScene"), so that writing it back leaves empty slots
    // empty; readers that only know the ten scene bodies skip the two keys. A
    // file without them counts a slot as stored when it has a name (a scene is
    // saved under a name) and names no current scene.
    int validScenes = 0;
    int currentScene = 0;
    // False for a file without "validScenes": its unnamed slots are left alone
    // on the amplifier rather than emptied on a guess.
    bool sceneSetKnown = true;
};

// The stored-scene set a whole file without "validScenes" stands for.
int StoredScenesByName(const WholeProfile& whole);

// Largest file a reader accepts; real profiles are a few hundred kB.
inline constexpr size_t kMaxProfileBytes = 16u * 1024u * 1024u;

// Whether `path` opens and holds more than kMaxProfileBytes: such a file is
// refused as too large, which says more than "cannot be read".
bool ProfileFileTooLarge(const std::string& path);

std::string SceneProfileText(const DspState& state);
std::string WholeProfileText(const WholeProfile& whole);

ProfileResult WriteSceneProfile(const DspState& state, const std::string& path);
ProfileResult ReadSceneProfile(const std::string& path, DspState& state);
ProfileResult WriteWholeProfile(const WholeProfile& whole, const std::string& path);
ProfileResult ReadWholeProfile(const std::string& path, WholeProfile& whole);

// Parsing from text, used by the readers and the fuzz target.
ProfileResult ParseSceneProfile(const char* data, size_t size, DspState& state);
ProfileResult ParseWholeProfile(const char* data, size_t size, WholeProfile& whole);

}  // namespace kavelo
