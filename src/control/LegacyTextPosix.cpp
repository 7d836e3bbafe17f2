// The legacy code pages through the C library's iconv.
#include <iconv.h>

#include <cerrno>
#include <vector>

#include "base/Log.h"
#include "control/LegacyText.h"

namespace kavelo {

namespace {
// The names passed to iconv_open; any value other than the three listed falls to CP1252, as
// Windows-1252 does.
const char* IconvName(LegacyCodePage page) {
    switch (page) {
        case LegacyCodePage::Gbk:
            return "GBK";
        case LegacyCodePage::Windows1251:
            return "CP1251";
        case LegacyCodePage::Windows1252:
        default:
            return "CP1252";
    }
}
}  // namespace

std::optional<std::u16string> DecodeLegacyText(const std::uint8_t* bytes, std::size_t size,
                                               LegacyCodePage page) {
    // Asking for little-endian UTF-16 fixes the byte order that the loop below assembles, low byte
    // first.
    iconv_t converter = iconv_open("UTF-16LE", IconvName(page));
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        LogPrintA("no converter from %s\n", IconvName(page));
        return std::nullopt;
    }
    std::vector<char> in(bytes, bytes + size);
    // Four bytes per input byte, plus four, leaves room beyond one UTF-16 unit for every input
    // byte.
    std::vector<char> out(size * 4 + 4);
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    // Closed before the result is checked, so every return after this point leaves the converter
    // closed.
    iconv_close(converter);
    // A byte sequence the code page does not have is no text of it.
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    const std::size_t produced = out.size() - outLeft;
    std::u16string text;
    // Pairs bytes into units; i + 1 < produced drops a lone trailing byte.
    for (std::size_t i = 0; i + 1 < produced; i += 2)
        text.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(out[i]) |
                                             (static_cast<std::uint8_t>(out[i + 1]) << 8)));
    return text;
}

}  // namespace kavelo
