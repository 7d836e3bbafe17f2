/*
 * Applies crossover and EQ edits to the current output of a DspState and returns the device
 * commands they cause. Each edit changes the current output first, then every output SyncedWith
 * accepts for it, then the LinkPartner when that is zero or more. Synchronised outputs get their
 * own command as they change, and the partner's command comes last. Band edits go through
 * UpdateBand, which also keeps the EQ bypass in step with whether any band has gain; ReplaceBands
 * reuses that path and ResetEq uses InitBands. The step and limit helpers only compute values and
 * leave the state untouched.
 */
#include "control/EqOperations.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "control/DspOperations.h"
#include "control/ParseNumber.h"
#include "device/DspEncoding.h"

namespace kavelo {

namespace {

// A gain whose magnitude is at most this counts as no gain; comparisons between edited and shown
// values use the coarser 0.01 instead.
constexpr float kGainEpsilon = 0.001f;

bool ValidOutput(int n) { return n >= 0 && n < kOutputChannels; }

// An eqSize below 0 gives no bands and one above kEqBands is cut to kEqBands, so loops over bands
// stay inside the array.
int BandLimit(const ChannelState& ch) { return std::clamp(ch.eqSize, 0, kEqBands); }

EqCmd BandCmd(const DspState& state, int channel, int b) {
    const EqBand& band = state.channels[channel].bands[b];
    // A switched-off band is sent with gain 0 while its stored gain is kept, so switching it on
    // again restores that gain.
    return EqCmd{channel, b, band.freq, band.eqFactor, band.enable ? band.eqGain : 0.0f};
}

// Any filter value other than kHighPassFilter selects the low-pass filter.
CrossoverFilter& Filter(ChannelState& ch, int filter) {
    return filter == kHighPassFilter ? ch.crossover.hp : ch.crossover.lp;
}

// The outputs that follow the current one: the synchronised ones, in order.
template <class F>
void ForSynced(const DspState& state, int current, F f) {
    // Calls f in ascending index order for each output SyncedWith accepts.
    for (int i = 0; i < kOutputChannels; ++i)
        if (SyncedWith(state, current, i)) f(i);
}

}  // namespace

bool HasBandGain(const ChannelState& channel) {
    const int n = BandLimit(channel);
    // Only the first BandLimit bands count, and a switched-off band still counts with its stored
    // gain.
    return std::any_of(channel.bands.begin(), channel.bands.begin() + n,
                       [](const EqBand& b) { return std::fabs(b.eqGain) > kGainEpsilon; });
}

// ---------------------------------------------------------------- crossover

int LimitHighPass(const DspState& state, int channel, int fs) {
    const int lp = state.channels[channel].crossover.lp.fs;
    // A request above the low-pass corner returns that corner as it is, without the range clamp;
    // e.g. with the low-pass at 5000, 8000 gives 5000 while 10 gives kMinFrequency.
    if (fs > lp) return lp;
    return std::clamp(fs, kMinFrequency, kMaxFrequency);
}

int LimitLowPass(const DspState& state, int channel, int fs) {
    const int hp = state.channels[channel].crossover.hp.fs;
    // Mirror of LimitHighPass: below the high-pass corner the high-pass corner is returned
    // unclamped.
    if (fs < hp) return hp;
    return std::clamp(fs, kMinFrequency, kMaxFrequency);
}

OutputEdit ChangeFilter(DspState& state, int filter, const FilterChange& change, bool dragged) {
    OutputEdit edit;
    const int current = state.currChannel;
    if (!ValidOutput(current)) return edit;
    auto apply = [&](int channel) {
        CrossoverFilter& f = Filter(state.channels[channel], filter);
        if (change.type) SetFilterType(f, *change.type);
        if (change.slope) SetFilterSlope(f, *change.slope);
        // Type and slope are both set before the slope is brought to one the type allows, so
        // switching to Linkwitz-Riley with slope 3 ends on 4; the corner is set last and on its
        // own.
        if (change.type || change.slope) SetFilterSlope(f, SlopeForType(f.type, f.slope));
        if (change.fs) SetFilterFs(f, *change.fs);
    };
    apply(current);
    // A drag sends the current output before its followers, otherwise after them; the partner
    // changes after the synchronised outputs and its command is always last.
    if (dragged) edit.commands.push_back(FilterOf(state, current, filter));
    ForSynced(state, current, [&](int i) {
        apply(i);
        edit.commands.push_back(FilterOf(state, i, filter));
    });
    const int partner = LinkPartner(state, current);
    if (partner >= 0) apply(partner);
    if (!dragged) edit.commands.push_back(FilterOf(state, current, filter));
    if (partner >= 0) edit.commands.push_back(FilterOf(state, partner, filter));
    return edit;
}

int SlopeForType(int type, int slope) {
    // Only odd positive Linkwitz-Riley slopes change: 3 becomes 4, 7 becomes 8, and 9 is held at
    // kMaxFilterSlope (8).
    if (type != kLinkwitzRileyType || slope <= 0 || slope % 2 == 0) return slope;
    return std::min(slope + 1, kMaxFilterSlope);
}

std::optional<int> HighPassStep(const DspState& state, int channel, bool up) {
    const Crossover& x = state.channels[channel].crossover;
    if ((up && x.hp.fs >= kMaxFrequency) || (!up && x.hp.fs <= kMinFrequency)) return std::nullopt;
    // The stepped corner is capped at the low-pass corner, so the high-pass never passes it.
    return std::min(FrequencyStep(x.hp.fs, up), x.lp.fs);
}

std::optional<int> LowPassStep(const DspState& state, int channel, bool up) {
    const Crossover& x = state.channels[channel].crossover;
    if ((up && x.lp.fs >= kMaxFrequency) || (!up && x.lp.fs <= kMinFrequency)) return std::nullopt;
    // The stepped low-pass corner never goes below the high-pass corner.
    return std::max(FrequencyStep(x.lp.fs, up), x.hp.fs);
}

// ---------------------------------------------------------------- bands

OutputEdit UpdateBand(DspState& state, int b, int freq, float q, float gain, BandPath path) {
    OutputEdit edit;
    const int current = state.currChannel;
    if (!ValidOutput(current)) return edit;
    ChannelState& ch = state.channels[current];
    // An out-of-range band index changes nothing and returns no commands.
    if (b < 0 || b >= BandLimit(ch)) return edit;
    const int partner = LinkPartner(state, current);

    // Kept on the tenth the wire carries, as the amplifier will hold them.
    q = QuantiseEqFactor(q);
    gain = WireGain(gain);
    // An edit is measured against the band as its editors show it (no gain while
    // the band is switched off or the EQ bypassed): leaving a field as it was
    // changes nothing, and a gain the bypass or the band switch keeps hidden is
    // never lost to an edit of the frequency or Q. A replacement sets the band
    // exactly as given.
    const EqBand shown = ShownBand(ch, b);
    const EqBand& stored = ch.bands[b];
    const bool replace = path == BandPath::Replace;
    // A Replace always counts as a gain edit, so it also switches the band on; other paths count
    // the gain only when it differs from the shown one by 0.01 dB or more.
    const bool gainEdited = replace || std::fabs(gain - shown.eqGain) >= 0.01f;
    const bool shapeEdited = freq != shown.freq || std::fabs(q - shown.eqFactor) >= 0.01f;
    const bool audible = gainEdited && std::fabs(gain) > kGainEpsilon;
    // Nothing differs from the band as shown: no state change and no commands.
    if (!gainEdited && !shapeEdited) return edit;
    // A Replace that leaves the band as stored and enabled is skipped, unless the EQ is bypassed
    // and the gain is audible, because the bypass must still be lifted then.
    if (replace && !shapeEdited && std::fabs(gain - stored.eqGain) < 0.01f && stored.enable == 1 &&
        !(ch.bypass == 1 && audible))
        return edit;

    // Frequency and Q always change, gain and enable only on a gain edit. E.g. with the EQ
    // bypassed and 4 dB stored but shown as 0, moving only the frequency passes gain 0, which is
    // no gain edit, so the 4 dB stays.
    auto apply = [&](int o) {
        EqBand& band = state.channels[o].bands[b];
        band.freq = freq;
        band.eqFactor = q;
        if (!gainEdited) return;
        band.eqGain = gain;
        band.enable = 1;
    };
    apply(current);
    ForSynced(state, current, [&](int i) {
        apply(i);
        edit.commands.push_back(BandCmd(state, i, b));
    });
    if (partner >= 0) apply(partner);

    // A bypassed EQ stays bypassed until a band is given an audible gain; then
    // the gains it kept come back with that band. Otherwise the EQ is on exactly
    // while some band has a gain.
    std::uint8_t bypass = 0;
    // The bypass is decided from the current output after the edit and then copied to the
    // followers. E.g. setting the last non-zero gain of an active EQ to 0 leaves no band gain, so
    // bypass becomes 1.
    if (ch.bypass == 1) {
        bypass = audible ? 0 : 1;
        if (audible && HasBandGain(ch))
            LogPrintA("band %d of output %d edited: the bypassed EQ is on again\n", b, current);
    } else {
        bypass = HasBandGain(ch) ? 0 : 1;
    }
    // A drag sends the current band before the bypass commands; other paths send it after them,
    // followed by the partner's band.
    if (path == BandPath::Drag) edit.commands.push_back(BandCmd(state, current, b));
    if (ch.bypass != bypass) {
        ch.bypass = bypass;
        edit.commands.push_back(PeqBypassOf(state, current));
    }
    ForSynced(state, current, [&](int i) {
        if (state.channels[i].bypass == ch.bypass) return;
        state.channels[i].bypass = ch.bypass;
        edit.commands.push_back(PeqBypassOf(state, i));
    });
    if (partner >= 0 && state.channels[partner].bypass != bypass) {
        state.channels[partner].bypass = bypass;
        edit.commands.push_back(PeqBypassOf(state, partner));
    }
    if (path != BandPath::Drag) edit.commands.push_back(BandCmd(state, current, b));
    if (partner >= 0) edit.commands.push_back(BandCmd(state, partner, b));
    return edit;
}

EqBand ShownBand(const ChannelState& ch, int b) {
    // An out-of-range index reads the nearest end band.
    EqBand band = ch.bands[std::clamp(b, 0, kEqBands - 1)];
    // Any non-zero bypass hides the gain, as does a disabled band; the stored gain is not changed.
    if (ch.bypass != 0 || band.enable == 0) band.eqGain = 0.0f;
    return band;
}

BandValues BandFromEdits(const EqBand& shown, const std::string& freqText, const std::string& qText,
                         const std::string& gainText, float minGain, float maxGain,
                         const UnitSpellings& hz, const UnitSpellings& db) {
    BandValues v;
    const std::optional<int> freq = ReadTypedFrequency(freqText, hz);
    const std::optional<double> q = ReadTypedNumber(qText);
    const std::optional<double> gain = ReadTypedNumber(gainText, db);
    // Each unreadable field falls back to its shown value, and one such field sets refused.
    v.refused = !freq || !q || !gain;
    v.freq = std::clamp(freq.value_or(shown.freq), kMinFrequency, kMaxFrequency);
    v.q = q ? QuantiseEqFactor(*q) : shown.eqFactor;
    // A typed gain is first held to ±1e6 so the conversion to float stays in range, then to the
    // slider range; e.g. 25 with a maximum of 15 gives 15 and sets gainLimited.
    const float typed = gain ? static_cast<float>(std::clamp(*gain, -1e6, 1e6)) : shown.eqGain;
    v.gain = std::clamp(typed, minGain, maxGain);
    v.gainLimited = v.gain != typed;
    return v;
}

bool SameAsShown(const BandValues& v, const EqBand& shown) {
    // The 0.01 tolerance matches UpdateBand's, so values judged the same here are ones its Edit
    // path would ignore.
    return v.freq == shown.freq && std::fabs(v.q - shown.eqFactor) < 0.01f &&
           std::fabs(v.gain - shown.eqGain) < 0.01f;
}

std::optional<int> BandFreqStep(int freq, bool up) {
    if ((up && freq >= kMaxFrequency) || (!up && freq <= kMinFrequency)) return std::nullopt;
    return FrequencyStep(freq, up);
}

std::optional<float> BandQStep(float q, bool up) {
    // Q is kept in tenths, so a step goes to the next tenth beyond the stored
    // value (a half-tenth step would round back to where it started).
    const double at = static_cast<double>(q);
    if (up) {
        if (std::fabs(q - kMaxEqFactor) < 0.01f) return std::nullopt;
        // E.g. q 1.0 up: floor((1.0 + 0.01) * 10) + 1 = 11, giving 1.1; down: ceil((1.0 - 0.01) *
        // 10) - 1 = 9, giving 0.9. The 0.01 offset keeps a float just off the tenth from counting
        // as its neighbour.
        return QuantiseEqFactor((std::floor((at + 0.01) * 10.0) + 1.0) / 10.0);
    }
    if (std::fabs(q - kMinEqFactor) < 0.01f) return std::nullopt;
    return QuantiseEqFactor((std::ceil((at - 0.01) * 10.0) - 1.0) / 10.0);
}

std::optional<float> BandGainStep(float gain, bool up, float minGain, float maxGain) {
    if (up && std::fabs(gain - maxGain) < 0.01f) return std::nullopt;
    if (!up && std::fabs(gain - minGain) < 0.01f) return std::nullopt;
    // Steps are 0.1 dB clamped to the range, so 14.95 with a maximum of 15 steps to 15; only a
    // gain within 0.01 of the limit gives no step.
    return std::clamp(gain + (up ? 0.1f : -0.1f), minGain, maxGain);
}

OutputEdit ReplaceBands(DspState& state, const std::vector<EqBand>& bands) {
    OutputEdit edit;
    const int current = state.currChannel;
    if (!ValidOutput(current)) return edit;
    const int n = BandLimit(state.channels[current]);
    for (int b = 0; b < n; ++b) {
        const EqBand stored = state.channels[current].bands[b];
        if (b < static_cast<int>(bands.size())) {
            const EqBand& v = bands[static_cast<std::size_t>(b)];
            // Each band goes through UpdateBand on its own, so the bypass is decided again after
            // every band and the commands pile up band by band.
            edit.Append(UpdateBand(state, b, v.freq, v.eqFactor, v.eqGain, BandPath::Replace));
        } else if (std::fabs(stored.eqGain) > kGainEpsilon) {
            edit.Append(
                UpdateBand(state, b, stored.freq, stored.eqFactor, 0.0f, BandPath::Replace));
        }
    }
    return edit;
}

OutputEdit ToggleBandEnable(DspState& state, int b, float sliderGain) {
    OutputEdit edit;
    LogPrintA("OnEqEnable mEqIndex %d\n", b);
    const int current = state.currChannel;
    if (!ValidOutput(current) || b < 0 || b >= BandLimit(state.channels[current])) return edit;
    EqBand& band = state.channels[current].bands[b];
    // An enabled band is switched off only while the slider gain is audible; a disabled band is
    // switched on only when its stored gain differs from the slider gain.
    if (band.enable && std::fabs(sliderGain) > kGainEpsilon) {
        band.enable = 0;
        edit.commands.push_back(BandCmd(state, current, b));
    } else if (!band.enable && std::fabs(band.eqGain - sliderGain) > kGainEpsilon) {
        band.enable = 1;
        edit.commands.push_back(BandCmd(state, current, b));
    }
    // Synchronised outputs and the partner copy the current band's enable and get a command each,
    // even when the current band did not change.
    auto follow = [&](int i) {
        state.channels[i].bands[b].enable = band.enable;
        edit.commands.push_back(BandCmd(state, i, b));
    };
    ForSynced(state, current, follow);
    const int partner = LinkPartner(state, current);
    if (partner >= 0) follow(partner);
    return edit;
}

OutputEdit SetEqBypass(DspState& state, std::optional<int> bypass) {
    OutputEdit edit;
    const int current = state.currChannel;
    if (!ValidOutput(current)) return edit;
    ChannelState& ch = state.channels[current];
    // Any non-zero answer sets bypass 1; with no answer the bypass stays but is still sent for the
    // current output and every follower.
    if (bypass) ch.bypass = static_cast<std::uint8_t>(*bypass ? 1 : 0);
    edit.commands.push_back(PeqBypassOf(state, current));
    auto follow = [&](int i) {
        state.channels[i].bypass = ch.bypass;
        edit.commands.push_back(PeqBypassOf(state, i));
    };
    ForSynced(state, current, follow);
    const int partner = LinkPartner(state, current);
    if (partner >= 0) follow(partner);
    return edit;
}

std::vector<int> EqBypassOutputs(const DspState& state) {
    std::vector<int> out;
    const int current = state.currChannel;
    if (!ValidOutput(current)) return out;
    out.push_back(current);
    ForSynced(state, current, [&](int i) { out.push_back(i); });
    const int partner = LinkPartner(state, current);
    // The partner is added only when not already listed.
    if (partner >= 0 && std::find(out.begin(), out.end(), partner) == out.end())
        out.push_back(partner);
    return out;
}

OutputEdit ResetEq(DspState& state) {
    OutputEdit edit;
    const int current = state.currChannel;
    if (!ValidOutput(current)) return edit;
    auto refill = [&](int o) {
        ChannelState& c = state.channels[o];
        // Each output refills as many bands as its own BandLimit; the bypass is not touched.
        InitBands(c.bands.data(), BandLimit(c));
    };
    refill(current);
    ForSynced(state, current, [&](int i) {
        refill(i);
        // Synchronised outputs get one command per band, while the current output and the partner
        // are covered by the single reset command sent last.
        for (int j = 0; j < BandLimit(state.channels[i]); ++j)
            edit.commands.push_back(BandCmd(state, i, j));
    });
    const int partner = LinkPartner(state, current);
    PeqResetCmd reset{{current}};
    if (partner >= 0) {
        refill(partner);
        reset.channels.push_back(partner);
    }
    edit.commands.push_back(reset);
    return edit;
}

}  // namespace kavelo
