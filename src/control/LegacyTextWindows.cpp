// The legacy code pages through the system's code-page converter.
#include <windows.h>

#include <vector>

#include "control/LegacyText.h"

namespace kavelo {

namespace {
UINT CodePageNumber(LegacyCodePage page) {
    switch (page) {
        case LegacyCodePage::Gbk:
            return 936;
        case LegacyCodePage::Windows1251:
            return 1251;
        case LegacyCodePage::Windows1252:
        default:
            return 1252;
    }
}
}  // namespace

std::optional<std::u16string> DecodeLegacyText(const std::uint8_t* bytes, std::size_t size,
                                               LegacyCodePage page) {
    if (size == 0) return std::u16string();
    const auto* in = reinterpret_cast<const char*>(bytes);
    const int length = static_cast<int>(size);
    // A byte sequence the code page does not have is no text of it.
    const int units =
        MultiByteToWideChar(CodePageNumber(page), MB_ERR_INVALID_CHARS, in, length, nullptr, 0);
    if (units <= 0) return std::nullopt;
    std::vector<wchar_t> wide(static_cast<std::size_t>(units));
    MultiByteToWideChar(CodePageNumber(page), MB_ERR_INVALID_CHARS, in, length, wide.data(), units);
    return std::u16string(wide.begin(), wide.end());
}

}  // namespace kavelo
