#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "CliFixture.h"
#include "TracePort.h"
#include "control/DspOperations.h"
#include "control/ProfileTransfer.h"
#include "device/DeviceLink.h"
#include "sim/VirtualAmplifier.h"

namespace kavelo {
namespace {

// One host command as written: class, subcommand, optype and payload.
struct Sent {
    std::uint8_t cmd, subcmd, optype;
    std::vector<std::uint8_t> payload;
};

std::vector<Sent> Commands(const VirtualAmplifier& amp) {
    std::vector<Sent> out;
    for (const OutputReport& r : amp.WrittenReports()) {
        // 00 AA 55 length cmd subcmd optype payload... checksum
        const int length = r[3];
        Sent s{r[4], r[5], r[6], {}};
        s.payload.assign(r.begin() + 7, r.begin() + 4 + length);
        out.push_back(s);
    }
    return out;
}

constexpr std::uint8_t kDspClass = 1, kFlashClass = 2;
constexpr std::uint8_t kMainVolume = 0x02, kMute = 0x04, kFilter = 0x05, kEq = 0x06, kMix = 0x0B,
                       kLink = 0x0E, kLock = 0x0F, kBypass = 0x12, kMixTrim = 0x24;
constexpr std::uint8_t kSaveScene = 0x08, kReadScene = 0x09, kDeleteScene = 0x0A, kSceneName = 0x0B;

std::vector<Sent> Only(const std::vector<Sent>& all, std::uint8_t cmd, std::uint8_t subcmd) {
    std::vector<Sent> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                 [&](const Sent& s) { return s.cmd == cmd && s.subcmd == subcmd; });
    return out;
}

class ProfileTransferTest : public ::testing::Test {
protected:
    ProfileTransferTest() : link(amp, clock) {
        link.SetLinkConfig(87, 8, 6, 0, 0);
        link.OpenHIDDevice();
    }
    ~ProfileTransferTest() override { link.CloseHIDDevice(false); }

    VirtualAmplifier amp;
    test::NoSleepClock clock;
    DeviceLink link;
};

TEST_F(ProfileTransferTest, SceneWriteSendsEveryValueAndWaitsForEachReply) {
    DspState state;
    state.mainVolume = 40;
    state.inputSource = 5;
    state.inputs[2][3] = 0x3;
    state.inputMixVolume[5][4][7] = 77;
    state.channels[6].bypass = 0;
    std::vector<int> seen;
    // The queue gate stays closed: nothing of the profile may depend on it.
    const TransferResult r =
        SetReadCurProfileToMCU(link, state, [&](int done, int) { seen.push_back(done); });

    const auto sent = Commands(amp);
    // Main volume and mute (2), per output two filters and 31 bands (8 x 33 = 264),
    // roles, trims, mutes, phases, delays and EQ bypass (6), the routing of the
    // nine sources (9), and the mix levels of the 14 input channels (optical 2,
    // Bluetooth 2, AUX 2, high level 6, DMP 2; the other sources have none);
    // link off before the values and the lock after them (2).
    const int expected = 297;
    EXPECT_EQ(r.commands, expected);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(static_cast<int>(sent.size()), expected);
    ASSERT_EQ(static_cast<int>(seen.size()), expected);
    EXPECT_EQ(seen.back(), expected);

    // Position 40 is +6 dB, sent as 6 - 6 = 0; the mute follows.
    EXPECT_EQ(sent[0].subcmd, kMainVolume);
    EXPECT_EQ(sent[0].payload, std::vector<std::uint8_t>{0x00});
    EXPECT_EQ(sent[1].subcmd, kMute);
    // Link off, so that each value reaches its own output only.
    EXPECT_EQ(sent[2].subcmd, kLink);
    EXPECT_EQ(sent[2].payload, (std::vector<std::uint8_t>{0, 0, 0}));
    // Low-pass before high-pass, then the channel's bands.
    EXPECT_EQ(sent[3].subcmd, kFilter);
    EXPECT_EQ(sent[3].payload[3], 1);
    EXPECT_EQ(sent[4].payload[3], 2);
    // The lock as the profile has it, last.
    EXPECT_EQ(sent.back().subcmd, kLock);
    EXPECT_EQ(Only(sent, kDspClass, kEq).size(), 248u);

    // Every source's routing row, not only the selected source's.
    const auto mix = Only(sent, kDspClass, kMix);
    ASSERT_EQ(mix.size(), 9u);
    EXPECT_EQ(mix[2].payload, (std::vector<std::uint8_t>{0, 2, 0, 7, 1, 2, 1, 3, 3, 3, 1, 2}));

    // The mix levels are sent even with the gate closed.
    const auto trims = Only(sent, kDspClass, kMixTrim);
    ASSERT_EQ(trims.size(), 14u);
    const auto level = std::find_if(trims.begin(), trims.end(), [](const Sent& s) {
        return s.payload[1] == 5 && s.payload[2] == 4;
    });
    ASSERT_NE(level, trims.end());
    EXPECT_EQ(level->payload.back(), 77);

    const auto bypass = Only(sent, kDspClass, kBypass);
    ASSERT_EQ(bypass.size(), 1u);
    EXPECT_EQ(bypass[0].payload[4 + 6], 0);
}

// A profile saved with link and lock on leaves the amplifier linked and
// locked, with the partners as the roles make them and each right output
// holding its left one's EQ and crossover, as the model shows them.
TEST_F(ProfileTransferTest, LinkAndLockOfTheProfileReachTheAmplifier) {
    struct Case {
        const char* name;
        int link, lock;
        std::array<int, 2> roles;  // of outputs 0 and 1
        int heldLink, heldLock;
    };
    const Case cases[] = {
        {"linked front pair", 1, 1, {6, 12}, 1, 1},
        {"link without lock in the file", 1, 0, {6, 12}, 1, 1},
        {"locked only", 0, 1, {6, 12}, 0, 1},
        {"link but no partners", 1, 1, {6, 19}, 0, 1},
        {"neither", 0, 0, {6, 12}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The amplifier was linked otherwise before: nothing of that may stay.
        ASSERT_TRUE(link.CH_Link_Ctrl(0, 1, {{{4, 5}}}, true));
        DspState state;
        state.outputs[0] = c.roles[0];
        state.outputs[1] = c.roles[1];
        if (c.heldLink == 0 && c.link == 1)  // no output anywhere with a partner
            for (int o = 2; o < kOutputChannels; ++o) state.outputs[o] = 0;
        state.linkMode = c.link;
        state.lockMode = c.lock;
        state.channels[0].bands[4].eqGain = 5.0f;
        state.channels[1].bands[4].eqGain = -3.0f;
        state.channels[4].bands[4].eqGain = 2.0f;  // centre outputs 4 and 5 have no partners
        DspState shown = state;
        const auto pairs = SettleProfileLink(shown);
        EXPECT_EQ(shown.linkMode, c.heldLink);
        EXPECT_EQ(shown.lockMode, c.heldLock);
        ASSERT_TRUE(SetReadCurProfileToMCU(link, state).ok());
        const AmpSceneSettings& held = amp.LiveState().settings;
        EXPECT_EQ(held.linkMode, c.heldLink);
        EXPECT_EQ(held.lock, c.heldLock);
        // Output 4 kept its own band: the old link (4, 5) was ended first.
        EXPECT_EQ(held.channels[4].bands[4].gainInteger, 20);
        if (c.heldLink == 1) {
            // Front, rear and subwoofer pairs, each left onto right.
            ASSERT_EQ(pairs.size(), 3u);
            EXPECT_EQ(pairs[0], (std::array<int, 2>{0, 1}));
            EXPECT_EQ(held.linkPairCount, 3);
            EXPECT_FLOAT_EQ(shown.channels[1].bands[4].eqGain, 5.0f);
            EXPECT_EQ(held.channels[1].bands[4].gainInteger, 23);  // +5 dB, as shown
        } else {
            EXPECT_TRUE(pairs.empty());
            EXPECT_EQ(held.channels[1].bands[4].gainInteger, 15);  // its own -3 dB
        }
    }
}

TEST_F(ProfileTransferTest, MainVolumeOffIsSentAsSixtySix) {
    DspState state;
    state.mainVolume = 0;
    SetReadCurProfileToMCU(link, state);
    EXPECT_EQ(Commands(amp)[0].payload, std::vector<std::uint8_t>{66});
}

TEST_F(ProfileTransferTest, WholeWriteStoresEachSlotUnderItsNumberThenTheLiveState) {
    WholeProfile whole;
    whole.names[4] = {'A', 0};
    whole.validScenes = (1 << kSceneSlots) - 1;
    for (int k = 0; k < kSceneSlots; ++k) whole.scenes[k].channels[0].bypass = k % 2;
    const TransferResult r = SetReadWholeProfileToMCU(link, whole);
    const auto sent = Commands(amp);
    EXPECT_EQ(r.commands, static_cast<int>(sent.size()));

    const auto bypass = Only(sent, kDspClass, kBypass);
    ASSERT_EQ(bypass.size(), 11u);  // ten slots and the live state
    for (int k = 1; k <= kSceneSlots; ++k) {
        EXPECT_EQ(bypass[k - 1].payload[0], k);
        EXPECT_EQ(bypass[k - 1].payload[4], (k - 1) % 2);
    }
    EXPECT_EQ(bypass[10].payload[0], 0);

    // Each slot ends with its name and a store-now save; nothing follows the
    // save of a slot before the next slot's settings.
    std::vector<std::size_t> saves;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].cmd == kFlashClass && sent[i].subcmd == kSaveScene) saves.push_back(i);
    }
    ASSERT_EQ(saves.size(), 10u);
    for (int k = 1; k <= kSceneSlots; ++k) {
        const Sent& save = sent[saves[k - 1]];
        EXPECT_EQ(save.payload, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(k), 1}));
        const Sent& name = sent[saves[k - 1] - 1];
        EXPECT_EQ(name.subcmd, kSceneName);
        ASSERT_EQ(name.payload.size(), 18u);
        EXPECT_EQ(name.payload[0], k);
        EXPECT_EQ(name.payload[1], 16);
        EXPECT_EQ(name.payload[2], k == 5 ? 'A' : 0);
    }
    // The live state follows the last slot, starting with its main volume.
    const auto volume = std::find_if(sent.begin(), sent.end(), [](const Sent& s) {
        return s.cmd == kDspClass && s.subcmd == kMainVolume;
    });
    ASSERT_NE(volume, sent.end());
    EXPECT_GT(static_cast<std::size_t>(volume - sent.begin()), saves.back());
    EXPECT_EQ(Only(sent, kDspClass, kMainVolume).size(), 1u);
}

// Only the stored slots are written; the file's empty slots are emptied (or,
// when the file does not say which are stored, left alone); the current scene
// is stored last so that the amplifier marks it current.
TEST_F(ProfileTransferTest, WholeWriteKeepsEmptySlotsEmptyAndStoresTheCurrentSceneLast) {
    struct Row {
        const char* name;
        int valid;
        int current;
        bool known;
        std::vector<int> saved;    // in order
        std::vector<int> deleted;  // in order
    };
    const Row rows[] = {
        {"current first in the file", 0b101, 1, true, {3, 1}, {2, 4, 5, 6, 7, 8, 9, 10}},
        {"no current scene", 0b1000000010, 0, true, {2, 10}, {1, 3, 4, 5, 6, 7, 8, 9}},
        {"nothing stored", 0, 0, true, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"set not known", 0b100, 0, false, {3}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        amp.ClearWrittenReports();
        auto whole = std::make_unique<WholeProfile>();
        whole->validScenes = r.valid;
        whole->currentScene = r.current;
        whole->sceneSetKnown = r.known;
        const TransferResult result = SetReadWholeProfileToMCU(link, *whole);
        EXPECT_TRUE(result.ok());
        const auto sent = Commands(amp);
        std::vector<int> saved, deleted;
        for (const Sent& s : Only(sent, kFlashClass, kSaveScene)) saved.push_back(s.payload[0]);
        for (const Sent& s : Only(sent, kFlashClass, kDeleteScene)) deleted.push_back(s.payload[0]);
        EXPECT_EQ(saved, r.saved);
        EXPECT_EQ(deleted, r.deleted);
        // Settings go to stored slots and the live state only.
        std::vector<int> bypassScenes;
        for (const Sent& s : Only(sent, kDspClass, kBypass)) bypassScenes.push_back(s.payload[0]);
        std::vector<int> expected = r.saved;
        std::sort(expected.begin(), expected.end());
        if (r.current > 0) {
            expected.erase(std::find(expected.begin(), expected.end(), r.current));
            expected.push_back(r.current);
        }
        expected.push_back(0);
        EXPECT_EQ(bypassScenes, expected);
        if (r.current > 0) EXPECT_EQ(amp.CurrentSceneId(), r.current);
    }
}

// A silent amplifier: three unanswered commands in a row end the run, and
// what was never sent counts as failed, so a caller cannot mistake it for a
// complete write.
TEST_F(ProfileTransferTest, SilentAmplifierAbandonsTheRunAfterThreeMisses) {
    amp.SetSilent(true);
    cli::TracePort quick(amp, nullptr, 1);
    DeviceLink silentLink(quick, clock);
    silentLink.OpenHIDDevice();
    ASSERT_TRUE(silentLink.IsDeviceOpen());
    amp.ClearWrittenReports();
    const TransferResult r = SetReadCurProfileToMCU(silentLink, DspState{});
    EXPECT_GT(r.commands, 3);
    EXPECT_EQ(r.failed, r.commands);
    EXPECT_TRUE(r.abandoned);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(Commands(amp).size(), 3u);
    silentLink.CloseHIDDevice(false);
}

TEST_F(ProfileTransferTest, StopEndsTheRunBeforeTheNextCommand) {
    int sentBeforeStop = 0;
    const TransferResult r = SetReadWholeProfileToMCU(
        link, WholeProfile{}, [&](int done, int) { sentBeforeStop = done; },
        [&] { return sentBeforeStop >= 5; });
    EXPECT_TRUE(r.abandoned);
    EXPECT_EQ(r.failed, r.commands - 5);
    EXPECT_EQ(Commands(amp).size(), 5u);
}

TEST_F(ProfileTransferTest, IsolatedMissesDoNotEndTheRun) {
    // Every other reply is lost: the run goes on to the end.
    cli::TracePort quick(amp, nullptr, 1);
    DeviceLink flaky(quick, clock);
    flaky.OpenHIDDevice();
    int n = 0;
    const TransferResult r =
        SetReadCurProfileToMCU(flaky, DspState{}, [&](int, int) { amp.SetSilent(++n % 2 == 1); });
    EXPECT_FALSE(r.abandoned);
    EXPECT_EQ(r.failed, r.commands / 2);
    flaky.CloseHIDDevice(false);
}

TEST_F(ProfileTransferTest, SceneReadAsksForTheSceneAndAllTenNames) {
    ReadSceneIntoSlot(link, 7);
    const auto sent = Commands(amp);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].cmd, kFlashClass);
    EXPECT_EQ(sent[0].subcmd, kReadScene);
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{7, 255}));
    EXPECT_EQ(clock.slept, 0);  // acknowledged: the copy is ready, no pause
    for (const Sent& s : sent) {
        if (s.cmd == kDspClass) {
            EXPECT_EQ(s.payload[0], 7) << "subcmd " << int(s.subcmd);
        }
    }
    const auto names = Only(sent, kFlashClass, kSceneName);
    ASSERT_EQ(names.size(), 10u);
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(names[n - 1].payload[0], n);
    EXPECT_EQ(Only(sent, kDspClass, kEq).size(), 8u * 4u);
}

TEST_F(ProfileTransferTest, UnacknowledgedSceneCopyGetsTheSettleTime) {
    cli::TracePort quick(amp, nullptr, 1);
    DeviceLink slow(quick, clock);
    slow.OpenHIDDevice();
    amp.SetSilent(true);
    ReadSceneIntoSlot(slow, 2, [&](int done, int) {
        if (done == 1) amp.SetSilent(false);  // answers again after the copy
    });
    EXPECT_EQ(clock.slept, kSceneReadSettleMs);
    slow.CloseHIDDevice(false);
}

// What a whole-configuration save reads must all be answered: a lost reply is asked
// for once more; lost again, the read ends there and says it is incomplete.
TEST_F(ProfileTransferTest, WholeReadAsksOnceMoreThenGivesUp) {
    cli::TracePort quick(amp, nullptr, 1);
    struct Case {
        int drops;
        bool complete;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(c.drops);
        DeviceLink lossy(quick, clock);
        lossy.OpenHIDDevice();
        amp.ClearWrittenReports();
        // The second request asks for scene 1's roles.
        const std::size_t roles = amp.WriteCount() + 2;
        for (int d = 0; d < c.drops; ++d) amp.DropReplyToWrite(roles + d);
        const TransferResult r = ReadWholeConfiguration(lossy);
        EXPECT_EQ(r.ok(), c.complete);
        EXPECT_EQ(r.abandoned, !c.complete);
        const auto sent = Commands(amp);
        constexpr std::uint8_t kRoles = 0x0D;
        const auto asked = Only(sent, kDspClass, kRoles);
        ASSERT_GE(asked.size(), 2u);
        EXPECT_EQ(asked[0].payload[0], 1);
        EXPECT_EQ(asked[1].payload[0], 1);  // the same request again
        if (c.complete) {
            // Every scene and then the live state were read.
            EXPECT_EQ(asked.size(), 2u + 9u + 1u);
        } else {
            EXPECT_EQ(sent.size(), 3u);  // nothing after the second silence
        }
        lossy.CloseHIDDevice(false);
    }
}

struct NameCase {
    const char* name;
    std::vector<std::uint16_t> units;
    std::vector<std::uint8_t> bytes;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class SceneNameBytesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SceneNameBytesTest, FitsSixteenBytesWithoutCuttingACharacter) {
    SceneName slot{};
    for (std::size_t i = 0; i < GetParam().units.size(); ++i) {
        slot[2 * i] = static_cast<std::uint8_t>(GetParam().units[i]);
        slot[2 * i + 1] = static_cast<std::uint8_t>(GetParam().units[i] >> 8);
    }
    std::array<std::uint8_t, 16> expected{};
    std::copy(GetParam().bytes.begin(), GetParam().bytes.end(), expected.begin());
    EXPECT_EQ(SceneNameToDeviceBytes(slot), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SceneNameBytesTest,
    ::testing::Values(NameCase{"Empty", {}, {}},
                      NameCase{"Ascii", {'C', 'l', 'u', 'b'}, {'C', 'l', 'u', 'b'}},
                      NameCase{"TwoByte", {0xE9}, {0xC3, 0xA9}},
                      // Eight CJK characters need 24 bytes; five fit whole.
                      NameCase{"CutBeforeAWholeCharacter",
                               {0x4E2D, 0x4E2D, 0x4E2D, 0x4E2D, 0x4E2D, 0x4E2D, 0x4E2D, 0x4E2D},
                               {0xE4, 0xB8, 0xAD, 0xE4, 0xB8, 0xAD, 0xE4, 0xB8, 0xAD, 0xE4, 0xB8,
                                0xAD, 0xE4, 0xB8, 0xAD}},
                      NameCase{"SurrogatePair", {0xD83C, 0xDFB5}, {0xF0, 0x9F, 0x8E, 0xB5}},
                      NameCase{"LoneSurrogate", {0xD83C, 'x'}, {0xEF, 0xBF, 0xBD, 'x'}}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kavelo
