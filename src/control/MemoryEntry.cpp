/*
 * Reads memory-entry text as one unsigned 32-bit number. Surrounding blanks are trimmed, an
 * optional 0x prefix selects hexadecimal, and every other character must be a digit of that base.
 */
#include "control/MemoryEntry.h"

namespace kavelo {

MemoryEntry ReadMemoryEntry(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // Empty or all-blank text stays NotANumber, the MemoryEntry default.
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    const std::string number = text.substr(first, last - first + 1);
    int base = 10;
    std::size_t pos = 0;
    if (number.size() >= 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
        base = 16;
        pos = 2;
    }
    if (pos == number.size()) return {};  // "0x" alone
    std::uint64_t value = 0;
    bool tooLarge = false;
    for (; pos < number.size(); ++pos) {
        const char c = number[pos];
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        // Any non-digit, a sign or a second 'x' included, refuses the whole entry.
        if (digit < 0) return {};
        // Keep reading after an overflow: a typo further on is the better message.
        if (!tooLarge) {
            value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
            // Accumulation stops at the first value past 0xFFFFFFFF, so the 64-bit value cannot
            // wrap: "4294967296" sets tooLarge at its last digit.
            tooLarge = value > 0xFFFFFFFFull;
        }
    }
    if (tooLarge) return {MemoryEntryVerdict::TooLarge, 0};
    return {MemoryEntryVerdict::Number, static_cast<std::uint32_t>(value)};
}

}  // namespace kavelo
