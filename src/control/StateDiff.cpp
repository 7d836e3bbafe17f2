/*
 * Computes the commands that move the amplifier from one tuning to another, and builds tunings by
 * copying chosen fields between states. DiffStates compares the two states setting by setting and
 * emits a command only where they differ; its helpers compare bands and filters as they are sent,
 * collect link pairs, and fold all gain changes and all delay changes into one range command each.
 * WithSettingsOf and AtListeningLevelOf each return a copy of their first argument with some
 * fields replaced from the second.
 */
#include "control/StateDiff.h"

#include <type_traits>

#include "control/DspOperations.h"
#include "control/SpeakerRoles.h"

namespace kavelo {

namespace {

// A disabled band goes out with gain 0: changing the gain of a disabled band, or disabling one
// whose gain is already 0, produces no command.
float SentGain(const EqBand& band) { return band.enable ? band.eqGain : 0.0f; }

bool SameBand(const EqBand& a, const EqBand& b) {
    return a.freq == b.freq && a.eqFactor == b.eqFactor && SentGain(a) == SentGain(b);
}

bool SameFilter(const CrossoverFilter& a, const CrossoverFilter& b) {
    return a.fs == b.fs && a.type == b.type && a.slope == b.slope;
}

// Pairs exist only in link mode 1 and each is listed once from its lower output, so linkOutputs[0]
// = 1 and linkOutputs[1] = 0 give the single pair {0, 1}; entries pointing at themselves, at a
// lower index or past the last output add nothing.
LinkCmd LinkOf(const DspState& state) {
    LinkCmd link{state.linkMode, {}};
    if (state.linkMode != 1) return link;
    for (int i = 0; i < kOutputChannels; ++i) {
        const int j = state.linkOutputs[i];
        if (j > i && j < kOutputChannels) link.pairs.push_back({i, j});
    }
    return link;
}

// One command over the outputs from the first to the last that differ; the
// ones in between carry their (unchanged) target values.
template <class Cmd, class Value>
void AddRange(DspCommands& out, const DspState& from, const DspState& to, Value value) {
    // Example: gains differing only at outputs 2 and 5 give one command with first 2 and last 5;
    // when nothing differs, no command is added.
    int first = -1;
    int last = -1;
    for (int c = 0; c < kOutputChannels; ++c) {
        if (value(from.channels[c]) == value(to.channels[c])) continue;
        if (first < 0) first = c;
        last = c;
    }
    if (first < 0) return;
    Cmd cmd;
    cmd.first = first;
    cmd.last = last;
    // The value array is filled from `to` for every output, not only those from first to last.
    for (int c = 0; c < kOutputChannels; ++c) {
        // TrimCmd carries its values in gainDb and DelayCmd in ms; `if constexpr` keeps each
        // instantiation from naming the other's field.
        if constexpr (std::is_same_v<Cmd, TrimCmd>)
            cmd.gainDb[c] = value(to.channels[c]);
        else
            cmd.ms[c] = value(to.channels[c]);
    }
    out.push_back(cmd);
}

void AddOutput(DspCommands& out, const DspState& from, const DspState& to, int c) {
    const ChannelState& a = from.channels[c];
    const ChannelState& b = to.channels[c];
    // A changed role, high-pass or low-pass filter sends the whole setting taken from `to`, and
    // bands go one command per changed band, so an output with nothing changed adds nothing.
    if (from.outputs[c] != to.outputs[c]) out.push_back(ChannelTypeCmd{c, to.outputs[c]});
    if (!SameFilter(a.crossover.hp, b.crossover.hp))
        out.push_back(FilterOf(to, c, kHighPassFilter));
    if (!SameFilter(a.crossover.lp, b.crossover.lp)) out.push_back(FilterOf(to, c, kLowPassFilter));
    for (int k = 0; k < kEqBands; ++k) {
        if (SameBand(a.bands[k], b.bands[k])) continue;
        const EqBand& band = b.bands[k];
        out.push_back(EqCmd{c, k, band.freq, band.eqFactor, SentGain(band)});
    }
    if (a.bypass != b.bypass) out.push_back(PeqBypassOf(to, c));
}

}  // namespace

DspCommands DiffStates(const DspState& from, const DspState& to) {
    DspCommands out;
    if (from.inputSource != to.inputSource) {
        // A source that InputSource does not know sends nothing, even though it differs.
        if (const InputSourceInfo* source = InputSource(to.inputSource))
            out.push_back(SourceSwitchCmd{source->deviceCode});
    }
    if (from.mainVolume != to.mainVolume) out.push_back(MainVolumeCmd{to.mainVolume});
    if (from.mainVolumeMute != to.mainVolumeMute) out.push_back(MainMuteCmd{to.mainVolumeMute});
    // AmpMuteCmd takes a mute flag, the inverse of ampPower: power on sends 0, power off sends 1.
    if (from.ampPower != to.ampPower) out.push_back(AmpMuteCmd{to.ampPower ? 0 : 1});
    if (from.lockMode != to.lockMode) out.push_back(LockCmd{to.lockMode});
    // Compared and sent as LinkOf derives them, so link entries that form no pair never cause a
    // command.
    if (!(LinkOf(from) == LinkOf(to))) out.push_back(LinkOf(to));
    for (int c = 0; c < kOutputChannels; ++c) AddOutput(out, from, to, c);
    AddRange<TrimCmd>(out, from, to, [](const ChannelState& ch) { return ch.gain; });
    AddRange<DelayCmd>(out, from, to, [](const ChannelState& ch) { return ch.delay; });
    for (int c = 0; c < kOutputChannels; ++c) {
        if (from.channels[c].mute != to.channels[c].mute)
            out.push_back(ChannelMuteCmd{c, to.channels[c].mute});
    }
    for (int c = 0; c < kOutputChannels; ++c) {
        if (from.channels[c].phase != to.channels[c].phase)
            out.push_back(PhaseCmd{c, to.channels[c].phase});
    }
    for (int s = 0; s < kInputSources; ++s) {
        for (int c = 0; c < kOutputChannels; ++c) {
            if (from.inputs[s][c] != to.inputs[s][c]) out.push_back(MixCmd{s, c, to.inputs[s][c]});
        }
    }
    for (int s = 0; s < kInputSources; ++s) {
        // Only the channels InputChannelCount reports for each source are compared; entries beyond
        // them never produce a command.
        for (int i = 0; i < InputChannelCount(s); ++i) {
            for (int c = 0; c < kOutputChannels; ++c) {
                const int level = to.inputMixVolume[s][i][c];
                if (from.inputMixVolume[s][i][c] != level)
                    out.push_back(InputMixTrimCmd{s, i, c, level});
            }
        }
    }
    return out;
}

// Each field copied here is a setting the amplifier holds; a new such field in DspState needs a
// line here too, or it is kept from `current`.
DspState WithSettingsOf(DspState current, const DspState& settings) {
    current.inputSource = settings.inputSource;
    current.mainVolume = settings.mainVolume;
    current.mainVolumeMute = settings.mainVolumeMute;
    current.ampPower = settings.ampPower;
    current.channels = settings.channels;
    current.inputs = settings.inputs;
    current.inputMixVolume = settings.inputMixVolume;
    current.outputs = settings.outputs;
    current.linkMode = settings.linkMode;
    current.lockMode = settings.lockMode;
    current.linkOutputs = settings.linkOutputs;
    return current;
}

// `tuning` is taken by value, so the caller's state is left as it was.
DspState AtListeningLevelOf(DspState tuning, const DspState& now) {
    tuning.mainVolume = now.mainVolume;
    tuning.mainVolumeMute = now.mainVolumeMute;
    tuning.ampPower = now.ampPower;
    return tuning;
}

}  // namespace kavelo
