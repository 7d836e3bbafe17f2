#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Number entry, Qt-free: the memory read/write tools (the service window and
// kavelo-cli) and the typed values of every other field.
namespace kavelo {

// "0x"/"0X" starts a hexadecimal number, another leading "0" an octal one,
// anything else is decimal. The value is that of the leading digits of the
// base (a "/" also ends them); none gives 0, as does empty text. A number
// beyond 32 bits is refused: the result is 0 and *overflow (when given) is set.
std::uint32_t ParseNumber(const std::string& text, bool* overflow = nullptr);

// How the unit of a field may be spelled after its number ("dB" and the
// language's own "дБ"); compared without regard to ASCII case.
using UnitSpellings = std::vector<std::string>;

// A number typed into any field of the windows, one rule for all of them: an
// optional sign, digits with at most one decimal mark ("." or ",": "2,5" is
// 2.5), blanks around it, and after it nothing but one spelling of the field's
// unit ("12dB", "12 dB"). Anything else is no number in that field's unit and
// gives empty, so the field keeps the value it had: letters or a thousands mark
// ("1k2" and "2,5k" in a gain), a second decimal mark ("1.000,5", "1.2.3").
std::optional<double> ReadTypedNumber(std::string_view text, const UnitSpellings& units = {});

// A typed number for a field of whole units (output levels, mixer levels):
// the nearest whole unit, halves away from zero ("-7,9" is -8, as a slider
// rounds), limited to +-1e9.
std::optional<int> ReadTypedWhole(std::string_view text, const UnitSpellings& units = {});

// A typed frequency in whole Hz (the nearest). A "K" or "k" after the number
// (blanks between them allowed) marks thousands and a single digit right after
// the mark counts hundreds: "2k" is 2000, "1K2" 1200, "3,5k" 3500, "1.2kHz"
// 1200. The unit may follow the number or the mark. Empty as above, and for a
// fraction followed by a hundreds digit ("1,5k2": two decimal marks).
std::optional<int> ReadTypedFrequency(std::string_view text, const UnitSpellings& units = {"Hz"});

}  // namespace kavelo
