/*
 * Defines the line-based text exchanged between the command-line tool and a running application,
 * and the local endpoint names where they meet. A message is the header line, one "key value" line
 * per field with backslash, CR and LF escaped, and a closing "end" line. The Encode functions
 * write it; SplitFields and the Decode functions read it back and check which keys may appear and
 * how often. RemoteMessageReader gathers stream bytes until the "end" line, and
 * ReadApplicationReply decodes what it gathered. RemoteEndpoint gives a per-user pipe name on
 * Windows and a socket path in a per-user folder elsewhere.
 */
#include "control/RemoteProtocol.h"

#include <cstdlib>

#include "base/BuildConstants.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kavelo {

namespace {

// Must be the first line exactly; a message with any other first line is rejected whole.
constexpr const char* kHeader = "kavelo-remote 1";

// Only backslash, LF and CR are replaced, which keeps a value on one line; spaces and all other
// bytes pass. For example, a, LF, b becomes a, backslash, n, b.
std::string Escape(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// The inverse of Escape. A trailing backslash, or a backslash before any character other than
// backslash, n or r, rejects the value, so every accepted value is one Escape could have produced.
bool Unescape(const std::string& value, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (++i == value.size()) return false;
        switch (value[i]) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return false;
        }
    }
    return true;
}

// The key is written as is, so keys must hold no space or line break; the value may hold spaces
// because the reader splits only at the first space.
void AddField(std::string& text, const char* key, const std::string& value) {
    text += key;
    text += ' ';
    text += Escape(value);
    text += '\n';
}

struct Field {
    std::string key;
    std::string value;
};

// The fields between the header and "end"; false with the reason otherwise.
bool SplitFields(const std::string& text, std::vector<Field>& fields, std::string& error) {
    fields.clear();
    std::size_t pos = 0;
    bool header = false;
    bool ended = false;
    // The header must come first and nothing may follow "end". The key is the text before the
    // first space, so "key " gives an empty value, while a line without a space or with an empty
    // key is an error.
    while (pos < text.size()) {
        const std::size_t eol = text.find('\n', pos);
        // The last line needs its line break too; empty text skips the loop and fails as having no
        // end.
        if (eol == std::string::npos) {
            error = "the message does not end with a line break";
            return false;
        }
        const std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (ended) {
            error = "text after the end of the message";
            return false;
        }
        if (!header) {
            if (line != kHeader) {
                error = "not a kavelo-remote 1 message";
                return false;
            }
            header = true;
            continue;
        }
        if (line == "end") {
            ended = true;
            continue;
        }
        const std::size_t space = line.find(' ');
        if (space == std::string::npos || space == 0) {
            error = "a line that is not a field";
            return false;
        }
        Field f;
        f.key = line.substr(0, space);
        if (!Unescape(line.substr(space + 1), f.value)) {
            error = "a bad escape in the field " + f.key;
            return false;
        }
        fields.push_back(std::move(f));
    }
    if (!ended) {
        error = "the message has no end";
        return false;
    }
    return true;
}

// A whole decimal number, sign allowed, within int.
bool WholeNumber(const std::string& text, int& out) {
    // Every character is checked to be a digit before strtoll, so strtoll never meets spaces or a
    // plus sign. The 11-character cap keeps its result far inside long long before the int range
    // check.
    if (text.empty() || text.size() > 11) return false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (std::size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return false;
    }
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value < -2147483647LL || value > 2147483647LL) return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

// Fields are written in a fixed order with one arg line per word, so word boundaries survive even
// when a word contains spaces; {"scene","save","1"} gives three arg lines.
std::string EncodeRemoteRequest(const RemoteRequest& request) {
    std::string text = std::string(kHeader) + "\n";
    AddField(text, "amplifier", request.demo ? "demo" : "usb");
    AddField(text, "folder", request.folder);
    for (const std::string& a : request.args) AddField(text, "arg", a);
    text += "end\n";
    return text;
}

// The exit field is always written; out and err only when they are not empty.
std::string EncodeRemoteReply(const RemoteReply& reply) {
    std::string text = std::string(kHeader) + "\n";
    AddField(text, "exit", std::to_string(reply.exitCode));
    if (!reply.out.empty()) AddField(text, "out", reply.out);
    if (!reply.err.empty()) AddField(text, "err", reply.err);
    text += "end\n";
    return text;
}

// Error is sticky: Feed returns it unchanged for every later call.
RemoteMessageReader::State RemoteMessageReader::Fail(const std::string& why) {
    mState = State::Error;
    mError = why;
    return mState;
}

RemoteMessageReader::State RemoteMessageReader::Feed(const char* data, std::size_t size) {
    // After Complete, any further non-empty data is an error; empty feeds are not.
    if (mState != State::NeedMore) {
        if (mState == State::Complete && size > 0) return Fail("text after the end of the message");
        return mState;
    }
    // Written as room left rather than a sum so the addition cannot overflow; this relies on mText
    // never exceeding mMaxBytes, which this check itself maintains.
    if (size > mMaxBytes - mText.size()) {
        return Fail("the message is larger than " + std::to_string(mMaxBytes) + " bytes");
    }
    mText.append(data, size);
    // Only whole lines are looked at; the message ends at the line "end".
    while (mState == State::NeedMore) {
        // mLineStart marks the first unscanned line, so bytes kept from earlier feeds are not
        // searched again. The header and fields are only checked later by the decoders.
        const std::size_t eol = mText.find('\n', mLineStart);
        if (eol == std::string::npos) break;
        // Only a whole line equal to "end" finishes the message; escaped values never contain a
        // line break, so a field cannot end it early.
        const bool end = mText.compare(mLineStart, eol - mLineStart, "end") == 0;
        mLineStart = eol + 1;
        if (end) {
            // "end" must be the final bytes received; anything already buffered after it fails the
            // message.
            if (mLineStart != mText.size()) return Fail("text after the end of the message");
            mState = State::Complete;
        }
    }
    return mState;
}

// Amplifier and folder must each appear exactly once, arg lines are capped at kRemoteMaxArguments,
// and any other key is rejected. At least one arg, the command, is required; an empty folder value
// passes.
bool DecodeRemoteRequest(const std::string& text, RemoteRequest& request, std::string& error) {
    request = RemoteRequest{};
    std::vector<Field> fields;
    if (!SplitFields(text, fields, error)) return false;
    bool amplifier = false;
    bool folder = false;
    for (const Field& f : fields) {
        if (f.key == "amplifier") {
            if (amplifier || (f.value != "demo" && f.value != "usb")) {
                error = "the amplifier is demo or usb, given once";
                return false;
            }
            amplifier = true;
            request.demo = f.value == "demo";
        } else if (f.key == "folder") {
            if (folder) {
                error = "the folder is given twice";
                return false;
            }
            folder = true;
            request.folder = f.value;
        } else if (f.key == "arg") {
            if (request.args.size() == kRemoteMaxArguments) {
                error = "more than " + std::to_string(kRemoteMaxArguments) + " arguments";
                return false;
            }
            request.args.push_back(f.value);
        } else {
            error = "an unknown field " + f.key;
            return false;
        }
    }
    if (!amplifier || !folder || request.args.empty()) {
        error = "the request lacks the amplifier, the folder or the command";
        return false;
    }
    return true;
}

// Only the Error state is checked here; a reader still in NeedMore hands over partial text, which
// DecodeRemoteReply then rejects as lacking an end or a final line break.
bool ReadApplicationReply(const RemoteMessageReader& reader, RemoteReply& reply,
                          std::string& error) {
    if (reader.CurrentState() == RemoteMessageReader::State::Error) {
        error = "the application's answer is not readable: " + reader.Error();
        return false;
    }
    if (!DecodeRemoteReply(reader.Text(), reply, error)) {
        error = "the application's answer is not readable: " + error;
        return false;
    }
    return true;
}

bool DecodeRemoteReply(const std::string& text, RemoteReply& reply, std::string& error) {
    reply = RemoteReply{};
    std::vector<Field> fields;
    if (!SplitFields(text, fields, error)) return false;
    bool exitSeen = false;
    for (const Field& f : fields) {
        if (f.key == "exit") {
            // The exit code must appear once, as a decimal number from 0 to 255.
            if (exitSeen || !WholeNumber(f.value, reply.exitCode) || reply.exitCode < 0 ||
                reply.exitCode > 255) {
                error = "the exit code is a number 0 ... 255, given once";
                return false;
            }
            exitSeen = true;
        } else if (f.key == "out") {
            // Repeated out or err lines are joined with no separator between them.
            reply.out += f.value;
        } else if (f.key == "err") {
            reply.err += f.value;
        } else {
            error = "an unknown field " + f.key;
            return false;
        }
    }
    if (!exitSeen) {
        error = "the reply has no exit code";
        return false;
    }
    return true;
}

std::string RemoteEndpointFolder() {
#ifdef _WIN32
    // On Windows the endpoint is a named pipe, so there is no folder.
    return std::string();
#else
    // The runtime folder is the user's own (mode 0700); without one, a folder
    // of this user's in /tmp that the application creates private.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute runtime folder is used; a missing or relative value falls back to the /tmp
    // folder, e.g. /tmp/kavelo-1000 for user id 1000.
    if (runtime && runtime[0] == '/') return runtime;
    return "/tmp/kavelo-" + std::to_string(static_cast<unsigned long>(getuid()));
#endif
}

std::string RemoteEndpoint(bool demo) {
    // MODEL_NAME and the demo or usb suffix keep the demo and the USB instances, and different
    // models, on separate endpoints.
    const std::string name = std::string("kavelo-") + MODEL_NAME + (demo ? "-demo" : "-usb");
#ifdef _WIN32
    // Pipes are machine-wide: the user's name keeps two users apart.
    const char* user = std::getenv("USERNAME");
    // A missing or empty USERNAME falls back to "user".
    return "\\\\.\\pipe\\" + name + "-" + (user && *user ? user : "user");
#else
    return RemoteEndpointFolder() + "/" + name + ".socket";
#endif
}

}  // namespace kavelo
