#pragma once

#include <cstdint>
#include <string>

// A word typed into the memory window or given to kavelo-cli's mem command:
// the value it stands for, or why it is refused. Refused text sends nothing:
// reading or writing word 0 in place of a typo would touch a word the user
// never named.
namespace kavelo {

enum class MemoryEntryVerdict {
    Number,      // `value` holds it
    NotANumber,  // empty, a sign, a stray character, a digit of another base
    TooLarge,    // beyond 32 bits
};

struct MemoryEntry {
    MemoryEntryVerdict verdict = MemoryEntryVerdict::NotANumber;
    std::uint32_t value = 0;
};

// The whole text (blanks around it aside) is one number: "0x" or "0X" and
// hexadecimal digits, else decimal digits. A leading zero does not make a
// number octal ("010" is ten): a word written by mistake cannot be taken back.
MemoryEntry ReadMemoryEntry(const std::string& text);

// One line saying what a memory entry takes, for messages about a refused one.
inline constexpr const char* kMemoryEntryRule =
    "a number is decimal digits, or 0x and hexadecimal digits, up to 0xffffffff";

}  // namespace kavelo
