#include <gtest/gtest.h>

#include "base/Log.h"
#include "control/SceneNames.h"

namespace kavelo {
namespace {

SceneName Name(const std::u16string& units) { return SceneNameFromUnits(units); }

std::string Utf8Of(const std::u16string& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size())
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        AppendUtf8(out, cp);
    }
    return out;
}

TEST(SceneNames, EntriesHoldSevenUnitsAndATerminator) {
    struct Row {
        std::u16string typed;
        std::u16string stored;
    };
    const Row rows[] = {
        {u"", u""},
        {u"Club", u"Club"},
        {u"1234567", u"1234567"},
        {u"12345678", u"1234567"},         // the eighth unit is the terminator's place
        {u"低音炮", u"低音炮"},            // one unit each
        {u"123456\U0001F3B5", u"123456"},  // a pair across the limit is left out whole
        {u"12345\U0001F3B5", u"12345\U0001F3B5"},
    };
    for (const Row& r : rows) {
        const SceneName name = Name(r.typed);
        EXPECT_EQ(SceneNameUnits(name), r.stored);
        EXPECT_EQ(name[14], 0);  // always terminated
        EXPECT_EQ(name[15], 0);
    }
    // Little-endian units, as the amplifier and the profile files keep them.
    const SceneName ab = Name(u"A\u0416");
    EXPECT_EQ(ab[0], 'A');
    EXPECT_EQ(ab[1], 0);
    EXPECT_EQ(ab[2], 0x16);
    EXPECT_EQ(ab[3], 0x04);
}

TEST(SceneNames, ReadingStopsAtTheFirstZeroOrTheEnd) {
    SceneName full;
    full.fill('x');  // no terminator at all: eight units, never more
    EXPECT_EQ(SceneNameUnits(full).size(), 8u);
    SceneName early{};
    early[0] = 'a';
    early[4] = 'b';  // after the terminator: not part of the name
    EXPECT_EQ(SceneNameUnits(early), u"a");
    EXPECT_TRUE(SceneNameEmpty(SceneName{}));
    EXPECT_FALSE(SceneNameEmpty(early));
}

TEST(SceneNames, SameNameIsFoundInAnotherSlotOnly) {
    SceneNameTable names{};
    names[3] = Name(u"Bass");
    names[6] = Name(u"Bass");
    names[8] = Name(u"bass");
    struct Row {
        int slot;
        std::u16string name;
        int expected;
    };
    const Row rows[] = {
        {6, u"Bass", 3},                      // scene 4's name typed for scene 7
        {3, u"Bass", 6},                      // its own slot does not count
        {0, u"BASS", -1},                     // exact and case-sensitive
        {0, u"bass", 8},  {0, u"", -1},       // an empty name is never a duplicate
        {5, u"Bas", -1},  {5, u" Bass ", 3},  // blanks around a name do not make it another
    };
    for (const Row& r : rows)
        EXPECT_EQ(FindSameSceneName(names, r.slot, Name(r.name)), r.expected) << r.slot;
}

// A name must fit the amplifier's 16 bytes of UTF-8 and the name table's seven
// characters whole; the application (UTF-16) and the command line (UTF-8) agree.
TEST(SceneNames, NameFitsBothStoresOrIsRefused) {
    struct Row {
        std::u16string name;
        int bytes;
        SceneNameVerdict verdict;
    };
    const Row rows[] = {
        {u"", 0, SceneNameVerdict::Empty},
        {u"Club", 4, SceneNameVerdict::Ok},
        {u"1234567", 7, SceneNameVerdict::Ok},
        {u"12345678", 8, SceneNameVerdict::TooManyUnits},
        {u"低音炮低音", 15, SceneNameVerdict::Ok},
        {u"低音炮低音炮", 18, SceneNameVerdict::TooManyBytes},  // cut to 5 before
        {u"Басы", 8, SceneNameVerdict::Ok},
        {u"Передний", 16, SceneNameVerdict::TooManyUnits},  // 16 bytes, but 8 characters
        {u"12345\U0001F3B5", 9, SceneNameVerdict::Ok},      // a pair is two units
        {u"123456\U0001F3B5", 10, SceneNameVerdict::TooManyUnits},
    };
    for (const Row& r : rows) {
        const std::string utf8 = Utf8Of(r.name);
        SCOPED_TRACE(utf8);
        EXPECT_EQ(SceneNameDeviceByteCount(r.name), r.bytes);
        EXPECT_EQ(CheckSceneName(r.name), r.verdict);
        EXPECT_EQ(CheckSceneNameUtf8(utf8), r.verdict);
    }
}

// One rule for the window (UTF-16) and the command line (UTF-8): a name is one
// line of printable text, not blanks alone, and no other slot's name.
TEST(SceneNames, OneRuleRefusesBlankControlInvalidAndDuplicateNames) {
    SceneNameTable names{};
    names[1] = Name(u"Club");
    using V = SceneNameVerdict;
    struct Row {
        const char* name;
        std::u16string units;
        V verdict;
        int same;
    };
    const Row rows[] = {
        {"three spaces", u"   ", V::Empty, -1},
        {"ideographic space", u"\u3000", V::Empty, -1},
        {"tab", u"A\tB", V::Control, -1},
        {"newline", u"A\nB", V::Control, -1},
        {"carriage return", u"\rAB", V::Control, -1},
        {"delete", u"A\u007f", V::Control, -1},
        {"C1 control", u"A\u0085", V::Control, -1},
        {"line separator", u"A\u2028B", V::Control, -1},
        {"lone surrogate", std::u16string(1, char16_t(0xD800)) + u"A", V::InvalidText, -1},
        {"another slot's name", u"Club", V::Duplicate, 1},
        {"inner spaces", u"Car 2", V::Ok, -1},
        {"leading space", u" Car", V::Ok, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int same = -7;
        EXPECT_EQ(CheckNewSceneName(r.units, names, 4, &same), r.verdict);
        EXPECT_EQ(same, r.same);
        if (r.verdict != V::Duplicate && r.verdict != V::InvalidText) {
            EXPECT_EQ(CheckSceneName(r.units), r.verdict);
            EXPECT_EQ(CheckSceneNameUtf8(Utf8Of(r.units)), r.verdict);
        }
    }
    // Its own slot's name is no duplicate.
    EXPECT_EQ(CheckNewSceneName(u"Club", names, 1), V::Ok);
    // Bytes that are not UTF-8 are refused, not shown as "???" later.
    for (const char* bytes : {"\xff\xfe", "A\xc3", "\xc0\xaf", "\xed\xa0\x80"}) {
        EXPECT_EQ(CheckSceneNameUtf8(bytes), V::InvalidText) << bytes;
        EXPECT_FALSE(SceneNameUtf8ToUnits(bytes).has_value());
    }
    EXPECT_EQ(SceneNameUtf8ToUnits("B\xc3\xa4\xf0\x9f\x8e\xb5"), u"B\u00e4\U0001F3B5");
}

}  // namespace
}  // namespace kavelo
