#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace kavelo {

// The one setting a queued setter writes: its command and the bytes that name
// the target (scene, source, output range, band, input cell). Two setters with
// equal keys write the same setting, so only the later value matters. The keys
// are made where the commands are built (SetterMergeKey in DeviceLink.h).
struct MergeKey {
    std::uint8_t cmd = 0;
    std::uint8_t subcmd = 0;
    std::array<std::uint8_t, 5> target{};
    bool operator==(const MergeKey& o) const {
        return cmd == o.cmd && subcmd == o.subcmd && target == o.target;
    }
    bool operator!=(const MergeKey& o) const { return !(*this == o); }
};

// One queued command. The record owns its payload bytes.
struct CommandRecord {
    std::uint8_t cmd = 0;
    std::uint8_t subcmd = 0;
    std::uint8_t optype = 0;
    std::vector<std::uint8_t> payload;
    std::uint8_t len = 0;
    // None: the record never merges and nothing merges across it.
    std::optional<MergeKey> mergeKey;
    // Set by the queue: the stretch between two non-merging records it belongs to.
    std::uint64_t epoch = 0;
};

// First-in first-out hand-over from any number of producers to the one worker,
// except that the latest value of a setting wins: a record with a merge key
// replaces a queued, unsent record with the same key, as long as no record
// without a key (and no Barrier) came between them. The replacement goes to
// the back, where the older one would have been had it been sent later, so
// the amplifier still sees the settings in the order of their last change
// (it mirrors some of them onto linked outputs, where that order decides).
// A record the worker has taken is never touched.
// Unbounded: adding fails only when memory runs out.
class CommandQueue {
public:
    enum class PushResult { Failed, Added, Replaced };
    // Failed when the record could not be stored; Replaced when it took the
    // place of an older value of the same setting.
    PushResult Push(CommandRecord record);
    // Nothing queued before this merges with anything queued after: for
    // commands sent past the queue.
    void Barrier();
    // The oldest record, or none when the queue is empty.
    std::optional<CommandRecord> TryPop();
    // The worker's take: waits until a record is available or `stop` returns
    // true (checked under the queue lock whenever the queue is woken). Returns
    // the oldest record, or none when stopped with the queue empty. A record
    // taken here counts as in hand until Finished().
    template <typename StopPredicate>
    std::optional<CommandRecord> WaitPop(StopPredicate stop) {
        std::unique_lock<std::mutex> lock(mMutex);
        mReady.wait(lock, [&] { return !mRecords.empty() || stop(); });
        if (stop() || mRecords.empty()) return std::nullopt;
        mInHand = true;
        return PopLocked();
    }
    // The worker is done with the record WaitPop gave it.
    void Finished();
    // Waits up to `timeout` until nothing is queued or in hand; returns whether
    // that came.
    bool WaitIdle(std::chrono::milliseconds timeout);
    // Wakes a waiting consumer so it re-checks its stop condition.
    void Wake();
    std::size_t Size() const;

private:
    std::optional<CommandRecord> PopLocked();

    mutable std::mutex mMutex;
    std::condition_variable mReady;
    std::condition_variable mIdle;
    std::deque<CommandRecord> mRecords;
    bool mInHand = false;
    std::uint64_t mEpoch = 0;
};

}  // namespace kavelo
