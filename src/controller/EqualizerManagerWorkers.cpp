// The controller's worker threads: started, tracked, stopped and joined, and their
// rendezvous with the UI thread.
#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "controller/EqualizerManager.h"
#include "ui/WindowImplBase.h"

namespace kavelo {

namespace {

// How long a worker waits for its refresh on the UI thread before giving up.
constexpr int kUiRefreshTimeoutMs = 10000;

}  // namespace

// Must not be called on the UI thread, since the queued work could not run while this waits. It
// returns true only if the work ran. It gives up with false when the window is gone, the stop flag
// rises or 10 s pass. The rendezvous is shared, so a lambda that runs after the worker gave up
// still has a live mutex.
bool EqualizerManager::RunOnUiThreadAndWait(const std::function<void()>& work,
                                            const std::shared_ptr<std::atomic<bool>>& stop) {
    struct Rendezvous {
        std::mutex mutex;
        std::condition_variable ran;
        bool done = false;
    };
    auto rendezvous = std::make_shared<Rendezvous>();
    QObject* window = mWindow.data();
    if (!window) return false;
    QMetaObject::invokeMethod(
        window,
        [work, rendezvous] {
            work();
            std::lock_guard<std::mutex> lock(rendezvous->mutex);
            rendezvous->done = true;
            rendezvous->ran.notify_all();
        },
        Qt::QueuedConnection);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kUiRefreshTimeoutMs);
    std::unique_lock<std::mutex> lock(rendezvous->mutex);
    while (!rendezvous->done) {
        if (stop && *stop) return false;
        // Short slices so a stop request is noticed without a second signal.
        const auto slice = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        // Each wait lasts at most 20 ms or until the deadline, whichever comes first.
        rendezvous->ran.wait_until(lock, std::min(slice, deadline));
        if (!rendezvous->done && std::chrono::steady_clock::now() >= deadline) return false;
    }
    return true;
}

void EqualizerManager::StartWorker(
    std::shared_ptr<std::atomic<bool>> stop,
    std::function<void(const std::shared_ptr<std::atomic<bool>>&)> body) {
    // Finished threads are joined before the list grows.
    ReapWorkers();
    Worker w;
    w.stop = std::move(stop);
    w.done = std::make_shared<std::atomic<bool>>(false);
    w.thread = std::thread([this, body = std::move(body), stop = w.stop, done = w.done] {
        body(stop);
        // done is set under mWorkersMutex, so WaitForWorkers cannot check its predicate between
        // the store and the notify and then miss the wake-up.
        std::lock_guard<std::mutex> lock(mWorkersMutex);
        *done = true;
        mWorkersChanged.notify_all();
    });
    // A fast body may finish before it is listed here; its done flag is already true, and a later
    // ReapWorkers joins it.
    std::lock_guard<std::mutex> lock(mWorkersMutex);
    mWorkers.push_back(std::move(w));
}

void EqualizerManager::RunInBackground(std::function<void()> work) {
    StartWorker(std::make_shared<std::atomic<bool>>(false),
                [work = std::move(work)](const std::shared_ptr<std::atomic<bool>>&) { work(); });
}

void EqualizerManager::ReapWorkers() {
    std::list<Worker> finished;
    {
        std::lock_guard<std::mutex> lock(mWorkersMutex);
        for (auto it = mWorkers.begin(); it != mWorkers.end();) {
            if (*it->done) {
                finished.splice(finished.end(), mWorkers, it++);
            } else {
                ++it;
            }
        }
    }
    // The joins happen outside the lock, because each thread's last step takes that lock.
    for (Worker& w : finished) w.thread.join();  // already at their last statement
}

bool EqualizerManager::WaitForWorkers(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mWorkersMutex);
    // An empty list counts as ended at once.
    const bool ended = mWorkersChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        for (const Worker& w : mWorkers)
            if (!*w.done) return false;
        return true;
    });
    lock.unlock();
    if (ended) ReapWorkers();
    return ended;
}

void EqualizerManager::RaiseWorkerStops() {
    std::lock_guard<std::mutex> lock(mWorkersMutex);
    for (Worker& w : mWorkers) *w.stop = true;
}

void EqualizerManager::StopAllWorkers() {
    // Workers waiting in RunOnUiThreadAndWait see the flag within one 20 ms slice. The list is
    // taken under the lock and joined outside it.
    RaiseWorkerStops();
    std::list<Worker> all;
    {
        std::lock_guard<std::mutex> lock(mWorkersMutex);
        all.swap(mWorkers);
    }
    for (Worker& w : all) w.thread.join();
}

}  // namespace kavelo
