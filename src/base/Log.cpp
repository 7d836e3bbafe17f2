/*
 * Keeps one process-wide log. LogPrintA and LogPrintW format a message, cut it to kLogMessageMax
 * and pass it to WriteMessage. Under a single mutex, WriteMessage writes an optional time prefix
 * and process tag, then the text, to the console stream and the log file. Nothing is written until
 * StartLogIfMarked or StartAppendedLogIfMarked opens a file, and each does so only when the
 * save-log marker exists and writes the build header first. The file pointer is atomic, so a print
 * call can return early without taking the lock. LogShutdown closes the file.
 */
#include "base/Log.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <mutex>
#include <vector>

#include "base/BuildConstants.h"
#include "base/Markers.h"
#include "base/Platform.h"

namespace kavelo {

std::atomic<bool> LogTimestampEnabled{true};

namespace {

// The file is flushed only every 11 messages so heavy packet logging stays
// cheap; a crash may lose the last ten messages.
constexpr int kFlushEvery = 10;

std::mutex gLogMutex;
std::atomic<std::FILE*> gLogFile{nullptr};
// A null console makes messages go to the file only.
std::atomic<std::FILE*> gLogConsole{stdout};
int gFlushCount = 0;
// Set for an appended log: each message carries it and is flushed at once.
std::string gProcessTag;

std::string TimePrefix() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // Milliseconds of the current second: a time of 14:05:09 plus 7 ms gives "[14:05:09.007] ".
    const int ms =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    const std::tm local = LocalTime(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d.%03d] ", local.tm_hour, local.tm_min,
                  local.tm_sec, ms);
    return buf;
}

// Writes one message under the log lock. The caller has formatted it already.
int WriteMessage(const std::string& text) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    std::FILE* file = gLogFile.load();
    // A closed log writes nothing at all, not even to the console, and reports 0.
    if (!file) return 0;
    std::FILE* console = gLogConsole.load();
    const auto write = [&](const std::string& part) {
        if (console) std::fwrite(part.data(), 1, part.size(), console);
        std::fwrite(part.data(), 1, part.size(), file);
    };
    // The process tag travels with the time prefix, so turning timestamps off also drops the tag.
    if (LogTimestampEnabled.load()) write(TimePrefix() + gProcessTag);
    write(text);
    // An appended log is flushed after every message, and then the console is never flushed here.
    if (!gProcessTag.empty()) {
        std::fflush(file);
    } else if (gFlushCount > kFlushEvery) {
        std::fflush(file);
        if (console) std::fflush(console);
        gFlushCount = 0;
    }
    ++gFlushCount;
    return 1;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // Example: U+00E9 gives 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string WideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = static_cast<char32_t>(text[i]);
        // Only where wchar_t is 16 bits are surrogate pairs joined; 32-bit wchar_t values go
        // straight through.
        if constexpr (sizeof(wchar_t) == 2) {
            if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) {
                const char32_t lo = static_cast<char32_t>(text[i + 1]);
                if (lo >= 0xDC00 && lo < 0xE000) {
                    // Example: 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D<<10) + 0x200 =
                    // 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    ++i;
                }
            }
        }
        // Unpaired surrogates and values past U+10FFFF become U+FFFD, so the output is always
        // valid UTF-8.
        if ((cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) cp = 0xFFFD;
        AppendUtf8(out, cp);
    }
    return out;
}

int LogPrintA(const char* format, ...) {
    if (!gLogFile.load() || !format) return 0;
    char buf[kLogMessageMax + 1];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n < 0) return 0;
    // vsnprintf returns the full length even when it truncates, so the count is capped to what the
    // buffer holds.
    const int kept = n > kLogMessageMax ? kLogMessageMax : n;
    return WriteMessage(std::string(buf, static_cast<size_t>(kept))) ? kept : 0;
}

int LogPrintW(const wchar_t* format, ...) {
    if (!gLogFile.load() || !format) return 0;
    // vswprintf reports truncation as failure, so grow the buffer until the
    // whole message fits (within reason) and cut it afterwards.
    std::vector<wchar_t> buf(kLogMessageMax + 1);
    int n = -1;
    while (true) {
        va_list args;
        va_start(args, format);
        n = std::vswprintf(buf.data(), buf.size(), format, args);
        va_end(args);
        // Growth stops once the buffer reaches 1<<20 wide characters; a message that still fails
        // is dropped and 0 is returned.
        if (n >= 0 || buf.size() >= (1u << 20)) break;
        buf.resize(buf.size() * 4);
    }
    if (n < 0) return 0;
    const int kept = n > kLogMessageMax ? kLogMessageMax : n;
    const std::string text = WideToUtf8(std::wstring(buf.data(), static_cast<size_t>(kept)));
    return WriteMessage(text) ? kept : 0;
}

namespace {

bool OpenLog(const std::string& path, bool append) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    gFlushCount = 0;
    std::FILE* file = OpenFile(path, append ? "ab" : "wb");
    if (!file) return false;
    // The new file is installed before the old one is closed; a failed open leaves any current log
    // in place.
    if (std::FILE* old = gLogFile.exchange(file)) std::fclose(old);
    return true;
}

void WriteHeader() {
    LogPrintA("MODEL_NAME: %s\n", MODEL_NAME);
    LogPrintA("MODEL_ID: %d\n", MODEL_ID);
    LogPrintA("VERSION: %s\n", VERSION);
    LogPrintA("INNER_FW: %d, %d\n", INNER_FW.major, INNER_FW.minor);
}

}  // namespace

bool InitConsoleWindow(const std::string& logPath) { return OpenLog(logPath, false); }

bool StartLogIfMarked() {
    if (!MarkerFileExists(MARKER_SAVELOG)) return false;
    if (!InitConsoleWindow(JoinPath(CurrentFolder(), "save.log"))) return false;
    WriteHeader();
    return true;
}

bool StartAppendedLogIfMarked(const std::string& fileName, const std::string& tag) {
    if (!MarkerFileExists(MARKER_SAVELOG)) return false;
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        // The tag is set before the file opens, so the header lines already carry it.
        gProcessTag = tag.empty() ? std::string() : "[" + tag + "] ";
    }
    if (!OpenLog(JoinPath(CurrentFolder(), fileName), true)) return false;
    WriteHeader();
    return true;
}

bool LogEnabled() { return gLogFile.load() != nullptr; }

void SetLogConsole(std::FILE* stream) { gLogConsole = stream; }

void LogShutdown() {
    std::lock_guard<std::mutex> lock(gLogMutex);
    // Exchanging with null makes later print calls return 0 at once.
    if (std::FILE* file = gLogFile.exchange(nullptr)) std::fclose(file);
    if (std::FILE* console = gLogConsole.load()) std::fflush(console);
}

}  // namespace kavelo
