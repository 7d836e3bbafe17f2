// Transport side of the virtual amplifier: enumeration, handles, report
// queues and the fault injection that applies to every packet class.
#include "sim/VirtualAmplifier.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <utility>

#include "device/LinkWake.h"

namespace kavelo {

namespace {
// Open answers only this vendor and product pair.
constexpr std::uint16_t kVendorId = 0x0483;
constexpr std::uint16_t kProductId = 0x5750;
// How often a waiting read looks whether it was cancelled.
constexpr std::chrono::milliseconds kCancelSlice{20};

// Copies at most maxChars - 1 characters and always terminates the buffer, so a longer text is cut
// short without an error. With maxChars 4 a six-letter name comes back as its first three letters.
// Only a zero-sized buffer gives -1.
int CopyString(const wchar_t* text, wchar_t* buffer, std::size_t maxChars) {
    if (maxChars == 0) return -1;
    std::wcsncpy(buffer, text, maxChars - 1);
    buffer[maxChars - 1] = L'\0';
    return 0;
}
}  // namespace

// A handle of one enumeration. After a restart or unplug it stays allocated but
// every transfer fails, as a stale hidraw node does.
class VirtualAmplifier::Device : public HidDevice {
public:
    // The handle keeps the generation it was opened under. Every call compares it with the
    // amplifier's current generation, so after Plug or Restart bumps the counter, all older
    // handles fail while the new one works.
    Device(VirtualAmplifier& amp, std::uint64_t generation) : mAmp(amp), mGeneration(generation) {}

    int GetManufacturerString(wchar_t* buffer, std::size_t maxChars) override {
        return Alive() ? CopyString(L"Kavelo", buffer, maxChars) : -1;
    }
    int GetProductString(wchar_t* buffer, std::size_t maxChars) override {
        return Alive() ? CopyString(L"TRQ5.40AMP", buffer, maxChars) : -1;
    }
    int GetSerialNumberString(wchar_t* buffer, std::size_t maxChars) override {
        return Alive() ? CopyString(L"VA0001", buffer, maxChars) : -1;
    }
    // Only string index 1 has text; every other index fails.
    int GetIndexedString(int index, wchar_t* buffer, std::size_t maxChars) override {
        return Alive() && index == 1 ? CopyString(L"Kavelo", buffer, maxChars) : -1;
    }
    int SetNonblocking(int) override { return Alive() ? 0 : -1; }
    // The amplifier checks the generation itself and returns -1 for a stale handle without
    // counting the write.
    int Write(const std::uint8_t* data, std::size_t length) override {
        return mAmp.DeviceWrite(mGeneration, data, length);
    }
    int ReadTimeout(std::uint8_t* data, std::size_t length, int milliseconds) override {
        return mAmp.DeviceRead(mGeneration, data, length, milliseconds, mCancel);
    }
    // The pointer is not owned. It is handed to every later read, so the LinkWake must outlive
    // those reads or be cleared first.
    void SetReadCancel(const LinkWake* cancel) override { mCancel = cancel; }
    std::wstring Error() override { return Alive() ? L"Success" : L"Device not connected"; }

private:
    bool Alive() const { return mAmp.HandleAlive(mGeneration); }

    VirtualAmplifier& mAmp;
    std::uint64_t mGeneration;
    const LinkWake* mCancel = nullptr;
};

VirtualAmplifier::VirtualAmplifier() = default;
VirtualAmplifier::~VirtualAmplifier() = default;

// Returns whatever SetInitResult stored, so a test can make initialisation report failure.
int VirtualAmplifier::Init() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mInitResult;
}

// Returns nullptr while unplugged or for any other vendor/product pair. Otherwise the handle is
// bound to the current generation.
std::unique_ptr<HidDevice> VirtualAmplifier::Open(std::uint16_t vendorId, std::uint16_t productId) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mPlugged || vendorId != kVendorId || productId != kProductId) return nullptr;
    return std::make_unique<Device>(*this, mGeneration);
}

bool VirtualAmplifier::HandleAlive(std::uint64_t generation) const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPlugged && generation == mGeneration;
}

void VirtualAmplifier::SetModel(int model) {
    std::lock_guard<std::mutex> lock(mMutex);
    mModel = model;
}
void VirtualAmplifier::SetVersions(int master, int slave) {
    std::lock_guard<std::mutex> lock(mMutex);
    mMasterVersion = master;
    mSlaveVersion = slave;
}
void VirtualAmplifier::SetLoaderMode(bool loader) {
    std::lock_guard<std::mutex> lock(mMutex);
    mLoaderMode = loader;
}
void VirtualAmplifier::SetFlashVersion(const std::array<std::uint8_t, 4>& version) {
    std::lock_guard<std::mutex> lock(mMutex);
    mFlashVersion = version;
}
void VirtualAmplifier::SetInitResult(int result) {
    std::lock_guard<std::mutex> lock(mMutex);
    mInitResult = result;
}

// Counts down on each Restart. On the restart that brings it to zero the amplifier stays
// unplugged. With n = 2 the first restart re-enumerates and the second leaves it gone until
// Plug().
void VirtualAmplifier::StayAwayAtRestart(int n) {
    std::lock_guard<std::mutex> lock(mMutex);
    mStayAwayAtRestart = n;
}

// Returns early when already plugged, so no duplicate arrival is reported. The new generation
// invalidates every handle from before.
void VirtualAmplifier::Plug() {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mPlugged) return;
    mPlugged = true;
    ++mGeneration;
    mEnumerationChanges.push_back(true);
    mChanged.notify_all();
    NotifyEnumeration(lock);
}
// Reports a removal only if it was plugged, but always drops the host connection, queued replies
// and the parser's partial packet, so half a packet never carries into the next plug.
void VirtualAmplifier::Unplug() {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mPlugged) mEnumerationChanges.push_back(false);
    mPlugged = false;
    mHostConnected = false;
    mPending.clear();
    mParser.Reset();
    mChanged.notify_all();
    NotifyEnumeration(lock);
}

// Taking mObserverMutex means the observer cannot be replaced while a delivery is running.
void VirtualAmplifier::SetEnumerationObserver(std::function<void(bool present)> observer) {
    std::lock_guard<std::mutex> order(mObserverMutex);
    mEnumerationObserver = std::move(observer);
}

// Must be entered with mMutex held and returns with it released. The observer runs outside mMutex,
// so it can call back into the amplifier without deadlock. mObserverMutex serialises deliveries,
// and the swap under mMutex takes every change queued up to that moment, including ones added
// after the unlock, so each change is delivered once and in order.
void VirtualAmplifier::NotifyEnumeration(std::unique_lock<std::mutex>& lock) {
    const bool any = !mEnumerationChanges.empty();
    lock.unlock();
    if (!any) return;
    std::lock_guard<std::mutex> order(mObserverMutex);
    std::vector<bool> changes;
    {
        std::lock_guard<std::mutex> again(mMutex);
        changes.swap(mEnumerationChanges);
    }
    if (!mEnumerationObserver) return;
    for (const bool present : changes) mEnumerationObserver(present);
}
bool VirtualAmplifier::IsPlugged() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPlugged;
}
int VirtualAmplifier::RestartCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRestarts;
}
bool VirtualAmplifier::HostConnected() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mHostConnected;
}

void VirtualAmplifier::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(mMutex);
    mSilent = silent;
}
void VirtualAmplifier::SetReplyDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mMutex);
    mReplyDelay = delay;
}
// Notifies waiting reads so they re-check. While replies are held, reads treat the queue as empty
// and can only time out or be cancelled.
void VirtualAmplifier::HoldReplies(bool hold) {
    std::lock_guard<std::mutex> lock(mMutex);
    mHoldReplies = hold;
    mChanged.notify_all();
}

// A non-positive n is stored as 0.
void VirtualAmplifier::HoldRepliesAtUpgradeBlock(int n) {
    std::lock_guard<std::mutex> lock(mMutex);
    mHoldAtUpgradeBlock = n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Returns the longest timeout any read asked for since the last call and resets it to 0.
int VirtualAmplifier::TakeLongestReadWaitMs() {
    std::lock_guard<std::mutex> lock(mMutex);
    return std::exchange(mLongestReadWaitMs, 0);
}

void VirtualAmplifier::SetReportLatency(std::chrono::milliseconds latency) {
    std::lock_guard<std::mutex> lock(mMutex);
    mReportLatency = latency;
}
void VirtualAmplifier::SetBadChecksum(bool bad) {
    std::lock_guard<std::mutex> lock(mMutex);
    mBadChecksum = bad;
}
void VirtualAmplifier::SetSplitReplies(std::size_t firstPart) {
    std::lock_guard<std::mutex> lock(mMutex);
    mSplitAt = firstPart;
}
void VirtualAmplifier::UnplugAtExchange(int n) {
    std::lock_guard<std::mutex> lock(mMutex);
    mUnplugAt = n;
}
void VirtualAmplifier::RefuseSceneSaves(int n) {
    std::lock_guard<std::mutex> lock(mMutex);
    mRefusedSaves = n;
}
void VirtualAmplifier::RefuseSceneDeletes(int n) {
    std::lock_guard<std::mutex> lock(mMutex);
    mRefusedDeletes = n;
}
void VirtualAmplifier::DropReplyToWrite(std::size_t n) {
    std::lock_guard<std::mutex> lock(mMutex);
    mDroppedReplies.push_back(n);
}
void VirtualAmplifier::DropNextReplies(std::uint8_t cmd, std::uint8_t subcmd, int count) {
    std::lock_guard<std::mutex> lock(mMutex);
    mDroppedKinds.push_back({cmd, subcmd, count});
}

std::vector<OutputReport> VirtualAmplifier::WrittenReports() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mWritten;
}
// Counts every accepted write, including any that ClearWrittenReports later removed from the
// record. Writes through stale handles are not counted.
std::size_t VirtualAmplifier::WriteCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mWriteCount;
}
void VirtualAmplifier::ClearWrittenReports() {
    std::lock_guard<std::mutex> lock(mMutex);
    mWritten.clear();
}
// n is a running total of writes, not a number of further writes.
bool VirtualAmplifier::WaitForWrites(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, timeout, [&] { return mWriteCount >= n; });
}
bool VirtualAmplifier::WaitForWaitingRead(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, timeout, [&] { return mWaitingReads > 0; });
}
std::size_t VirtualAmplifier::PendingReportCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPending.size();
}

// The scene observer and its snapshot are copied under the lock. They are called only after
// NotifyEnumeration has released it, so neither observer runs with mMutex held. The flag is
// cleared even when no observer is set, so a change made then is never reported later.
int VirtualAmplifier::DeviceWrite(std::uint64_t generation, const std::uint8_t* data,
                                  std::size_t length) {
    std::unique_lock<std::mutex> lock(mMutex);
    const int written = WriteLocked(generation, data, length);
    std::function<void(const AmplifierSnapshot&)> sceneObserver;
    AmplifierSnapshot snapshot;
    if (mScenesChanged) {
        mScenesChanged = false;
        if (mSceneStoreObserver) {
            sceneObserver = mSceneStoreObserver;
            snapshot = SnapshotLocked();
        }
    }
    NotifyEnumeration(lock);
    if (sceneObserver) sceneObserver(snapshot);
    return written;
}

// The write that reaches mUnplugAt is counted but unplugs before its bytes are parsed, so its
// command is neither applied nor answered and the host gets -1. With UnplugAtExchange(3), writes 1
// and 2 are handled and write 3 fails. The trigger is reset, so it fires once.
int VirtualAmplifier::WriteLocked(std::uint64_t generation, const std::uint8_t* data,
                                  std::size_t length) {
    if (!mPlugged || generation != mGeneration) return -1;
    ++mWriteCount;
    mChanged.notify_all();
    if (mUnplugAt > 0 && static_cast<int>(mWriteCount) >= mUnplugAt) {
        mUnplugAt = 0;
        mEnumerationChanges.push_back(false);
        mPlugged = false;
        mHostConnected = false;
        mPending.clear();
        mParser.Reset();
        return -1;
    }
    OutputReport report{};
    // The recorded copy is cut to the report size or zero-padded. The return value is still the
    // full requested length.
    std::memcpy(report.data(), data, std::min(length, report.size()));
    mWritten.push_back(report);
    // Byte 0 is the report id; the packet bytes follow.
    for (std::size_t i = 1; i < std::min(length, report.size()); ++i) {
        // The parser is fed byte by byte, so one packet may span several writes and one write may
        // carry several packets. Each complete packet that passes the parser's check is handled at
        // once, still under the lock.
        if (mParser.Feed(data[i]).checksumOk) HandlePacket(mParser.Current());
    }
    return static_cast<int>(length);
}

// Records the requested timeout, then loops. It fails with -1 once the handle is stale or
// unplugged, delivers the front report when it is ready and not held, and returns 0 at the
// deadline or on cancel. Otherwise it sleeps until the earliest of the deadline, the front
// report's readyAt and, for cancellable reads, a 20 ms slice. Example: a 100 ms read with a reply
// ready at +30 ms wakes at +20, then +30, and returns it.
int VirtualAmplifier::DeviceRead(std::uint64_t generation, std::uint8_t* data, std::size_t length,
                                 int milliseconds, const LinkWake* cancel) {
    std::unique_lock<std::mutex> lock(mMutex);
    mLongestReadWaitMs = std::max(mLongestReadWaitMs, milliseconds);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (!mPlugged || generation != mGeneration) return -1;
        const Clock::time_point now = Clock::now();
        const bool pending = !mHoldReplies && !mPending.empty();
        if (pending && mPending.front().readyAt <= now) break;
        if (now >= deadline || (cancel && cancel->IsRaised())) return 0;
        Clock::time_point wakeAt = deadline;
        if (pending) wakeAt = std::min(wakeAt, mPending.front().readyAt);
        // As the real port: a cancellable read looks at its cancel in slices.
        if (cancel) wakeAt = std::min(wakeAt, now + kCancelSlice);
        // mWaitingReads lets WaitForWaitingRead see that a reader is blocked.
        ++mWaitingReads;
        mChanged.notify_all();
        mChanged.wait_until(lock, wakeAt);
        --mWaitingReads;
    }
    PendingReport report = mPending.front();
    mPending.pop_front();
    // Bytes beyond the caller's buffer are discarded along with the report.
    const std::size_t n = std::min(length, report.length);
    std::memcpy(data, report.bytes.data(), n);
    // The restart comes after the reply is taken, so the host receives the reply before its handle
    // dies. NotifyEnumeration then delivers the restart's removal and arrival.
    if (report.restartAfter) Restart();
    NotifyEnumeration(lock);
    return static_cast<int>(n);
}

// Packets shorter than three bytes, and every packet while silent, get no reaction. A match by
// write number is used in preference to a match by kind, and only that one entry is consumed. The
// packet is then handled again with both drop lists emptied, so it cannot match twice. Replies it
// queued beyond the earlier queue size are removed from the back, and the lists are restored.
void VirtualAmplifier::HandlePacket(const Packet& packet) {
    if (mSilent || packet.length < 3) return;
    const auto dropped = std::find(mDroppedReplies.begin(), mDroppedReplies.end(), mWriteCount);
    const auto kind =
        std::find_if(mDroppedKinds.begin(), mDroppedKinds.end(), [&](const DroppedKind& k) {
            return k.count > 0 && k.cmd == packet.cmd && k.subcmd == packet.body[0];
        });
    if (dropped != mDroppedReplies.end() || kind != mDroppedKinds.end()) {
        // The command takes effect; only its reply is lost.
        if (dropped != mDroppedReplies.end()) {
            mDroppedReplies.erase(dropped);
        } else {
            --kind->count;
        }
        const std::vector<std::size_t> byWrite = std::exchange(mDroppedReplies, {});
        const std::vector<DroppedKind> byKind = std::exchange(mDroppedKinds, {});
        const std::size_t pending = mPending.size();
        HandlePacket(packet);
        while (mPending.size() > pending) mPending.pop_back();
        mDroppedReplies = byWrite;
        mDroppedKinds = byKind;
        return;
    }
    switch (packet.cmd) {
        case CMD_DSP:
            HandleDsp(packet);
            break;
        case CMD_FLASH:
            HandleFlash(packet);
            break;
        case CMD_MCU:
            HandleMcu(packet);
            break;
        default:
            break;  // the direct-write class is never answered
    }
}

// If FramePacket returns 0 the reply is not queued at all. The bad-checksum setting inverts the
// last framed byte. With splitting, both parts become ready together and only the second carries
// restartAfter, so the restart follows the whole reply. For example, mSplitAt 5 with n 12 gives a
// 5-byte read, then a 7-byte read.
void VirtualAmplifier::Reply(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype,
                             const std::vector<std::uint8_t>& payload, bool restartAfter) {
    std::uint8_t bytes[kInputReportSize] = {};
    const std::size_t n =
        FramePacket(cmd, subcmd, optype, payload.data(), payload.size(), bytes, sizeof bytes);
    if (n == 0) return;
    if (mBadChecksum) bytes[n - 1] ^= 0xFF;
    const Clock::time_point earliest = Clock::now() + mReplyDelay;
    if (mSplitAt > 0 && mSplitAt < n) {
        QueueBytes(bytes, mSplitAt, false, earliest, true);
        QueueBytes(bytes + mSplitAt, n - mSplitAt, restartAfter, earliest, true);
    } else {
        QueueBytes(bytes, n, restartAfter, earliest);
    }
}

// Both packets are framed back to back in one report. If either does not fit, it falls back to two
// Reply calls, which are subject to splitting, whereas the joint report never is. Corruption
// inverts the last byte of each packet.
void VirtualAmplifier::ReplyTogether(std::uint8_t cmd, std::uint8_t firstSubcmd,
                                     const std::vector<std::uint8_t>& firstPayload,
                                     std::uint8_t secondSubcmd,
                                     const std::vector<std::uint8_t>& secondPayload) {
    std::uint8_t bytes[kInputReportSize] = {};
    const std::size_t first = FramePacket(cmd, firstSubcmd, OP_UPDATE, firstPayload.data(),
                                          firstPayload.size(), bytes, sizeof bytes);
    const std::size_t second =
        FramePacket(cmd, secondSubcmd, OP_UPDATE, secondPayload.data(), secondPayload.size(),
                    bytes + first, sizeof bytes - first);
    if (first == 0 || second == 0) {
        // Too long for one report together: two reports, in the same order.
        Reply(cmd, firstSubcmd, OP_UPDATE, firstPayload);
        Reply(cmd, secondSubcmd, OP_UPDATE, secondPayload);
        return;
    }
    if (mBadChecksum) {
        bytes[first - 1] ^= 0xFF;
        bytes[first + second - 1] ^= 0xFF;
    }
    QueueBytes(bytes, first + second, false, Clock::now() + mReplyDelay);
}

// readyAt is never before earliest. With a nonzero report latency it is also at least that latency
// after the previous report's readyAt: with 5 ms latency, a previous report at T and earliest T+2,
// the report is ready at T+5. Without shortRead the report keeps its default length.
void VirtualAmplifier::QueueBytes(const std::uint8_t* bytes, std::size_t length, bool restartAfter,
                                  Clock::time_point earliest, bool shortRead) {
    PendingReport report;
    std::memcpy(report.bytes.data(), bytes, std::min(length, report.bytes.size()));
    if (shortRead) report.length = std::min(length, report.bytes.size());
    report.restartAfter = restartAfter;
    report.readyAt = std::max(earliest, mLastReportReady + mReportLatency);
    if (mReportLatency.count() == 0) report.readyAt = earliest;
    mLastReportReady = report.readyAt;
    mPending.push_back(report);
    mChanged.notify_all();
}

// Queues an unsolicited packet with the same reply delay and corruption settings as replies. It is
// ignored while unplugged.
void VirtualAmplifier::SendPacket(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype,
                                  const std::vector<std::uint8_t>& payload) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mPlugged) Reply(cmd, subcmd, optype, payload);
}

// Queues the bytes unframed and uncorrupted, ready at once apart from any report latency.
void VirtualAmplifier::SendRawReport(const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mPlugged) QueueBytes(bytes.data(), bytes.size(), false, Clock::now());
}

// Runs with mMutex already held. The arrival is recorded only when the amplifier comes back.
// Queued replies and parser state are cleared, so nothing from before the restart reaches the next
// handle.
void VirtualAmplifier::Restart() {
    // The amplifier reboots: the host's handle dies and the device enumerates
    // again, so the next Open finds a fresh interface.
    ++mGeneration;
    ++mRestarts;
    mEnumerationChanges.push_back(false);
    if (mStayAwayAtRestart > 0 && --mStayAwayAtRestart == 0) {
        mPlugged = false;  // gone until Plug()
    } else {
        mEnumerationChanges.push_back(true);
    }
    mHostConnected = false;
    mPending.clear();
    mParser.Reset();
    mChanged.notify_all();
}

}  // namespace kavelo
