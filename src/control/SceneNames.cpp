#include "control/SceneNames.h"

#include <algorithm>
#include <string>

#include "base/Log.h"

namespace kavelo {

std::u16string SceneNameUnits(const SceneName& name) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < name.size(); i += 2) {
        const auto unit = static_cast<char16_t>(name[i] | (name[i + 1] << 8));
        if (unit == 0) break;
        units.push_back(unit);
    }
    return units;
}

SceneName SceneNameFromUnits(const std::u16string& units) {
    std::size_t count = std::min<std::size_t>(units.size(), kSceneNameLength);
    // A high surrogate whose partner would fall beyond the limit goes too.
    if (count > 0 && count < units.size() && units[count - 1] >= 0xD800 &&
        units[count - 1] <= 0xDBFF)
        --count;
    SceneName name{};
    for (std::size_t i = 0; i < count; ++i) {
        name[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
        name[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
    }
    return name;
}

bool SceneNameEmpty(const SceneName& name) { return SceneNameUnits(name).empty(); }

int FindSameSceneName(const SceneNameTable& names, int slot, const SceneName& name) {
    const std::u16string wanted = SceneNameUnits(name);
    if (wanted.empty()) return -1;
    for (int m = 0; m < kSceneSlots; ++m) {
        if (m != slot && SceneNameUnits(names[m]) == wanted) return m;
    }
    return -1;
}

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

SceneNameVerdict CheckSceneName(const std::u16string& units) {
    if (units.empty()) return SceneNameVerdict::Empty;
    if (SceneNameDeviceByteCount(units) > kSceneNameDeviceBytes)
        return SceneNameVerdict::TooManyBytes;
    if (units.size() > static_cast<std::size_t>(kSceneNameLength))
        return SceneNameVerdict::TooManyUnits;
    return SceneNameVerdict::Ok;
}

SceneNameVerdict CheckSceneNameUtf8(const std::string& utf8) {
    if (utf8.empty()) return SceneNameVerdict::Empty;
    if (utf8.size() > static_cast<std::size_t>(kSceneNameDeviceBytes))
        return SceneNameVerdict::TooManyBytes;
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        units += n == 4 ? 2 : 1;  // beyond the basic plane: a surrogate pair
        i += n;
    }
    return units > static_cast<std::size_t>(kSceneNameLength) ? SceneNameVerdict::TooManyUnits
                                                              : SceneNameVerdict::Ok;
}

}  // namespace kavelo
