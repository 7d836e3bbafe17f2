#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Text written by software on a system with a legacy code page: the one of
// the language the user chose (GBK for Chinese, Windows-1251 for Russian,
// Windows-1252 otherwise). The conversion is the platform's well-kept one
// (iconv, or the Windows code-page converter); this is the seam in front of it.
namespace kavelo {

enum class LegacyCodePage { Windows1252, Windows1251, Gbk };

// The code page of an interface language name ("cn_zh", "ru", "en", ...).
LegacyCodePage LegacyCodePageOfLanguage(const std::string& language);

// `bytes` as UTF-16; empty when they are not text of that code page (or the
// platform offers no converter for it).
std::optional<std::u16string> DecodeLegacyText(const std::uint8_t* bytes, std::size_t size,
                                               LegacyCodePage page);

// Whether `bytes` are well-formed UTF-8 (no overlong form, surrogate or
// value beyond U+10FFFF).
bool IsValidUtf8(const std::uint8_t* bytes, std::size_t size);

}  // namespace kavelo
