#pragma once

#include <array>
#include <optional>
#include <string>

#include "control/ProfileFiles.h"

// The controller's table of the ten stored scenes' names: each entry holds up
// to seven UTF-16 code units and a terminator, as the scene window edits them.
namespace kavelo {

inline constexpr int kSceneNameLength = 7;

using SceneNameTable = std::array<SceneName, kSceneSlots>;

// The code units of an entry up to its first zero.
std::u16string SceneNameUnits(const SceneName& name);
// An entry from text: the first seven code units (a surrogate pair is kept
// whole or left out), zero-filled.
SceneName SceneNameFromUnits(const std::u16string& units);
bool SceneNameEmpty(const SceneName& name);
// The first entry other than `slot` (0 ... 9) whose name equals `name`
// exactly, blanks around either aside (the list shows them alike); -1 when
// none or when `name` is empty.
int FindSameSceneName(const SceneNameTable& names, int slot, const SceneName& name);

// A name is stored twice: as UTF-8 in the amplifier's 16 bytes and as UTF-16
// in the name table and the whole-configuration file (seven units and a
// terminator). It must fit both whole; a cut name would differ between them.
inline constexpr int kSceneNameDeviceBytes = kSceneNameBytes;

// Bytes `units` take as UTF-8 (an unpaired surrogate counts as U+FFFD, as it is written).
int SceneNameDeviceByteCount(const std::u16string& units);

// The one rule for a preset name, for the scene window and kavelo-cli alike.
enum class SceneNameVerdict {
    Ok,
    Empty,         // a preset is found by its name; a blank one (spaces only) cannot be
    Control,       // a tab, a line break or another control character: the list shows one line
    InvalidText,   // not UTF-8 (command line) or a lone surrogate: it would show as "?"
    TooManyBytes,  // more than the amplifier's 16 bytes
    TooManyUnits,  // more than the name table's seven characters
    Duplicate,     // another slot already has this name
};
SceneNameVerdict CheckSceneName(const std::u16string& units);
// The same rule for a name given as UTF-8 (a command line's).
SceneNameVerdict CheckSceneNameUtf8(const std::string& utf8);
// `units` as the new name of slot `slot` (0 ... 9) beside the other names:
// CheckSceneName, then Duplicate when another slot has it (its index in
// *sameSlot).
SceneNameVerdict CheckNewSceneName(const std::u16string& units, const SceneNameTable& names,
                                   int slot, int* sameSlot = nullptr);
// UTF-8 text as UTF-16; empty when it is not well-formed UTF-8.
std::optional<std::u16string> SceneNameUtf8ToUnits(const std::string& utf8);

// Whether stored scene n (1 ... 10) is in the amplifier's valid-scene set.
inline bool SceneStored(int validScenes, int n) {
    return n >= 1 && n <= kSceneSlots && (validScenes & (1 << (n - 1))) != 0;
}

}  // namespace kavelo
