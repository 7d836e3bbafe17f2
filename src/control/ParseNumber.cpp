/*
 * Turns typed text into numbers. ParseNumber reads an unsigned 32-bit value in hex, octal or
 * decimal for the memory tools, and the ReadTyped* functions read a decimal with an optional unit.
 * The typed readers share one path: LeadingNumber reads the number with ReadDecimal,
 * OnlyUnitFollows accepts only blanks or one unit spelling after it, and NearestWhole rounds for
 * the whole-unit and frequency readers.
 */
#include "control/ParseNumber.h"

#include <algorithm>
#include <cmath>

#include "control/TextLines.h"

namespace kavelo {

namespace {

// Gives -1 when c is not a digit or is a digit too large for the base: with base 8, '9' gives 9,
// which is not below 8, so -1.
int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

std::string_view SkipBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // Text that is empty or all blanks gives an empty view.
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The nearest whole unit of a typed value, halves away from zero. The nudge
// keeps a decimal that binary floating point holds a hair off its value
// ("1,0005k" is 1000.4999...) on the side it was typed.
int NearestWhole(double value) {
    const double nudged = value + (value >= 0 ? 1e-6 : -1e-6);
    // Clamping to +-1e9 before rounding keeps the result inside int, so the cast cannot overflow
    // on huge input.
    return static_cast<int>(std::round(std::clamp(nudged, -1e9, 1e9)));
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameSpelling(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    text = SkipBlanks(text);
    const std::size_t last = text.find_last_not_of(" \t");
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// What follows a number: nothing, or one spelling of the field's unit.
bool OnlyUnitFollows(std::string_view rest, const UnitSpellings& units) {
    rest = TrimBlanks(rest);
    if (rest.empty()) return true;
    for (const std::string& unit : units)
        if (!unit.empty() && SameSpelling(rest, unit)) return true;
    return false;
}

// The number at the start of `text` (blanks skipped) and what follows it.
std::optional<double> LeadingNumber(std::string_view text, std::string_view* rest) {
    const std::optional<double> v = ReadDecimal(SkipBlanks(text), rest);
    // An infinite or NaN reading counts as no number.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace

std::uint32_t ParseNumber(const std::string& text, bool* overflow) {
    if (overflow) *overflow = false;
    int base = 10;
    std::size_t pos = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        pos = 2;
    } else if (!text.empty() && text[0] == '0') {
        base = 8;
        pos = 1;
    }
    std::uint64_t value = 0;
    // Reading stops at the first '/' or the first character that is not a digit of the base, and
    // whatever follows is ignored.
    for (; pos < text.size() && text[pos] != '/'; ++pos) {
        const int digit = DigitValue(text[pos], base);
        if (digit < 0) break;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // The check runs after every digit in 64 bits, so a value past 0xFFFFFFFF is caught before
        // the accumulator itself can wrap.
        if (value > 0xFFFFFFFFull) {
            if (overflow) *overflow = true;
            return 0;
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<double> ReadTypedNumber(std::string_view text, const UnitSpellings& units) {
    std::string_view rest;
    const std::optional<double> v = LeadingNumber(text, &rest);
    if (!v || !OnlyUnitFollows(rest, units)) return std::nullopt;
    return v;
}

std::optional<int> ReadTypedWhole(std::string_view text, const UnitSpellings& units) {
    const std::optional<double> v = ReadTypedNumber(text, units);
    if (!v) return std::nullopt;
    return NearestWhole(*v);
}

std::optional<int> ReadTypedFrequency(std::string_view text, const UnitSpellings& units) {
    const std::string_view number = SkipBlanks(text);
    std::string_view rest;
    const std::optional<double> v = LeadingNumber(number, &rest);
    if (!v) return std::nullopt;
    const std::string_view mark = SkipBlanks(rest);
    // Without a k mark, the text is read the same way ReadTypedWhole reads it.
    if (mark.empty() || (mark[0] != 'K' && mark[0] != 'k')) {
        if (!OnlyUnitFollows(rest, units)) return std::nullopt;
        return NearestWhole(*v);
    }
    // Only the single character after the mark counts as hundreds: "1K2" gives v = 1 and hundreds
    // 2, so 1 x 1000 + 200 = 1200; "-1k5" subtracts the hundreds and gives -1500.
    const bool digit = mark.size() > 1 && mark[1] >= '0' && mark[1] <= '9';
    const int hundreds = digit ? mark[1] - '0' : 0;
    // This is the number as typed, searched for a decimal mark: "1,5k2" spells "1,5" and is
    // refused.
    const std::string_view spelled = number.substr(0, number.size() - rest.size());
    if (digit && spelled.find_first_of(".,") != std::string_view::npos) return std::nullopt;
    if (!OnlyUnitFollows(mark.substr(digit ? 2 : 1), units)) return std::nullopt;
    // Clamping v to +-1e6 keeps the product finite before NearestWhole clamps it again.
    return NearestWhole(std::clamp(*v, -1e6, 1e6) * 1000.0 +
                        (*v < 0 ? -hundreds : hundreds) * 100.0);
}

}  // namespace kavelo
