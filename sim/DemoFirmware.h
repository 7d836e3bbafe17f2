#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/BuildConstants.h"

// Firmware for the virtual amplifier: upgrade containers in the amplifier's
// container format whose contents mean something only to the virtual
// amplifier (it reads the MCU version from image bytes 8 and 9 and the flash
// version from bytes 8..11). The demo carries them as its forced-update
// images; tests build their upgrade files from the same pieces. No real
// firmware is in here.
namespace kavelo {

// A reproducible filler for image data.
inline std::vector<std::uint8_t> PatternBytes(std::size_t n, std::uint8_t seed = 1) {
    std::vector<std::uint8_t> bytes(n);
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

struct ContainerParts {
    std::uint8_t kind = 1;
    std::uint8_t model = 87;
    std::array<std::uint8_t, 4> start{0x11, 0x22, 0x33, 0x44};
    std::vector<std::uint8_t> data;
    std::array<std::uint8_t, 4> trailer{0xDE, 0xAD, 0xBE, 0xEF};
};

// A container with a correct big-endian checksum over everything before it.
inline std::vector<std::uint8_t> MakeContainer(const ContainerParts& parts) {
    std::vector<std::uint8_t> out{parts.kind, parts.model};
    out.insert(out.end(), parts.start.begin(), parts.start.end());
    out.insert(out.end(), parts.data.begin(), parts.data.end());
    out.insert(out.end(), parts.trailer.begin(), parts.trailer.end());
    std::uint32_t sum = 0;
    for (std::uint8_t b : out) sum += b;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(sum >> shift));
    return out;
}

// The flash version the demo DSP image installs.
inline constexpr std::array<std::uint8_t, 4> kDemoFlashVersion{3, 1, 4, 1};

// An MCU application container that makes the virtual amplifier report
// `major`.`minor` (by default the version this software expects).
inline std::vector<std::uint8_t> DemoMcuContainer(std::uint8_t major = INNER_FW.major,
                                                  std::uint8_t minor = INNER_FW.minor,
                                                  std::size_t length = 70) {
    ContainerParts parts;
    parts.kind = 1;
    parts.start = {0x4D, 0x43, 0x55, 0x01};
    parts.data = PatternBytes(length < 10 ? 10 : length, 11);
    parts.data[8] = major;
    parts.data[9] = minor;
    return MakeContainer(parts);
}

// A DSP flash container that installs kDemoFlashVersion.
inline std::vector<std::uint8_t> DemoFlashContainer(std::size_t length = 120) {
    ContainerParts parts;
    parts.kind = 2;
    parts.start = {0x44, 0x53, 0x50, 0x02};
    parts.data = PatternBytes(length < 12 ? 12 : length, 12);
    for (std::size_t i = 0; i < kDemoFlashVersion.size(); ++i)
        parts.data[8 + i] = kDemoFlashVersion[i];
    return MakeContainer(parts);
}

}  // namespace kavelo
