// Drags queue a setter per changed output at every move, and the queue keeps only
// the latest value of each setting. Against an amplifier that answers slowly, a
// random session of drags (with EQ resets between some of them) must still leave
// the amplifier holding exactly what the model holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "AmpReadBack.h"
#include "LinkedAmplifier.h"
#include "control/DspCommand.h"
#include "control/DspOperations.h"
#include "control/EqOperations.h"
#include "control/MixerGrid.h"
#include "control/OutputOperations.h"
#include "control/StateDiff.h"

namespace kavelo {
namespace {

using namespace std::chrono_literals;

constexpr int kMixSource = 5;

VolumeControls ControlsOf(const DspState& s) {
    VolumeControls controls;
    for (int n = 0; n < kOutputChannels; ++n) {
        controls.slider[n] = static_cast<int>(std::lround(s.channels[n].gain * 10.0f));
        controls.edit[n] = s.channels[n].gain;
    }
    return controls;
}

TEST(QueuedDrags, ARandomSessionOnASlowAmplifierEndsWithTheModel) {
    for (unsigned seed : {3u, 11u, 29u}) {
        SCOPED_TRACE(seed);
        test::LinkedAmplifier a;
        a.amp.SetReplyDelay(1ms);
        // Front and rear pairs linked, as a user links them; sent at once.
        const DspState start = test::ReadBackLive(a);
        DspState s = start;
        s.outputs = {1, 2, 3, 4, 0, 0, 0, 0};
        s.linkMode = s.lockMode = 1;
        ComputeLinkPairs(s);
        s.inputSource = kMixSource;
        for (const DspCommand& c : DiffStates(start, s))
            ASSERT_TRUE(SendDspCommand(a.link, c, true));
        s.syncFlags[0] = s.syncFlags[5] = s.syncFlags[6] = 1;

        std::mt19937 random(seed);
        auto pick = [&random](int lo, int hi) {
            return std::uniform_int_distribution<int>(lo, hi)(random);
        };
        MixerGrid grid(s, kMixSource);
        // One move of each kind of drag; `last` moves end on a value the amplifier
        // reports back as itself.
        const std::vector<std::function<DspCommands(bool last)>> drags = {
            [&](bool) {
                const int b = 7;
                const EqBand& band = s.channels[s.currChannel].bands[b];
                return UpdateBand(s, b, band.freq, band.eqFactor, pick(-36, 24) / 2.0f,
                                  BandPath::Drag)
                    .commands;
            },
            [&](bool) {
                return ChangeFilter(s, kHighPassFilter, FilterChange{pick(20, 400), {}, {}}, true)
                    .commands;
            },
            [&](bool) {
                return SetChVolumeSlider(s, s.currChannel, -10 * pick(0, 60), ControlsOf(s))
                    .commands;
            },
            [&](bool) {
                return ChangeChannelDelay(s, s.currChannel, pick(0, 120) / 8.0f).commands;
            },
            [&](bool last) {
                return SetMainVolume(s, last ? 12 + 7 * pick(0, 3) : pick(0, kMaxMainVolume))
                    .commands;
            },
            [&](bool) {
                const MixerCell cell{pick(0, 7), pick(0, 1)};
                return grid
                    .SetLevel(cell, pick(0, 100), grid.CellView(cell).enabled,
                              MixerGrid::LevelFrom::Slider)
                    .commands;
            },
        };

        a.link.EnableCmdQueue();
        const std::size_t writesBefore = a.amp.WriteCount();
        std::size_t queued = 0;
        auto queue = [&](const DspCommands& commands) {
            for (const DspCommand& c : commands) {
                ASSERT_TRUE(SendDspCommand(a.link, c, false)) << c;
                ++queued;
            }
        };
        for (int drag = 0; drag < 30; ++drag) {
            s.currChannel = pick(0, 7);
            if (pick(0, 5) == 0) queue(ResetEq(s).commands);  // never merges
            const auto& move = drags[static_cast<std::size_t>(pick(0, 5))];
            const int moves = pick(1, 25);
            for (int i = 1; i <= moves; ++i) queue(move(i == moves));
        }
        ASSERT_TRUE(a.link.WaitCmdQueueIdle(30s));
        EXPECT_LT(a.amp.WriteCount() - writesBefore, queued) << "nothing merged";
        a.link.DisableCmdQueue();
        EXPECT_EQ(test::SettingDifferences(test::ReadBackLive(a), s), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace kavelo
