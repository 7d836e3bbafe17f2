/*
 * Tests the command queue of DeviceLink and the CommandQueue under it. The LinkQueueTest fixture
 * opens a link over a scripted HID port that records each write and read as an event and can hold
 * reads until it is released. The tests check that an event gate drops queued commands until the
 * queue is enabled, that each queued write waits for the previous reply, that destruction finishes
 * only the exchange in hand, and that idle waits report timeouts. Direct pushes check which
 * records merge into the latest value, and the link's own builders check which real commands
 * merge.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LinkedAmplifier.h"
#include "ScriptedHidPort.h"
#include "device/DeviceLink.h"
#include "sim/VirtualAmplifier.h"

namespace kavelo {
namespace {

using namespace std::chrono_literals;
using test::ScriptedHidPort;

// Each test gets a fresh scripted port and a link opened on it; tests that reset the link
// themselves leave TearDown nothing to close.
class LinkQueueTest : public ::testing::Test {
protected:
    // An ASSERT failing here skips the test body, so no test runs against a link that did not
    // open.
    void SetUp() override {
        link = std::make_unique<DeviceLink>(port);
        link->OpenHIDDevice();
        ASSERT_TRUE(link->IsDeviceOpen());
    }
    void TearDown() override {
        // Held reads are released before the close, so a worker blocked inside an exchange can
        // return and the close does not wait on it.
        port.Release();
        // Tests that already reset the link leave it null, hence the check.
        if (link) link->CloseHIDDevice(false);
        link.reset();
    }
    // The one payload byte equals the subcommand, so the port's write events show it as a decimal
    // number: 0x21 is logged as "write:33".
    bool Queue(std::uint8_t subcmd, bool sync = false) {
        const std::uint8_t payload[] = {subcmd};
        return link->SendOrQueue(CMD_DSP, subcmd, OP_SET, payload, 1, sync, 50);
    }

    ScriptedHidPort port;
    std::unique_ptr<DeviceLink> link;
};

TEST_F(LinkQueueTest, ClosedGateDropsQueuedCommands) {
    // EnableCmdQueue was never called, so the link refuses the queued command and keeps nothing.
    EXPECT_FALSE(Queue(0x10));
    EXPECT_EQ(link->QueuedCommandCount(), 0u);
    // An immediate command ignores the gate.
    Queue(0x11, /*sync=*/true);
    // Stopping and destroying the link before counting makes sure no worker can still write; the
    // only write is the sync command.
    link->RequestStop();
    link.reset();
    EXPECT_EQ(port.CountEvents("write"), 1);
}

TEST_F(LinkQueueTest, QueuedCommandsAreWrittenInOrderEachAfterThePreviousRead) {
    // Each write in the expected sequence is followed by its read-begin and read-end before the
    // next write starts, which proves one command in flight at a time.
    link->EnableCmdQueue();
    ASSERT_TRUE(Queue(0x21));
    ASSERT_TRUE(Queue(0x22));
    ASSERT_TRUE(Queue(0x23));
    ASSERT_TRUE(port.WaitForReads(3, 5s));
    port.Release();
    link->RequestStop();
    // The link is destroyed before the events are read, so the event list is final.
    link.reset();
    std::vector<std::string> exchanges;
    for (const std::string& e : port.Events()) {
        // rfind with position 0 is a prefix test, which keeps only the write and read events.
        if (e.rfind("write", 0) == 0 || e.rfind("read", 0) == 0) exchanges.push_back(e);
    }
    // 0x21, 0x22 and 0x23 appear as 33, 34 and 35, in push order.
    const std::vector<std::string> expected = {"write:33", "read-begin", "read-end",
                                               "write:34", "read-begin", "read-end",
                                               "write:35", "read-begin", "read-end"};
    EXPECT_EQ(exchanges, expected);
}

TEST_F(LinkQueueTest, DestructionSendsNoPendingRecordButCompletesTheCurrentOne) {
    // With reads held, the worker stays blocked in the first exchange, so every later push stays
    // in the queue.
    port.script.holdReads = true;
    link->EnableCmdQueue();
    ASSERT_TRUE(Queue(0x30));
    ASSERT_TRUE(port.WaitForReads(1, 5s));  // the worker is inside the first exchange
    // The 20 records carry 0x40 through 0x53 and are all still queued, since the worker has not
    // returned from 0x30.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(Queue(static_cast<std::uint8_t>(0x40 + i)));
    EXPECT_EQ(link->QueuedCommandCount(), 20u);
    // The stop is requested before the held read is released, so once the worker leaves the first
    // exchange it takes nothing more from the queue.
    link->RequestStop();
    port.Release();
    link.reset();  // payloads of the 20 are freed (checked by the sanitizer build)
    // The one write and one completed read are both for 0x30; none of the 20 reach the port.
    EXPECT_EQ(port.CountEvents("write"), 1);
    EXPECT_EQ(port.CountEvents("read-end"), 1);
}

// Idle means every queued command was written and its reply read: what a
// close waits for before it ends the link.
TEST_F(LinkQueueTest, IdleOnceEveryQueuedCommandIsAnswered) {
    // An empty queue is already idle, so even a zero wait returns true.
    link->EnableCmdQueue();
    EXPECT_TRUE(link->WaitCmdQueueIdle(0ms));
    port.script.holdReads = true;
    ASSERT_TRUE(Queue(0x50));
    ASSERT_TRUE(Queue(0x51));
    ASSERT_TRUE(port.WaitForReads(1, 5s));  // the first is in hand, the second queued
    // A record in the worker's hand keeps the queue busy even though only one record is still
    // queued.
    EXPECT_FALSE(link->WaitCmdQueueIdle(0ms));
    EXPECT_FALSE(link->WaitCmdQueueIdle(50ms));  // a wait that times out says so
    port.Release();
    // After release both replies arrive, so the idle wait returns once the second exchange
    // completes.
    ASSERT_TRUE(link->WaitCmdQueueIdle(5s));
    EXPECT_EQ(port.CountEvents("write"), 2);
    EXPECT_EQ(port.CountEvents("read-end"), 2);
}

// Against the virtual amplifier: a long burst is kept whole and arrives in order.
TEST(LinkQueueVirtualAmplifier, MoreThan511RecordsAreAllSentInOrder) {
    // The same link over a simulated amplifier, whose held replies play the part of the scripted
    // port's held reads.
    VirtualAmplifier amp;
    DeviceLink link(amp);
    link.OpenHIDDevice();
    ASSERT_TRUE(link.IsDeviceOpen());
    // The first reply is held: the worker stays inside the first exchange while the
    // rest queue up behind it, however fast or slow the enqueuing is.
    amp.HoldReplies(true);
    link.EnableCmdQueue();
    // 700 records is more than 511, the count named in the test.
    constexpr int kCount = 700;
    for (int i = 0; i < kCount; ++i) {
        // Each record's index goes out as high byte then low byte: for i = 600 the payload is {2,
        // 88}.
        const std::uint8_t payload[] = {static_cast<std::uint8_t>(i >> 8),
                                        static_cast<std::uint8_t>(i)};
        // MCU handshakes carry no merge key, so none of the 700 is replaced by a later one.
        ASSERT_TRUE(link.EnqueueCommand(CMD_MCU, MCU_HANDSHAKE, OP_SET, payload, 2));
    }
    ASSERT_TRUE(amp.WaitForWrites(1, 5s));
    // One record has been written and is waiting for its reply, which leaves 699 queued.
    EXPECT_EQ(link.QueuedCommandCount(), static_cast<std::size_t>(kCount - 1));
    amp.HoldReplies(false);
    // The worker now drains the queue one exchange at a time.
    ASSERT_TRUE(amp.WaitForWrites(kCount, 60s));
    const auto reports = amp.WrittenReports();
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        // Bytes 7 and 8 of each written report hold the two payload bytes; for report 600, 2 * 256
        // + 88 = 600, so any loss or reorder fails the index check.
        EXPECT_EQ(reports[i][7] * 256 + reports[i][8], i) << "report " << i;
    }
    link.CloseHIDDevice(false);
}

// ---------------------------------------------------------------- merging

// A record named by its one payload byte; `key` 0 is a record that never merges.
CommandRecord Record(std::uint8_t name, int key) {
    // A key of 0 leaves mergeKey unset, so the record never merges; any other key sets a DSP merge
    // key with an empty third field.
    CommandRecord r;
    r.cmd = CMD_DSP;
    r.payload = {name};
    r.len = 1;
    if (key != 0) r.mergeKey = MergeKey{CMD_DSP, static_cast<std::uint8_t>(key), {}};
    return r;
}

// TryPop returns an empty optional once the queue is empty, which ends the loop; each record is
// named by its first payload byte.
std::vector<int> Drain(CommandQueue& queue) {
    std::vector<int> names;
    while (std::optional<CommandRecord> r = queue.TryPop()) names.push_back(r->payload[0]);
    return names;
}

// Pushes (name, key) in order; key -1 is a Barrier instead of a record.
TEST(CommandQueueMerge, TheLatestValueOfASettingWinsWithinAStretch) {
    // Each row lists its pushes and the names in the order they should come out.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> pushes;
        std::vector<int> sent;
    };
    const Case cases[] = {
        {"same setting twice", {{1, 7}, {2, 7}}, {2}},
        {"a drag's many moves", {{1, 7}, {2, 7}, {3, 7}, {4, 7}}, {4}},
        {"two settings keep the order of their last change", {{1, 7}, {2, 8}, {3, 7}}, {2, 3}},
        {"a drag over two outputs", {{1, 7}, {2, 8}, {3, 7}, {4, 8}}, {3, 4}},
        {"a non-merging record between them", {{1, 7}, {2, 0}, {3, 7}}, {1, 2, 3}},
        {"after a non-merging record, merging resumes",
         {{1, 7}, {2, 0}, {3, 7}, {4, 7}},
         {1, 2, 4}},
        {"a setter before the non-merging one stays before it",
         {{1, 7}, {2, 8}, {3, 0}, {4, 8}},
         {1, 2, 3, 4}},
        {"non-merging records never merge", {{1, 0}, {2, 0}}, {1, 2}},
        // The only row with a barrier: a command sent past the queue sits
        // between the two, so the value before it is sent, not replaced.
        {"no merge across a barrier", {{1, 7}, {0, -1}, {2, 7}}, {1, 2}},
    };
    // SCOPED_TRACE adds the row's description to any failure inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandQueue queue;
        for (const auto& [name, key] : c.pushes) {
            // A negative key stands for a barrier, which ends the stretch in which merges can
            // happen.
            if (key < 0) {
                queue.Barrier();
                continue;
            }
            // Both Added and Replaced pass here; a merged push counts as success.
            EXPECT_NE(queue.Push(Record(static_cast<std::uint8_t>(name), key)),
                      CommandQueue::PushResult::Failed);
        }
        EXPECT_EQ(Drain(queue), c.sent);
    }
}

// A record in hand is outside the queue: a later push with the same key cannot reach it.
TEST(CommandQueueMerge, ReportsAReplacementAndNeverTouchesTheRecordInHand) {
    CommandQueue queue;
    EXPECT_EQ(queue.Push(Record(1, 7)), CommandQueue::PushResult::Added);
    // The popped record is the one the worker would be sending.
    std::optional<CommandRecord> inHand = queue.WaitPop([] { return false; });
    ASSERT_TRUE(inHand);
    // Taken by the worker: the next value is queued anew, the one in hand stays.
    EXPECT_EQ(queue.Push(Record(2, 7)), CommandQueue::PushResult::Added);
    // Record 3 has the same key as the still-queued record 2 and replaces it.
    EXPECT_EQ(queue.Push(Record(3, 7)), CommandQueue::PushResult::Replaced);
    EXPECT_EQ(inHand->payload[0], 1);
    // Not idle: record 3 is queued and the record in hand has not been marked finished.
    EXPECT_FALSE(queue.WaitIdle(std::chrono::milliseconds(0)));
    // Finished closes the record in hand; the queue becomes idle only once it has also been
    // drained.
    queue.Finished();
    EXPECT_EQ(Drain(queue), std::vector<int>{3});
    EXPECT_TRUE(queue.WaitIdle(std::chrono::milliseconds(0)));
}

// The keys of the real commands, through the link's builders: a first command
// is in hand (its reply held) while the pair queues behind it; a pair that
// merges reaches the amplifier as the second command alone.
TEST(CommandQueueMerge, KeysOfTheCommandCatalogue) {
    using Build = std::function<bool(DeviceLink&, bool sync)>;
    // first is sent while a held command is in hand; second is sent right after it; merges says
    // whether only the second should reach the amplifier.
    struct Case {
        const char* what;
        Build first;
        Build second;
        bool merges;
    };
    // d1 and d2 differ at index 2, and only d2 sets index 3, so the two delay or trim commands put
    // different bytes on the wire.
    ChannelArray<float> d1{}, d2{};
    d1[2] = 1.5f;
    d2[2] = 2.25f;
    d2[3] = 4.0f;
    ChannelArray<std::uint8_t> on{}, off{};
    on.fill(1);
    ChannelArray<std::uint16_t> m1{}, m2{};
    // Routing masks 0x03 and 0x05 on output 4 give the two routing commands different values.
    m1[4] = 0x03;
    m2[4] = 0x05;
    // Builds an EQ command for one scene, channel and band, so a row can change just one target at
    // a time.
    auto eq = [](int scene, int channel, int band, float gain) {
        return [=](DeviceLink& l, bool s) {
            return l.EQ_Ctrl(static_cast<std::uint8_t>(scene), 0,
                             static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(band),
                             1000, 2.0f, gain, s);
        };
    };
    // Builds an input-mix trim for one input and output range from the given values.
    auto inputTrim = [&](int input, int first, int last, const ChannelArray<std::uint8_t>& v) {
        return [=](DeviceLink& l, bool s) {
            return l.Input_Mix_Trim_Ctrl(0, 5, static_cast<std::uint8_t>(input), first, last, v, s);
        };
    };
    const Case cases[] = {
        // Pairs that merge: the same setting, another value.
        {"EQ band", eq(0, 2, 5, 1.0f), eq(0, 2, 5, -3.5f), true},
        {"main volume", [](DeviceLink& l, bool s) { return l.Main_Volume_Ctrl(-10, s); },
         [](DeviceLink& l, bool s) { return l.Main_Volume_Ctrl(-12, s); }, true},
        {"main mute", [](DeviceLink& l, bool s) { return l.Mute_Ctrl(1, s); },
         [](DeviceLink& l, bool s) { return l.Mute_Ctrl(0, s); }, true},
        {"crossover filter",
         [](DeviceLink& l, bool s) { return l.Filter_Ctrl(0, 0, 1, 2, 2, 80, 3, s); },
         [](DeviceLink& l, bool s) { return l.Filter_Ctrl(0, 0, 1, 2, 1, 95, 4, s); }, true},
        {"delay range", [&](DeviceLink& l, bool s) { return l.Delay_Ctrl(0, 0, 2, 3, d1, s); },
         [&](DeviceLink& l, bool s) { return l.Delay_Ctrl(0, 0, 2, 3, d2, s); }, true},
        {"trim", [&](DeviceLink& l, bool s) { return l.Trim_Ctrl(0, 0, 2, 2, d1, s); },
         [&](DeviceLink& l, bool s) { return l.Trim_Ctrl(0, 0, 2, 2, d2, s); }, true},
        {"output mute", [&](DeviceLink& l, bool s) { return l.Mute_Ch_Ctrl(0, 0, 1, 1, on, s); },
         [&](DeviceLink& l, bool s) { return l.Mute_Ch_Ctrl(0, 0, 1, 1, off, s); }, true},
        {"phase", [&](DeviceLink& l, bool s) { return l.Phase_Ctrl(0, 0, 6, 6, on, s); },
         [&](DeviceLink& l, bool s) { return l.Phase_Ctrl(0, 0, 6, 6, off, s); }, true},
        {"EQ bypass", [&](DeviceLink& l, bool s) { return l.PEQ_Bypass_Ctrl(0, 0, 0, 0, on, s); },
         [&](DeviceLink& l, bool s) { return l.PEQ_Bypass_Ctrl(0, 0, 0, 0, off, s); }, true},
        {"routing", [&](DeviceLink& l, bool s) { return l.Mix_Ch_Ctrl(0, 5, 4, 4, m1, s); },
         [&](DeviceLink& l, bool s) { return l.Mix_Ch_Ctrl(0, 5, 4, 4, m2, s); }, true},
        {"input-mix cell", inputTrim(1, 3, 3, on), inputTrim(1, 3, 3, off), true},
        {"amplifier mute", [](DeviceLink& l, bool s) { return l.Amp_Mute_Ctrl(1, s); },
         [](DeviceLink& l, bool s) { return l.Amp_Mute_Ctrl(0, s); }, true},
        // Pairs that must not: another target ...
        {"another band", eq(0, 2, 5, 1.0f), eq(0, 2, 6, 1.0f), false},
        {"another output", eq(0, 2, 5, 1.0f), eq(0, 3, 5, 1.0f), false},
        {"another scene", eq(0, 2, 5, 1.0f), eq(1, 2, 5, 1.0f), false},
        {"the other crossover filter",
         [](DeviceLink& l, bool s) { return l.Filter_Ctrl(0, 0, 1, 2, 2, 80, 3, s); },
         [](DeviceLink& l, bool s) { return l.Filter_Ctrl(0, 0, 1, 1, 2, 80, 3, s); }, false},
        {"another output range",
         [&](DeviceLink& l, bool s) { return l.Delay_Ctrl(0, 0, 2, 2, d1, s); },
         [&](DeviceLink& l, bool s) { return l.Delay_Ctrl(0, 0, 2, 3, d2, s); }, false},
        {"another source", [&](DeviceLink& l, bool s) { return l.Mix_Ch_Ctrl(0, 5, 4, 4, m1, s); },
         [&](DeviceLink& l, bool s) { return l.Mix_Ch_Ctrl(0, 6, 4, 4, m2, s); }, false},
        {"another input", inputTrim(1, 3, 3, on), inputTrim(2, 3, 3, on), false},
        {"another input-mix output", inputTrim(1, 3, 3, on), inputTrim(1, 4, 4, on), false},
        {"another command on the same outputs",
         [&](DeviceLink& l, bool s) { return l.Delay_Ctrl(0, 0, 2, 2, d1, s); },
         [&](DeviceLink& l, bool s) { return l.Trim_Ctrl(0, 0, 2, 2, d1, s); }, false},
        // ... or not a plain setter.
        {"source switch", [](DeviceLink& l, bool s) { return l.Source_Switch_Ctrl(0x51, s); },
         [](DeviceLink& l, bool s) { return l.Source_Switch_Ctrl(0x52, s); }, false},
        {"EQ reset", [](DeviceLink& l, bool s) { return l.PEQ_Reset_Ctrl(0, 0, {1}, s); },
         [](DeviceLink& l, bool s) { return l.PEQ_Reset_Ctrl(0, 0, {1}, s); }, false},
        {"link",
         [](DeviceLink& l, bool s) {
             // The two link commands differ only in their second argument, and as link commands
             // they must not merge.
             return l.CH_Link_Ctrl(0, 1, {{{0, 1}}}, s);
         },
         [](DeviceLink& l, bool s) {
             return l.CH_Link_Ctrl(0, 0, {{{0, 1}}}, s);
         },
         false},
        {"lock", [](DeviceLink& l, bool s) { return l.CH_Lock_Ctrl(0, 1, s); },
         [](DeviceLink& l, bool s) { return l.CH_Lock_Ctrl(0, 0, s); }, false},
        {"speaker role", [&](DeviceLink& l, bool s) { return l.CH_Type_Ctrl(0, 0, 1, 1, on, s); },
         [&](DeviceLink& l, bool s) { return l.CH_Type_Ctrl(0, 0, 1, 1, off, s); }, false},
        {"calibration", [](DeviceLink& l, bool s) { return l.IRC_Ctrl(0, 0x3, 0, s); },
         [](DeviceLink& l, bool s) { return l.IRC_Ctrl(0, 0x5, 0, s); }, false},
        {"test module", [](DeviceLink& l, bool s) { return l.IRC_Sel_Test_Module(1, s); },
         [](DeviceLink& l, bool s) { return l.IRC_Sel_Test_Module(2, s); }, false},
        {"memory write", [](DeviceLink& l, bool s) { return l.Set_MemData(0x100, 1, s); },
         [](DeviceLink& l, bool s) { return l.Set_MemData(0x100, 2, s); }, false},
    };
    // For each row, the expected reports are first taken from a separate link with nothing queued,
    // then compared with what the queued pair produces.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What each command alone puts on the wire.
        std::vector<OutputReport> expected;
        {
            test::LinkedAmplifier reference;
            // Clearing drops the reports written while the reference link opened, leaving only the
            // two commands.
            reference.amp.ClearWrittenReports();
            // Sync sends bypass the queue, so each command is written on its own.
            ASSERT_TRUE(c.first(reference.link, true));
            ASSERT_TRUE(c.second(reference.link, true));
            expected = reference.amp.WrittenReports();
            ASSERT_EQ(expected.size(), 2u);
        }
        // When the pair merges, only the second command's report is expected.
        if (c.merges) expected.erase(expected.begin());

        test::LinkedAmplifier a;
        // The writes made while opening are counted, so the wait below can tell when the source
        // switch has gone out.
        const std::size_t opened = a.amp.WriteCount();
        a.amp.HoldReplies(true);
        a.link.EnableCmdQueue();
        // The worker's first command waits for its held reply meanwhile.
        ASSERT_TRUE(a.link.Source_Switch_Ctrl(0x51, false));
        // One write past the opening ones means the worker has taken the source switch and is
        // waiting for its reply.
        ASSERT_TRUE(a.amp.WaitForWrites(opened + 1, 5s));
        a.amp.ClearWrittenReports();
        a.amp.ClearWrittenReports();
        ASSERT_TRUE(c.first(a.link, false));
        ASSERT_TRUE(c.second(a.link, false));
        // A pair that merges leaves one record queued; any other pair leaves two.
        EXPECT_EQ(a.link.QueuedCommandCount(), c.merges ? 1u : 2u);
        a.amp.HoldReplies(false);
        // Once the queue is idle every queued report is written, and the source switch was cleared
        // from the list before the pair was sent.
        ASSERT_TRUE(a.link.WaitCmdQueueIdle(5s));
        EXPECT_EQ(a.amp.WrittenReports(), expected);
        a.link.DisableCmdQueue();
    }
}

}  // namespace
}  // namespace kavelo
