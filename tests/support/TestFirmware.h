#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "UpgradeFiles.h"
#include "sim/DemoFirmware.h"

// The synthetic firmware of test builds: the demo's images, an MCU container
// that makes the virtual amplifier report the version this software expects,
// and a DSP flash container with a version of its own.
namespace kavelo::test {

inline constexpr std::array<std::uint8_t, 4> kTestFlashVersion = kDemoFlashVersion;

inline std::vector<std::uint8_t> TestMcuContainer(std::uint8_t major = INNER_FW.major,
                                                  std::uint8_t minor = INNER_FW.minor,
                                                  std::size_t length = 70) {
    return DemoMcuContainer(major, minor, length);
}

inline std::vector<std::uint8_t> TestFlashContainer(std::size_t length = 120) {
    return DemoFlashContainer(length);
}

}  // namespace kavelo::test
