/*
 * Picks the legacy code page for an interface language from the language name's prefix, and checks
 * bytes for well-formed UTF-8. The decoding itself, DecodeLegacyText, sits in a platform file.
 */
#include "control/LegacyText.h"

namespace kavelo {

LegacyCodePage LegacyCodePageOfLanguage(const std::string& language) {
    // rfind at position 0 is a prefix test: "cn_zh" and "zh..." give GBK, and anything that is
    // neither GBK nor Russian, empty included, gives Windows-1252.
    if (language.rfind("cn", 0) == 0 || language.rfind("zh", 0) == 0) return LegacyCodePage::Gbk;
    if (language.rfind("ru", 0) == 0) return LegacyCodePage::Windows1251;
    return LegacyCodePage::Windows1252;
}

bool IsValidUtf8(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size;) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        if (b >= 0xC2 && b < 0xE0) {
            extra = 1;
        } else if (b >= 0xE0 && b < 0xF0) {
            extra = 2;
        } else if (b >= 0xF0 && b < 0xF5) {
            extra = 3;
        } else {
            return false;  // a continuation byte first, or a lead no text uses
        }
        if (i + extra >= size) return false;
        // 0x3F >> extra keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for the two-, three- and
        // four-byte forms.
        char32_t cp = b & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            const std::uint8_t c = bytes[i + k];
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // E0 80 80 decodes to 0, which is below 0x800, so this overlong form is refused.
        const char32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (cp < minimum || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace kavelo
