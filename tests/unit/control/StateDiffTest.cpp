// The difference engine against the virtual amplifier: the commands it finds
// turn the amplifier's settings into the target exactly (checked by a full
// read-back, compared field by field here), and only what differs is sent.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "AmpReadBack.h"
#include "LinkedAmplifier.h"
#include "control/DspOperations.h"
#include "control/EditHistory.h"
#include "control/ReadBack.h"
#include "control/StateDiff.h"

namespace kavelo {
namespace {

using test::SettingDifferences;

class StateDiffTest : public test::LinkedAmplifier, public ::testing::Test {
protected:
    DspState ReadBack() { return test::ReadBackLive(*this); }
    void Send(const DspCommands& commands) {
        for (const DspCommand& c : commands) ASSERT_TRUE(SendDspCommand(link, c, true)) << c;
    }
};

// One edit each, as a user makes them; the commands are exactly the ones
// listed, and the amplifier ends up holding the target.
TEST_F(StateDiffTest, EachKindOfEditBecomesItsOwnCommands) {
    const DspState start = ReadBack();
    struct Case {
        const char* name;
        std::function<void(DspState&)> edit;
        std::vector<std::string> commands;
    };
    const std::vector<Case> cases = {
        {"nothing", [](DspState&) {}, {}},
        {"main volume", [](DspState& s) { s.mainVolume = 12; }, {"MainVolume p12"}},
        {"main mute", [](DspState& s) { s.mainVolumeMute = 1; }, {"MainMute 1"}},
        // The amplifier is switched off by muting it.
        {"amplifier off", [](DspState& s) { s.ampPower = 0; }, {"AmpMute 1"}},
        {"source", [](DspState& s) { s.inputSource = 2; }, {"SourceSwitch 0x53"}},
        {"source and power together",
         [](DspState& s) {
             s.inputSource = 5;
             s.ampPower = 0;
         },
         {"SourceSwitch 0x56", "AmpMute 1"}},
        {"role", [](DspState& s) { s.outputs[3] = 9; }, {"ChannelType ch3 role 9"}},
        {"high-pass",
         [](DspState& s) {
             s.channels[1].crossover.hp.fs = 80;
             s.channels[1].crossover.hp.slope = 3;
         },
         {"Filter ch1 hp type 2 fs 80 slope 3"}},
        {"band",
         [](DspState& s) {
             s.channels[0].bands[4] = EqBand{-3.5f, 2.0f, 250, 1};
         },
         {"Eq ch0 band 4 250 Hz q 2 gain -3.5"}},
        {"disabled band is flat",
         [](DspState& s) {
             s.channels[6].bands[9].eqGain = 4.0f;
             s.channels[6].bands[9].enable = 0;
         },
         {}},
        {"bypass", [](DspState& s) { s.channels[2].bypass = 0; }, {"PeqBypass ch2 0"}},
        {"two gains in one command",
         [](DspState& s) {
             s.channels[2].gain = -6.0f;
             s.channels[5].gain = -12.0f;
         },
         {"Trim 2..5 [-6 0 0 -12]"}},
        {"delay", [](DspState& s) { s.channels[7].delay = 1.5f; }, {"Delay 7..7 [1.5]"}},
        {"mute and phase",
         [](DspState& s) {
             s.channels[4].mute = 1;
             s.channels[4].phase = 1;
         },
         {"ChannelMute ch4 1", "Phase ch4 1"}},
        {"routing", [](DspState& s) { s.inputs[5][6] = 0x5; }, {"Mix source 5 ch6 mask 0x5"}},
        {"mix level",
         [](DspState& s) { s.inputMixVolume[5][2][1] = 60; },
         {"InputMixTrim source 5 in2 ch1 60"}},
        {"lock", [](DspState& s) { s.lockMode = 1; }, {"Lock 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DspState target = start;
        c.edit(target);
        const DspCommands commands = DiffStates(start, target);
        std::vector<std::string> described;
        for (const DspCommand& cmd : commands) described.push_back(DescribeDspCommand(cmd));
        EXPECT_EQ(described, c.commands);
        Send(commands);
        EXPECT_EQ(SettingDifferences(ReadBack(), target), std::vector<std::string>{});
        Send(DiffStates(target, start));  // and back
        EXPECT_EQ(SettingDifferences(ReadBack(), start), std::vector<std::string>{});
    }
}

TEST_F(StateDiffTest, LinkCarriesItsPairs) {
    DspState start = ReadBack();
    DspState target = start;
    target.outputs = {1, 2, 3, 4, 0, 0, 0, 0};  // front and rear pairs
    target.linkMode = 1;
    target.lockMode = 1;
    ComputeLinkPairs(target);
    Send(DiffStates(start, target));
    EXPECT_EQ(SettingDifferences(ReadBack(), target), std::vector<std::string>{});
    Send(DiffStates(target, start));
    EXPECT_EQ(SettingDifferences(ReadBack(), start), std::vector<std::string>{});
}

// Random tunings one after another, as a session of edits would leave them;
// undoing them all through the history returns the amplifier to where it began.
TEST_F(StateDiffTest, UndoingARandomSessionRestoresTheStartExactly) {
    const DspState start = ReadBack();
    for (unsigned seed : {1u, 7u, 42u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&random](int lo, int hi) {
            return std::uniform_int_distribution<int>(lo, hi)(random);
        };
        const std::vector<std::function<void(DspState&)>> edits = {
            // Positions the amplifier reports back as themselves (0 and 40 are not).
            [&](DspState& s) { s.mainVolume = 12 + 7 * pick(0, 3); },
            [&](DspState& s) { s.channels[pick(0, 7)].gain = static_cast<float>(-pick(0, 60)); },
            [&](DspState& s) { s.channels[pick(0, 7)].delay = pick(0, 120) / 8.0f; },
            [&](DspState& s) { s.channels[pick(0, 7)].phase = pick(0, 1); },
            [&](DspState& s) { s.channels[pick(0, 7)].mute = pick(0, 1); },
            [&](DspState& s) { s.channels[pick(0, 7)].bypass = static_cast<uint8_t>(pick(0, 1)); },
            [&](DspState& s) { s.outputs[pick(0, 7)] = pick(0, 24); },
            [&](DspState& s) {
                EqBand& b = s.channels[pick(0, 7)].bands[pick(0, kEqBands - 1)];
                b.freq = pick(20, 20000);
                b.eqFactor = QuantiseEqFactor(pick(5, 90) / 10.0);
                b.eqGain = pick(-36, 24) / 2.0f;
            },
            [&](DspState& s) {
                CrossoverFilter& f = pick(0, 1) ? s.channels[pick(0, 7)].crossover.hp
                                                : s.channels[pick(0, 7)].crossover.lp;
                f.fs = pick(20, 20000);
                f.type = pick(1, 3);
                f.slope = pick(0, 7);
            },
            [&](DspState& s) { s.inputs[5][pick(0, 7)] = pick(0, 63); },
            [&](DspState& s) { s.inputMixVolume[5][pick(0, 5)][pick(0, 7)] = pick(0, 100); },
            [&](DspState& s) { s.ampPower = static_cast<uint8_t>(pick(0, 1)); },
            // The sources a user can pick (the hidden ones are never selected).
            [&](DspState& s) {
                static constexpr int kVisible[] = {0, 2, 3, 5, 6};
                s.inputSource = kVisible[pick(0, 4)];
            },
        };
        EditHistory history;
        DspState current = start;
        for (int step = 0; step < 25; ++step) {
            DspState next = current;
            edits[pick(0, static_cast<int>(edits.size()) - 1)](next);
            Send(DiffStates(current, next));
            history.Push(current);
            current = next;
        }
        EXPECT_EQ(SettingDifferences(ReadBack(), current), std::vector<std::string>{});
        while (std::optional<DspState> back = history.Undo(current)) {
            Send(DiffStates(current, *back));
            current = *back;
        }
        EXPECT_EQ(SettingDifferences(ReadBack(), start), std::vector<std::string>{});
    }
}

// The A/B comparison plays a tuning at the level the user listens at: the
// main volume, its mute and the power are not part of a tuning.
TEST(ListeningLevel, TakenFromNowTheTuningFromTheSlot) {
    DspState slot;
    slot.mainVolume = 28;
    slot.mainVolumeMute = 0;
    slot.ampPower = 1;
    slot.channels[2].gain = -4.0f;
    slot.inputSource = 3;
    DspState now;
    now.mainVolume = 12;
    now.mainVolumeMute = 1;
    now.ampPower = 0;
    const DspState heard = AtListeningLevelOf(slot, now);
    EXPECT_EQ(heard.mainVolume, 12);
    EXPECT_EQ(heard.mainVolumeMute, 1);
    EXPECT_EQ(heard.ampPower, 0);
    EXPECT_EQ(heard.channels[2].gain, -4.0f);
    EXPECT_EQ(heard.inputSource, 3);
    for (const DspCommand& c : DiffStates(now, heard)) {
        EXPECT_FALSE(std::holds_alternative<MainVolumeCmd>(c)) << c;
        EXPECT_FALSE(std::holds_alternative<MainMuteCmd>(c)) << c;
        EXPECT_FALSE(std::holds_alternative<AmpMuteCmd>(c)) << c;
    }
}

TEST(EditHistory, UndoRedoAndItsLimits) {
    auto state = [](int volume) {
        DspState s;
        s.mainVolume = volume;
        return s;
    };
    // The volume of a step taken back, or -1 when there was none.
    auto volume = [](const std::optional<DspState>& s) { return s ? s->mainVolume : -1; };
    EditHistory history(3);
    EXPECT_FALSE(history.Undo(state(0)));
    for (int v = 1; v <= 5; ++v) history.Push(state(v - 1));  // 0 -> 1 -> ... -> 5
    EXPECT_EQ(history.UndoCount(), 3u);                       // the oldest went
    EXPECT_EQ(volume(history.Undo(state(5))), 4);
    EXPECT_EQ(volume(history.Undo(state(4))), 3);
    EXPECT_EQ(volume(history.Redo(state(3))), 4);
    EXPECT_EQ(volume(history.Undo(state(4))), 3);
    EXPECT_EQ(volume(history.Undo(state(3))), 2);
    EXPECT_FALSE(history.Undo(state(2)));
    EXPECT_EQ(history.RedoCount(), 3u);
    history.Push(state(2));  // a new edit: nothing left to redo
    EXPECT_EQ(history.RedoCount(), 0u);
    EXPECT_FALSE(history.Redo(state(9)));
    history.Clear();
    EXPECT_EQ(history.UndoCount(), 0u);
}

}  // namespace
}  // namespace kavelo
