/*
 * Implements the client side over a Unix stream socket. ConnectToApplication connects a socket to
 * the endpoint path and hands it to a SocketConnection, which owns the descriptor and closes it on
 * destruction. Ask writes the whole encoded request, then reads until the RemoteMessageReader no
 * longer needs more. Both halves share one deadline taken from timeoutMs, so the limit covers
 * sending and receiving together. Every wait is a poll on the time left, retried when a signal
 * interrupts it.
 */
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "RemoteClient.h"

namespace kavelo::cli {

namespace {

class SocketConnection : public RemoteConnection {
public:
    // Takes ownership of fd; the destructor is its one close.
    explicit SocketConnection(int fd) : mFd(fd) {}
    ~SocketConnection() override { close(mFd); }

    bool Ask(const RemoteRequest& request, RemoteReply& reply, std::string& error,
             int timeoutMs) override {
        using Clock = std::chrono::steady_clock;
        // One deadline for the whole exchange: with timeoutMs 120000, if sending takes 2000 ms,
        // the reads get at most 118000 ms.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        const auto left = [&] {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            // Clamped at 0 because a negative poll timeout would wait forever. At 0, poll returns
            // at once and the exchange ends as timed out.
            return ms > 0 ? static_cast<int>(ms) : 0;
        };
        const std::string text = EncodeRemoteRequest(request);
        std::size_t sent = 0;
        while (sent < text.size()) {
            pollfd p{mFd, POLLOUT, 0};
            const int ready = poll(&p, 1, left());
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                error = ready == 0 ? "the application did not take the request in time"
                                   : std::strerror(errno);
                return false;
            }
            // MSG_NOSIGNAL turns a peer that has gone away into an error return instead of a
            // SIGPIPE that would end the tool. A partial send just advances `sent` for the next
            // round.
            const ssize_t n = send(mFd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = std::string("the application closed the connection (") +
                        std::strerror(errno) + ")";
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        // The reader caps the reply at kRemoteMaxReplyBytes. The loop stops as soon as its state
        // is no longer NeedMore, whatever that state is.
        RemoteMessageReader reader(kRemoteMaxReplyBytes);
        char buf[16384];
        while (reader.CurrentState() == RemoteMessageReader::State::NeedMore) {
            pollfd p{mFd, POLLIN, 0};
            const int ready = poll(&p, 1, left());
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                error = "the application did not answer within " +
                        std::to_string(timeoutMs / 1000) + " s";
                return false;
            }
            if (ready < 0) {
                error = std::strerror(errno);
                return false;
            }
            const ssize_t n = recv(mFd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            // A recv of 0 is the peer's orderly shutdown; here it means no complete reply will
            // come.
            if (n <= 0) {
                error = "the application closed the connection before it answered";
                return false;
            }
            reader.Feed(buf, static_cast<std::size_t>(n));
        }
        return ReadApplicationReply(reader, reply, error);
    }

private:
    int mFd;
};

}  // namespace

RemoteConnect ConnectToApplication(const std::string& endpoint,
                                   std::unique_ptr<RemoteConnection>& connection,
                                   std::string& error) {
    sockaddr_un address{};
    // sun_path must hold the path plus its terminating NUL, so a path of exactly sizeof sun_path
    // bytes is already too long.
    if (endpoint.empty() || endpoint.size() >= sizeof address.sun_path) {
        // No place the application could listen at either.
        return RemoteConnect::NoApplication;
    }
    address.sun_family = AF_UNIX;
    // Copies size + 1 bytes so the terminating NUL comes along.
    std::memcpy(address.sun_path, endpoint.c_str(), endpoint.size() + 1);
    // SOCK_CLOEXEC keeps the descriptor out of any child process this tool starts.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("no socket: ") + std::strerror(errno);
        return RemoteConnect::Failed;
    }
    int r;
    do {
        r = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        // errno is saved first because close may overwrite it.
        const int e = errno;
        close(fd);
        // No socket, or one nobody listens on any more.
        if (e == ENOENT || e == ECONNREFUSED || e == ENOTDIR) return RemoteConnect::NoApplication;
        error = endpoint + ": " + std::strerror(e);
        return RemoteConnect::Failed;
    }
    connection = std::make_unique<SocketConnection>(fd);
    return RemoteConnect::Connected;
}

long ThisProcessId() { return static_cast<long>(getpid()); }

}  // namespace kavelo::cli
