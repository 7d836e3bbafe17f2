/*
 * Splits text into lines and words, reads numbers whatever the C locale, and reads files up to a
 * size cap. The splitters return views into the caller's text, which must outlive them.
 * ReadDecimal rewrites what it accepts into a spelling that std::from_chars parses, and from_chars
 * does not depend on the locale. ReadFileCapped and FileExceeds each open the file themselves; the
 * second serves to explain a refusal from the first.
 */
#include "control/TextLines.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "base/Platform.h"

namespace kavelo {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
    // Example: "a\r\nb\r\rc\n" gives "a", "b", "", "c"; a final line ending adds no empty line,
    // while an unterminated last line is kept.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string_view> SplitWords(std::string_view line, std::string_view separators) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        // Runs of separators count as one gap, and leading or trailing ones give no word: "  a\t b
        // " gives "a" and "b".
        const std::size_t begin = line.find_first_not_of(separators, i);
        if (begin == std::string_view::npos) break;
        std::size_t end = line.find_first_of(separators, begin);
        if (end == std::string_view::npos) end = line.size();
        words.push_back(line.substr(begin, end - begin));
        i = end;
    }
    return words;
}

std::optional<double> ReadDecimal(std::string_view text, std::string_view* rest) {
    std::string spelled;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        // A plus sign is dropped from the spelling because std::from_chars refuses a leading '+'.
        if (text[i] == '-') spelled += '-';
        ++i;
    }
    bool digits = false, separator = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            digits = true;
            spelled += c;
        } else if ((c == '.' || c == ',') && !separator) {
            separator = true;
            // The comma is rewritten as '.', the only separator from_chars accepts: "-3,5dB"
            // becomes "-3.5" with rest "dB".
            spelled += '.';
        } else {
            break;
        }
    }
    // "1,000.5" or "1.000,5": a thousands separator, which these files never
    // hold; refusing beats guessing.
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) return std::nullopt;
    if (!digits) return std::nullopt;
    // An exponent is taken only when digits follow it: in "5e-x" the value is 5 and "e-x" is left
    // in `rest`.
    if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (text[j] == '+' || text[j] == '-') exponent += text[j++];
        const std::size_t first = j;
        while (j < text.size() && IsDigit(text[j])) exponent += text[j++];
        if (j > first) {
            spelled += exponent;
            i = j;
        }
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(spelled.data(), spelled.data() + spelled.size(), value);
    // A value beyond double's range, such as "1e999", fails here and gives no number.
    if (ec != std::errc() || end != spelled.data() + spelled.size()) return std::nullopt;
    if (rest) *rest = text.substr(i);
    return value;
}

// Stops reading once the total passes `maxBytes`, so at most one buffer beyond the cap is read; a
// file that does not open counts as not exceeding.
bool FileExceeds(const std::string& path, std::size_t maxBytes) {
    std::FILE* f = OpenFile(path, "rb");
    if (f == nullptr) return false;
    // Counted by reading rather than asked for: a pipe or a special file has no size.
    std::vector<char> buf(65536);
    std::size_t total = 0;
    std::size_t n = 0;
    while (total <= maxBytes && (n = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
    std::fclose(f);
    return total > maxBytes;
}

bool ReadFileCapped(const std::string& path, std::size_t maxBytes, std::string& out) {
    std::FILE* f = OpenFile(path, "rb");
    if (f == nullptr) return false;
    // `out` is cleared only after the open succeeds; after a later failure it holds what was read
    // so far.
    out.clear();
    char buf[65536];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n > 0) {
            // A file of exactly `maxBytes` is accepted; one byte more fails.
            if (out.size() + n > maxBytes) {
                ok = false;
                break;
            }
            out.append(buf, n);
        }
        // A short read means end of file or an error, and ferror tells them apart; a file whose
        // size is a multiple of the buffer ends on the next read, which returns zero bytes.
        if (n < sizeof buf) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    return ok;
}

}  // namespace kavelo
