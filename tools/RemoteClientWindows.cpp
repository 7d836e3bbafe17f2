/*
 * Implements the same client contract over a named pipe. ConnectToApplication opens the pipe for
 * overlapped I/O, waiting for a free instance while the pipe is busy, and hands the handle to a
 * PipeConnection, which closes it on destruction. Transfer runs one overlapped read or write with
 * its own event, bounded by the milliseconds it is given. Ask loops Transfer to send the request
 * and then to gather the reply, with both halves sharing one deadline as on the POSIX side.
 * Failures report only numeric system error codes.
 */
#include <windows.h>

#include <chrono>

#include "RemoteClient.h"
#include "base/Platform.h"

namespace kavelo::cli {

namespace {

// Gives the numeric code only, with no message text.
std::string SystemError(DWORD code) {
    return "system error " + std::to_string(static_cast<unsigned long>(code));
}

// One overlapped transfer on the pipe, bounded by `ms`.
bool Transfer(HANDLE pipe, bool write, char* data, DWORD size, DWORD& done, int ms,
              std::string& error) {
    // A fresh manual-reset event for each transfer, created unsignalled. Every return path closes
    // it.
    OVERLAPPED o{};
    o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!o.hEvent) {
        error = SystemError(GetLastError());
        return false;
    }
    // No byte count is passed because the handle is overlapped. The count comes from
    // GetOverlappedResult instead.
    const BOOL started =
        write ? WriteFile(pipe, data, size, nullptr, &o) : ReadFile(pipe, data, size, nullptr, &o);
    // ERROR_IO_PENDING means the operation started asynchronously. A transfer that completes at
    // once also signals the event, so both cases go on to the wait.
    if (!started && GetLastError() != ERROR_IO_PENDING) {
        error = "the application closed the connection (" + SystemError(GetLastError()) + ")";
        CloseHandle(o.hEvent);
        return false;
    }
    // On a timeout or a failed wait, CancelIo is followed by a blocking GetOverlappedResult. That
    // waits until the cancelled operation has finished, so the system no longer writes into `o` or
    // the caller's buffer once this frame is gone.
    if (WaitForSingleObject(o.hEvent, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        GetOverlappedResult(pipe, &o, &done, TRUE);
        CloseHandle(o.hEvent);
        error = "the application did not answer in time";
        return false;
    }
    const BOOL ok = GetOverlappedResult(pipe, &o, &done, FALSE);
    CloseHandle(o.hEvent);
    // Zero bytes done means the other end closed the pipe.
    if (!ok || done == 0) {
        error = "the application closed the connection before it answered";
        return false;
    }
    return true;
}

class PipeConnection : public RemoteConnection {
public:
    // Takes ownership of the handle; the destructor is its one close.
    explicit PipeConnection(HANDLE pipe) : mPipe(pipe) {}
    ~PipeConnection() override { CloseHandle(mPipe); }

    bool Ask(const RemoteRequest& request, RemoteReply& reply, std::string& error,
             int timeoutMs) override {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        const auto left = [&] {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            return ms > 0 ? static_cast<int>(ms) : 0;
        };
        // Not const because Transfer takes a writable char pointer.
        std::string text = EncodeRemoteRequest(request);
        std::size_t sent = 0;
        while (sent < text.size()) {
            DWORD n = 0;
            // A partial write advances `sent`, and the next Transfer gets only the time left.
            if (!Transfer(mPipe, true, &text[sent], static_cast<DWORD>(text.size() - sent), n,
                          left(), error))
                return false;
            sent += n;
        }
        RemoteMessageReader reader(kRemoteMaxReplyBytes);
        char buf[16384];
        while (reader.CurrentState() == RemoteMessageReader::State::NeedMore) {
            DWORD n = 0;
            if (!Transfer(mPipe, false, buf, sizeof buf, n, left(), error)) return false;
            reader.Feed(buf, n);
        }
        return ReadApplicationReply(reader, reply, error);
    }

private:
    HANDLE mPipe;
};

}  // namespace

RemoteConnect ConnectToApplication(const std::string& endpoint,
                                   std::unique_ptr<RemoteConnection>& connection,
                                   std::string& error) {
    const std::wstring name = WidenUtf8(endpoint);
    // An empty name leaves nowhere to look, so it counts as no application rather than a failure.
    if (name.empty()) return RemoteConnect::NoApplication;
    // A busy pipe (another client being served) frees up soon; wait a little.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // FILE_FLAG_OVERLAPPED is required for the overlapped transfers in Transfer. A share mode
        // of 0 opens this instance for this client alone.
        HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            connection = std::make_unique<PipeConnection>(pipe);
            return RemoteConnect::Connected;
        }
        const DWORD e = GetLastError();
        // No pipe by that name means no application is serving it.
        if (e == ERROR_FILE_NOT_FOUND) return RemoteConnect::NoApplication;
        // Only a busy pipe is waited for, up to 5000 ms per attempt. If attempt 0 is busy and the
        // wait succeeds, attempt 1 retries. If that one is busy too and its wait succeeds, the
        // loop ends with "stays busy".
        if (e != ERROR_PIPE_BUSY || !WaitNamedPipeW(name.c_str(), 5000)) {
            error = endpoint + ": " + SystemError(e);
            return RemoteConnect::Failed;
        }
    }
    error = endpoint + ": the application stays busy";
    return RemoteConnect::Failed;
}

long ThisProcessId() { return static_cast<long>(GetCurrentProcessId()); }

}  // namespace kavelo::cli
