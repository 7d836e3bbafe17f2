/*
 * Table tests of the three number readers the windows rely on. ParseNumber reads the leading
 * digits of a C-style decimal, octal or 0x hex literal into 32 bits and flags overflow.
 * ReadTypedNumber and ReadTypedWhole read a field's typed value with an optional unit and either
 * decimal mark. ReadTypedFrequency also accepts a k thousands mark. Each row carries a name that
 * PrintTo and the naming lambda use, so a failure reports its row by name.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "control/ParseNumber.h"

namespace kavelo {
namespace {

struct NumberCase {
    const char* name;
    const char* text;
    std::uint32_t value;
    bool overflow;
};
// Lets a failure print the row by its name instead of its bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class ParseNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberTest, ReadsTheLeadingDigitsOfItsBase) {
    const NumberCase& c = GetParam();
    // Starts the flag at the opposite of the expectation, so a reader that never writes it fails.
    bool overflow = !c.overflow;
    EXPECT_EQ(ParseNumber(c.text, &overflow), c.value);
    EXPECT_EQ(overflow, c.overflow);
}

// Reading stops at the first character outside the base: '8' ends an octal number, and '/' or a
// letter ends a decimal one. A minus sign is not read, and a value past 32 bits gives 0 with the
// flag set.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseNumberTest,
    ::testing::Values(
        NumberCase{"Empty", "", 0, false}, NumberCase{"DecimalStopsAtLetter", "1f", 1, false},
        NumberCase{"Hex", "0x1F", 31, false}, NumberCase{"HexUpperPrefix", "0XfF", 255, false},
        NumberCase{"Octal", "017", 15, false}, NumberCase{"OctalStopsAtEight", "018", 1, false},
        NumberCase{"HexPrefixAlone", "0x", 0, false},
        NumberCase{"HexAllOnes", "0xffffffff", 0xFFFFFFFFu, false},
        NumberCase{"DecimalMax", "4294967295", 0xFFFFFFFFu, false},
        NumberCase{"SlashFirst", "/12", 0, false}, NumberCase{"SlashEnds", "12/3", 12, false},
        NumberCase{"NoDigits", "abc", 0, false}, NumberCase{"Negative", "-5", 0, false},
        NumberCase{"HexBeyond32Bits", "0x100000000", 0, true},
        NumberCase{"DecimalBeyond32Bits", "4294967296", 0, true}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return info.param.name; });

// Typed values of the windows' fields: one rule for every field. A row without
// a value is text that is no number in the field's unit (the field keeps its
// value). The field here spells its unit "dB", "cm", "in" or "дБ".
struct TypedCase {
    const char* name;
    const char* text;
    std::optional<double> number;  // ReadTypedNumber
    std::optional<int> whole;      // ReadTypedWhole
};
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

const UnitSpellings kUnits = {"dB", "cm", "in", "дБ"};

class TypedNumber : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedNumber, ReadsANumberInTheFieldsUnitWithEitherDecimalMark) {
    const TypedCase& c = GetParam();
    const std::optional<double> number = ReadTypedNumber(c.text, kUnits);
    // Presence is asserted first; the printed value shows what was read when a rejection was
    // expected.
    ASSERT_EQ(number.has_value(), c.number.has_value()) << (number ? *number : 0.0);
    if (c.number) {
        EXPECT_DOUBLE_EQ(*number, *c.number);
    }
    // The whole-number reader must accept and reject exactly the same texts.
    EXPECT_EQ(ReadTypedWhole(c.text, kUnits), c.whole);
}

// Shorthand so the rejected rows fit on one line.
constexpr std::nullopt_t kNone = std::nullopt;

// ReadTypedWhole rounds halves away from zero: 12.5 gives 13, -3,5 gives -4, and -0,4 gives 0. A
// huge number is limited to 1000000000 as a whole but kept as a double. One unit may follow, in
// any case, with or without a blank; anything else after the number refuses it.
INSTANTIATE_TEST_SUITE_P(
    Table, TypedNumber,
    ::testing::Values(
        TypedCase{"Whole", "12", 12.0, 12}, TypedCase{"UnitAfter", "12dB", 12.0, 12},
        TypedCase{"UnitAfterBlank", "12 dB", 12.0, 12},
        TypedCase{"UnitInAnyCase", "12 DB", 12.0, 12}, TypedCase{"LocalUnit", "-3 дБ", -3.0, -3},
        TypedCase{"PointAndUnit", "12.5 cm", 12.5, 13}, TypedCase{"CommaDecibels", "2,5", 2.5, 3},
        TypedCase{"NegativeComma", "-3,5", -3.5, -4},
        TypedCase{"RoundsAsASliderDoes", "-7,9", -7.9, -8},
        TypedCase{"RoundsDown", "-7,4", -7.4, -7}, TypedCase{"CommaInches", "2,54 in", 2.54, 3},
        TypedCase{"PlusSign", "+4", 4.0, 4}, TypedCase{"LeadingBlanks", "  7", 7.0, 7},
        TypedCase{"TrailingBlanks", "7  ", 7.0, 7}, TypedCase{"FractionOnly", ",5", 0.5, 1},
        TypedCase{"MarkLast", "20,", 20.0, 20}, TypedCase{"NegativeBelowHalf", "-0,4", -0.4, 0},
        TypedCase{"HugeIsLimitedWhenWhole", "99999999999", 99999999999.0, 1000000000},
        TypedCase{"Empty", "", kNone, kNone}, TypedCase{"Blanks", "   ", kNone, kNone},
        TypedCase{"Letters", "abc", kNone, kNone}, TypedCase{"SignAlone", "-", kNone, kNone},
        TypedCase{"MarkAlone", ",", kNone, kNone}, TypedCase{"UnitAlone", "dB", kNone, kNone},
        TypedCase{"ThousandsMarkInAGain", "1k2", kNone, kNone},
        TypedCase{"ThousandsAfterComma", "2,5k", kNone, kNone},
        TypedCase{"TrailingLetter", "12x", kNone, kNone},
        TypedCase{"TextAfterUnit", "12 dB x", kNone, kNone},
        TypedCase{"UnitTwice", "12dBdB", kNone, kNone},
        TypedCase{"AnotherFieldsUnit", "12 Hz", kNone, kNone},
        TypedCase{"SecondNumber", "1 2", kNone, kNone},
        TypedCase{"PointThenComma", "1.000,5", kNone, kNone},
        TypedCase{"CommaThenPoint", "1,000.5", kNone, kNone},
        TypedCase{"TwoPoints", "1.2.3", kNone, kNone}, TypedCase{"NotANumber", "nan", kNone, kNone},
        TypedCase{"Infinity", "inf", kNone, kNone},
        TypedCase{"BeyondDouble", "1e400", kNone, kNone}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return info.param.name; });

TEST(TypedNumberUnits, AFieldWithoutAUnitTakesOnlyTheNumber) {
    // With no units given, only the number is read, and any unit text after it refuses the value.
    EXPECT_EQ(ReadTypedNumber("2,5"), 2.5);
    EXPECT_EQ(ReadTypedNumber("2,5 dB"), kNone);
    EXPECT_EQ(ReadTypedWhole("42"), 42);
    EXPECT_EQ(ReadTypedWhole("7x"), kNone);
}

struct FrequencyCase {
    const char* name;
    const char* text;
    std::optional<int> hz;
};
void PrintTo(const FrequencyCase& c, std::ostream* os) { *os << c.name; }

class TypedFrequency : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(TypedFrequency, ReadsWholeHertzWithTheThousandsMark) {
    // The field spells hertz as Hz or Гц.
    EXPECT_EQ(ReadTypedFrequency(GetParam().text, {"Hz", "Гц"}), GetParam().hz);
}

// A k or K multiplies by a thousand, and one digit after it counts hundreds (1K2 is 1200); two
// digits are refused. A fraction before the mark scales with it (1,001k is 1001). A plain fraction
// rounds half up: 150,5 is 151.
INSTANTIATE_TEST_SUITE_P(
    Table, TypedFrequency,
    ::testing::Values(
        FrequencyCase{"Plain", "440", 440}, FrequencyCase{"WithUnit", "20000Hz", 20000},
        FrequencyCase{"WithLocalUnit", "20000 Гц", 20000},
        FrequencyCase{"UnitInAnyCase", "100 HZ", 100},
        FrequencyCase{"MarkAndHundreds", "1K2", 1200}, FrequencyCase{"LowerMark", "12k", 12000},
        FrequencyCase{"HalfThousand", "2K5", 2500},
        FrequencyCase{"MarkAfterBlank", "12 kHz", 12000},
        FrequencyCase{"HundredsThenUnit", "1k2Hz", 1200},
        FrequencyCase{"PointBeforeMark", "1.2K", 1200},
        FrequencyCase{"CommaBeforeMark", "3,5k", 3500},
        FrequencyCase{"ThousandthsStayWhole", "1,001k", 1001},
        FrequencyCase{"FractionRoundsUp", "150,5", 151},
        FrequencyCase{"FractionRoundsDown", "150,4", 150},
        FrequencyCase{"TwoHundredsDigits", "1K25", kNone}, FrequencyCase{"MarkTwice", "2kk", kNone},
        FrequencyCase{"TrailingLetter", "440x", kNone},
        FrequencyCase{"AnotherFieldsUnit", "440dB", kNone},
        FrequencyCase{"FractionAndHundreds", "1,5k2", kNone},
        FrequencyCase{"BothMarks", "1.000,5", kNone}, FrequencyCase{"Empty", "", kNone},
        FrequencyCase{"MarkAlone", "K", kNone}, FrequencyCase{"Letters", "abc", kNone}),
    [](const ::testing::TestParamInfo<FrequencyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kavelo
