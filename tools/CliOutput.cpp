/*
 * Converts scene names between the amplifier's fixed 16-byte form and printable UTF-8, prints
 * response curves as columns or CSV, and names input sources. The name converters share Utf8Length
 * to find where each character starts, so a malformed byte is replaced, or copied alone, without
 * losing track of later characters.
 */
#include "CliOutput.h"

#include <cstdio>

namespace kavelo::cli {

namespace {

// Length of the UTF-8 sequence starting with `lead`, or 0 for a byte that
// cannot start one.
std::size_t Utf8Length(std::uint8_t lead) {
    // Classified by the lead byte's top bits: 0xC3 gives 2, 0xE2 gives 3, and a continuation byte
    // such as 0x9C gives 0.
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

}  // namespace

std::string DeviceNameText(const std::uint8_t* bytes, std::size_t size) {
    std::string out;
    // Stops at the first zero byte or at `size`, so an unterminated 16-byte name is read to its
    // end.
    for (std::size_t i = 0; i < size && bytes[i] != 0;) {
        std::size_t n = Utf8Length(bytes[i]);
        // A sequence counts only if it fits before `size` and each following byte has the form
        // 10xxxxxx; otherwise one '?' is written and the next byte is tried.
        bool whole = n > 0 && i + n <= size;
        for (std::size_t k = 1; whole && k < n; ++k) whole = (bytes[i + k] & 0xC0) == 0x80;
        if (!whole) {
            out += '?';  // not text of the amplifier's code page
            ++i;
            continue;
        }
        // Single-byte control characters, below 0x20, also print as '?'.
        if (n == 1 && bytes[i] < 0x20) {
            out += '?';
        } else {
            out.append(reinterpret_cast<const char*>(bytes + i), n);
        }
        i += n;
    }
    return out;
}

std::array<std::uint8_t, kSceneNameBytes> DeviceNameBytes(const std::string& utf8) {
    // Zero-filled, so every byte after the name is a terminating zero.
    std::array<std::uint8_t, kSceneNameBytes> out{};
    std::size_t used = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = Utf8Length(static_cast<std::uint8_t>(utf8[i]));
        // An invalid lead byte, or a sequence cut off by the string's end, is copied as one byte.
        if (n == 0 || i + n > utf8.size()) n = 1;
        // With 15 bytes used, a 2-byte character ends the copy, so the 16th byte stays zero.
        if (used + n > out.size()) break;
        for (std::size_t k = 0; k < n; ++k) out[used++] = static_cast<std::uint8_t>(utf8[i + k]);
        i += n;
    }
    return out;
}

void PrintResponse(std::ostream& out, const ResponseCurve& curve, bool csv) {
    char line[64];
    if (csv) out << "frequency_hz,db\n";
    for (int i = 0; i < kResponsePoints; ++i) {
        std::snprintf(line, sizeof line, csv ? "%.3f,%.3f\n" : "%10.2f %9.3f\n", curve.freq[i],
                      curve.db[i]);
        out << line;
    }
}

const char* SourceName(int index) {
    // The English language table's texts of the source selector's items.
    static const char* const kNames[] = {
        "Optical",    "Coaxial",        "Bluetooth", "AUX", "Low Level (RCA)",
        "High Level", "Digital Player", "USB Audio", "SCP"};
    // Indexes outside 0 ... 8 give "unknown" instead of reading past the table.
    return index >= 0 && index < 9 ? kNames[index] : "unknown";
}

}  // namespace kavelo::cli
