/*
 * Hands commands from any number of producers to the single worker under one mutex. Each record is
 * stamped with an epoch: keyed setters share the current one, while an unkeyed record or a Barrier
 * advances the counter, so nothing merges across them. Push may drop an older record with the same
 * key from the current stretch. The worker pairs WaitPop with Finished, and WaitIdle waits until
 * the deque is empty and nothing is in hand.
 */
#include "device/CommandQueue.h"

#include <cstddef>
#include <new>

namespace kavelo {

CommandQueue::PushResult CommandQueue::Push(CommandRecord record) {
    PushResult result = PushResult::Added;
    try {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!record.mergeKey) {
            // A barrier of its own: later setters start a new stretch.
            record.epoch = ++mEpoch;
            mRecords.push_back(std::move(record));
            ++mEpoch;
        } else {
            record.epoch = mEpoch;
            // Records are in epoch order; only the current stretch can merge.
            std::optional<std::size_t> older;
            // The scan runs backwards and stops at the first record of an older epoch.
            for (std::size_t i = mRecords.size(); i > 0 && mRecords[i - 1].epoch == mEpoch; --i) {
                if (mRecords[i - 1].mergeKey == record.mergeKey) {
                    older = i - 1;
                    break;
                }
            }
            // Added before the older one goes: if adding fails, nothing is lost.
            mRecords.push_back(std::move(record));
            if (older) {
                mRecords.erase(mRecords.begin() + static_cast<std::ptrdiff_t>(*older));
                result = PushResult::Replaced;
            }
        }
    } catch (const std::bad_alloc&) {
        return PushResult::Failed;
    }
    // Notified after the lock is released; a failed push wakes no one.
    mReady.notify_one();
    return result;
}

void CommandQueue::Barrier() {
    std::lock_guard<std::mutex> lock(mMutex);
    ++mEpoch;
}

std::optional<CommandRecord> CommandQueue::PopLocked() {
    if (mRecords.empty()) return std::nullopt;
    CommandRecord record = std::move(mRecords.front());
    mRecords.pop_front();
    return record;
}

std::optional<CommandRecord> CommandQueue::TryPop() {
    std::lock_guard<std::mutex> lock(mMutex);
    return PopLocked();
}

void CommandQueue::Wake() {
    { std::lock_guard<std::mutex> lock(mMutex); }
    mReady.notify_all();
}

void CommandQueue::Finished() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mInHand = false;
    }
    mIdle.notify_all();
}

bool CommandQueue::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mIdle.wait_for(lock, timeout, [&] { return mRecords.empty() && !mInHand; });
}

std::size_t CommandQueue::Size() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRecords.size();
}

}  // namespace kavelo
