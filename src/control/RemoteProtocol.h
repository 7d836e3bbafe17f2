#pragma once

#include <cstddef>
#include <string>
#include <vector>

// How kavelo-cli talks to a running application: one request, one reply, each
// a few text lines over a local socket (a named pipe on Windows). The
// application owns the amplifier while it runs; the command-line tool hands it
// its command instead of opening the amplifier a second time.
//
// A message is lines ending in "\n": the header "kavelo-remote 1", fields
// "<key> <value>" (in a value a backslash is "\\", a line break "\n", a
// carriage return "\r") and the line "end". Unknown keys are refused, so that
// a mismatched program says so instead of doing half of what was asked.
namespace kavelo {

// Largest request the application reads: a command line with a few paths.
inline constexpr std::size_t kRemoteMaxRequestBytes = 64 * 1024;
inline constexpr std::size_t kRemoteMaxArguments = 64;
// Largest reply the tool reads: a profile printed on standard output.
inline constexpr std::size_t kRemoteMaxReplyBytes = 8 * 1024 * 1024;

struct RemoteRequest {
    bool demo = false;              // the virtual amplifier, else the one on USB
    std::string folder;             // the tool's working folder: relative paths start there
    std::vector<std::string> args;  // the command and its words
};

struct RemoteReply {
    int exitCode = 0;
    std::string out;  // what the tool prints on standard output
    std::string err;  // and on standard error
};

std::string EncodeRemoteRequest(const RemoteRequest& request);
std::string EncodeRemoteReply(const RemoteReply& reply);

// Gathers a message as its bytes arrive and tells when it is whole. A message
// over `maxBytes`, a line that is not a field, or a second message behind the
// first is an error; once in error the reader stays there.
class RemoteMessageReader {
public:
    enum class State { NeedMore, Complete, Error };
    explicit RemoteMessageReader(std::size_t maxBytes) : mMaxBytes(maxBytes) {}
    State Feed(const char* data, std::size_t size);
    State CurrentState() const { return mState; }
    const std::string& Error() const { return mError; }
    // The message's text once Complete.
    const std::string& Text() const { return mText; }

private:
    State Fail(const std::string& why);
    std::size_t mMaxBytes;
    std::string mText;
    std::size_t mLineStart = 0;
    State mState = State::NeedMore;
    std::string mError;
};

// A whole message's fields. False, with the reason, for anything else.
bool DecodeRemoteRequest(const std::string& text, RemoteRequest& request, std::string& error);
bool DecodeRemoteReply(const std::string& text, RemoteReply& reply, std::string& error);
// The reply a reader that stopped needing more holds; false, with the reason
// worded for the user, when it cannot be read.
bool ReadApplicationReply(const RemoteMessageReader& reader, RemoteReply& reply,
                          std::string& error);

// Where the application listens for this user: a socket path in the runtime
// folder ($XDG_RUNTIME_DIR, else a private folder in /tmp) on Unix, a named
// pipe on Windows. The demo amplifier and the USB one have different names, so
// a tool started with --demo never drives an application on USB, nor the
// reverse. Empty when no such place can be named.
std::string RemoteEndpoint(bool demo);
// The folder RemoteEndpoint lives in (empty on Windows, where pipes have none).
std::string RemoteEndpointFolder();

}  // namespace kavelo
