/*
 * Converts scene names between their stored form (byte pairs holding little-endian UTF-16 code
 * units, ended by a zero unit) and UTF-16 or UTF-8 text, and judges whether a proposed name may be
 * stored. CheckSceneName applies the single-name rules in a fixed order, CheckSceneNameUtf8 first
 * decodes command-line text, and CheckNewSceneName adds the comparison with the other slots
 * through FindSameSceneName. Names compare with surrounding blanks trimmed, and a name must pass
 * both a code-unit limit and a limit on its UTF-8 byte count.
 */
#include "control/SceneNames.h"

#include <algorithm>
#include <string>

#include "base/Log.h"
#include "control/LegacyText.h"

namespace kavelo {

std::u16string SceneNameUnits(const SceneName& name) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < name.size(); i += 2) {
        // The low byte comes first: bytes 0x41, 0x00 give unit 0x0041 ('A'); the loop ends at the
        // first zero unit or when no full pair remains.
        const auto unit = static_cast<char16_t>(name[i] | (name[i + 1] << 8));
        if (unit == 0) break;
        units.push_back(unit);
    }
    return units;
}

SceneName SceneNameFromUnits(const std::u16string& units) {
    // Eight units whose seventh is a high surrogate keep only six, so no half pair is stored; a
    // text of exactly seven units is kept as given.
    std::size_t count = std::min<std::size_t>(units.size(), kSceneNameLength);
    // A high surrogate whose partner would fall beyond the limit goes too.
    if (count > 0 && count < units.size() && units[count - 1] >= 0xD800 &&
        units[count - 1] <= 0xDBFF)
        --count;
    // Bytes past the copied units stay zero, which is what ends the name when SceneNameUnits reads
    // it back.
    SceneName name{};
    for (std::size_t i = 0; i < count; ++i) {
        name[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
        name[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
    }
    return name;
}

bool SceneNameEmpty(const SceneName& name) { return SceneNameUnits(name).empty(); }

namespace {

// Unicode space characters, including zero-width space (U+200B) and U+FEFF, count as blanks both
// for trimming and for the empty test.
bool IsBlank(char16_t u) {
    return u == u' ' || u == 0x00A0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200B) || u == 0x202F ||
           u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

// C0 and C1 controls, DEL and the Unicode line and paragraph separators.
bool IsControl(char16_t u) {
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

std::u16string TrimBlanks(const std::u16string& units) {
    std::size_t first = 0, last = units.size();
    while (first < last && IsBlank(units[first])) ++first;
    while (last > first && IsBlank(units[last - 1])) --last;
    return units.substr(first, last - first);
}

// A high surrogate followed by a low one is a pair and both are skipped; any other surrogate unit,
// such as a low one first or a high one at the end, is lone.
bool HasLoneSurrogate(const std::u16string& units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Both sides are trimmed, so " A" in another slot matches "A"; `slot` itself is skipped, so a name
// never matches its own entry.
int FindSameSceneName(const SceneNameTable& names, int slot, const SceneName& name) {
    const std::u16string wanted = TrimBlanks(SceneNameUnits(name));
    if (wanted.empty()) return -1;
    for (int m = 0; m < kSceneSlots; ++m) {
        if (m != slot && TrimBlanks(SceneNameUnits(names[m])) == wanted) return m;
    }
    return -1;
}

// Builds the UTF-8 bytes with AppendUtf8 and counts them: "é" gives 2, the pair D83D DE00 is one
// code point U+1F600 and gives 4, a lone surrogate gives 3 as U+FFFD.
int SceneNameDeviceByteCount(const std::u16string& units) {
    std::string bytes;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(bytes, cp);
    }
    return static_cast<int>(bytes.size());
}

// The checks run in this order, so a name with both a control character and too many bytes reports
// Control; a name within seven units can still fail on bytes, since one unit may need three bytes.
SceneNameVerdict CheckSceneName(const std::u16string& units) {
    if (TrimBlanks(units).empty()) return SceneNameVerdict::Empty;
    for (const char16_t u : units) {
        if (IsControl(u)) return SceneNameVerdict::Control;
    }
    if (HasLoneSurrogate(units)) return SceneNameVerdict::InvalidText;
    if (SceneNameDeviceByteCount(units) > kSceneNameDeviceBytes)
        return SceneNameVerdict::TooManyBytes;
    if (units.size() > static_cast<std::size_t>(kSceneNameLength))
        return SceneNameVerdict::TooManyUnits;
    return SceneNameVerdict::Ok;
}

std::optional<std::u16string> SceneNameUtf8ToUnits(const std::string& utf8) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    if (!IsValidUtf8(bytes, utf8.size())) return std::nullopt;
    std::u16string units;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::uint8_t lead = bytes[i];
        // The lead byte sets the sequence length, and the IsValidUtf8 test above is what these
        // lengths rely on. For "€" (E2 82 AC): n = 3, cp goes 0x2, then 0x82, then 0x20AC.
        const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        char32_t cp = n == 1   ? lead
                      : n == 2 ? (lead & 0x1F)
                      : n == 3 ? (lead & 0x0F)
                               : (lead & 0x07);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
        // A code point beyond U+FFFF becomes a pair: U+1F600 minus 0x10000 is 0xF600, giving
        // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return units;
}

SceneNameVerdict CheckSceneNameUtf8(const std::string& utf8) {
    const std::optional<std::u16string> units = SceneNameUtf8ToUnits(utf8);
    if (!units) return SceneNameVerdict::InvalidText;
    return CheckSceneName(*units);
}

SceneNameVerdict CheckNewSceneName(const std::u16string& units, const SceneNameTable& names,
                                   int slot, int* sameSlot) {
    // Reset first, so the caller sees -1 after every outcome but Duplicate.
    if (sameSlot) *sameSlot = -1;
    const SceneNameVerdict verdict = CheckSceneName(units);
    if (verdict != SceneNameVerdict::Ok) return verdict;
    // CheckSceneName has already limited the name to seven units, so turning it into an entry for
    // the comparison drops nothing.
    const int same = FindSameSceneName(names, slot, SceneNameFromUnits(units));
    if (same < 0) return SceneNameVerdict::Ok;
    if (sameSlot) *sameSlot = same;
    return SceneNameVerdict::Duplicate;
}

}  // namespace kavelo
