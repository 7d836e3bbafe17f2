#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "sim/DemoFirmware.h"

// Small generators of upgrade files for tests and benchmarks; the container
// builder is the demo firmware's.
namespace kavelo {

inline void AppendBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A combined file: two head bytes, the image count, the sizes and the containers.
inline std::vector<std::uint8_t> MakeCombined(
    std::uint8_t head1, std::uint8_t head2,
    const std::vector<std::vector<std::uint8_t>>& containers) {
    std::vector<std::uint8_t> out{head1, head2, static_cast<std::uint8_t>(containers.size())};
    for (const auto& c : containers) AppendBe32(out, static_cast<std::uint32_t>(c.size()));
    for (const auto& c : containers) out.insert(out.end(), c.begin(), c.end());
    return out;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kavelo
