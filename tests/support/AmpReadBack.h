/*
 * Compares an amplifier's settings after a round trip. SettingDifferences walks two DspState
 * values setting by setting and returns a readable name for each one that disagrees, so an empty
 * result means they match. ReadBackLive builds the first argument: it runs the status read over
 * the link and replays only the replies that this read produced into a fresh ControllerModel.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkedAmplifier.h"
#include "control/DspOperations.h"
#include "control/DspRecords.h"
#include "control/ReadBack.h"

namespace kavelo::test {

// Every setting the amplifier keeps that the read-back `a` and the target `b`
// disagree on, by name.
inline std::vector<std::string> SettingDifferences(const DspState& a, const DspState& b) {
    std::vector<std::string> out;
    auto check = [&out](bool same, const std::string& what) {
        if (!same) out.push_back(what);
    };
    check(a.inputSource == b.inputSource, "source");
    check(a.mainVolume == b.mainVolume, "main volume");
    check(a.mainVolumeMute == b.mainVolumeMute, "main mute");
    check(a.ampPower == b.ampPower, "amplifier power");
    check(a.linkMode == b.linkMode, "link");
    check(a.lockMode == b.lockMode, "lock");
    // Each channel's names carry a prefix, so a gain mismatch on channel 2 reads "ch2 gain".
    for (int c = 0; c < kOutputChannels; ++c) {
        const std::string ch = "ch" + std::to_string(c) + " ";
        const ChannelState& x = a.channels[c];
        const ChannelState& y = b.channels[c];
        check(a.outputs[c] == b.outputs[c], ch + "role");
        check(x.gain == y.gain, ch + "gain");
        check(x.delay == y.delay, ch + "delay");
        check(x.mute == y.mute, ch + "mute");
        check(x.phase == y.phase, ch + "phase");
        check(x.bypass == y.bypass, ch + "bypass");
        // The high and low pass compare only frequency, type and slope; the filters' bypass flag
        // is not compared here.
        for (const auto& [f, g, name] : {std::tuple{x.crossover.hp, y.crossover.hp, "hp"},
                                         std::tuple{x.crossover.lp, y.crossover.lp, "lp"}}) {
            check(f.fs == g.fs && f.type == g.type && f.slope == g.slope, ch + name);
        }
        for (int k = 0; k < kEqBands; ++k) {
            const EqBand& p = x.bands[k];
            const EqBand& q = y.bands[k];
            // A disabled band counts as 0 dB. Two disabled bands with different stored gains
            // therefore agree, as do a disabled band and an enabled one at 0 dB. Frequency and
            // factor must still match.
            const float pg = p.enable ? p.eqGain : 0.0f;
            const float qg = q.enable ? q.eqGain : 0.0f;
            check(p.freq == q.freq && p.eqFactor == q.eqFactor && pg == qg,
                  ch + "band " + std::to_string(k));
        }
        // Partners are compared only when the read-back side is linked, since ReadBackLive derives
        // them only in that case.
        if (a.linkMode == 1) check(a.linkOutputs[c] == b.linkOutputs[c], ch + "partner");
    }
    for (int s = 0; s < kInputSources; ++s) {
        for (int c = 0; c < kOutputChannels; ++c) {
            check(a.inputs[s][c] == b.inputs[s][c],
                  "routing s" + std::to_string(s) + " ch" + std::to_string(c));
            // Sources differ in how many input channels they have, so the level check covers only
            // InputChannelCount(s) of them.
            for (int i = 0; i < InputChannelCount(s); ++i)
                check(a.inputMixVolume[s][i][c] == b.inputMixVolume[s][i][c],
                      "level s" + std::to_string(s) + " in" + std::to_string(i) + " ch" +
                          std::to_string(c));
        }
    }
    return out;
}

// The amplifier's live settings as the application reads them back (immediate
// queries, so the link's queue may be running meanwhile).
inline DspState ReadBackLive(LinkedAmplifier& a) {
    // The message count is taken before the read, so replies recorded earlier in the test are not
    // replayed.
    const std::size_t first = a.main.Messages().size();
    // A failed read is recorded without stopping the test; whatever replies did arrive are still
    // replayed.
    EXPECT_EQ(RunStatusInit(a.link), 0);
    ControllerModel model;
    const std::vector<DeviceMessage> messages = a.main.Messages();
    for (std::size_t i = first; i < messages.size(); ++i) {
        const DeviceMessage& m = messages[i];
        // wParam holds the setting's code and lParam its value.
        const int code = static_cast<int>(m.wParam);
        if (m.id == WM_READ_DSP_VALUE) ApplyDspValue(model, code, m.lParam);
        if (m.id == WM_READ_MCU_VALUE) ApplyMcuValue(model, code, m.lParam, true);
    }
    // Link partners are computed from the read-back values rather than taken from a reply.
    if (model.live.linkMode == 1) ComputeLinkPairs(model.live);
    return model.live;
}

}  // namespace kavelo::test
