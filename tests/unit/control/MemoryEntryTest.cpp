// A word typed into the memory window or given to kavelo-cli: the whole text
// is one number in one base, or it is refused.
#include <gtest/gtest.h>

#include "control/MemoryEntry.h"

namespace kavelo {
namespace {

TEST(MemoryEntry, TheWholeTextIsOneNumberOrRefused) {
    struct Case {
        const char* text;
        MemoryEntryVerdict verdict;
        std::uint32_t value;
    };
    using V = MemoryEntryVerdict;
    const Case cases[] = {
        {"0x1F", V::Number, 31},
        {"0X1f", V::Number, 31},
        {"017", V::Number, 17},  // no octal: a leading zero is just a zero
        {"09", V::Number, 9},
        {"  42 ", V::Number, 42},
        {"0", V::Number, 0},
        {"0xffffffff", V::Number, 0xFFFFFFFFu},
        {"4294967295", V::Number, 0xFFFFFFFFu},
        {"1f", V::NotANumber, 0},
        {"12abc", V::NotANumber, 0},
        {"abc", V::NotANumber, 0},
        {"zzz", V::NotANumber, 0},
        {"0x", V::NotANumber, 0},
        {"0xg", V::NotANumber, 0},
        {"1 2", V::NotANumber, 0},
        {"12/3", V::NotANumber, 0},
        {"-1", V::NotANumber, 0},
        {"+5", V::NotANumber, 0},
        {"", V::NotANumber, 0},
        {"   ", V::NotANumber, 0},
        {"0x100000000", V::TooLarge, 0},
        {"4294967296", V::TooLarge, 0},
        {"99999999999999999999999", V::TooLarge, 0},
        {"99999999999999999999999x", V::NotANumber, 0},
    };
    for (const Case& c : cases) {
        const MemoryEntry entry = ReadMemoryEntry(c.text);
        EXPECT_EQ(entry.verdict, c.verdict) << '"' << c.text << '"';
        EXPECT_EQ(entry.value, c.value) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace kavelo
