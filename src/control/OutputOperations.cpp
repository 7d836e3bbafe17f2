/*
 * Turns edits of outputs, link, lock and main volume into changes to DspState and commands for the
 * amplifier. Each operation changes the model in place. It returns an OutputEdit holding the
 * commands in send order and bit masks of the outputs whose volume or delay controls must be
 * redrawn. Volume and delay changes carry the same difference to synchronised outputs and the link
 * partner, starting from the VolumeControls the caller reads off the screen. Compound operations
 * such as switching link on build their result from smaller ones through OutputEdit::Append.
 */
#include "control/OutputOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/Log.h"
#include "control/DspOperations.h"
#include "control/RoleOperations.h"
#include "control/SpeakerRoles.h"

namespace kavelo {

namespace {

// The bit for output n in the uint8_t masks of OutputEdit; n must be below 8 to fit.
std::uint8_t Bit(int n) { return static_cast<std::uint8_t>(1u << n); }

bool ValidOutput(int n) { return n >= 0 && n < kOutputChannels; }

// What an edit showing `gainDb` reads back as.
float EditNumber(float gainDb, int sliderMinimum) {
    // At or below the slider minimum the edit shows the off text, which reads back as
    // kMinOutputGain. Otherwise the gain is truncated toward zero, so -12.7 reads back as -12.
    return OutputGainToSlider(gainDb) <= sliderMinimum
               ? kMinOutputGain
               : static_cast<float>(static_cast<int>(gainDb));
}

LinkCmd Unlinked() { return LinkCmd{0, {}}; }

}  // namespace

// The later edit's commands go after this edit's, and the shown masks are ORed. A later stop
// replaces an earlier one, while -1 leaves the earlier one in place.
void OutputEdit::Append(const OutputEdit& later) {
    commands.insert(commands.end(), later.commands.begin(), later.commands.end());
    volumeShown |= later.volumeShown;
    delayShown |= later.delayShown;
    if (later.delayStoppedBy >= 0) delayStoppedBy = later.delayStoppedBy;
}

std::string VolumeText(float gainDb, int sliderMinimum, const std::string& offText,
                       const std::string& unit) {
    // Uses the same threshold as EditNumber, so the text and the number read back from it agree;
    // -3.9 dB shows as "-3" plus the unit.
    if (OutputGainToSlider(gainDb) <= sliderMinimum) return offText;
    return std::to_string(static_cast<int>(gainDb)) + unit;
}

std::string DelayUnitSuffix(DelayUnit unit) {
    // Any unit other than Ms or Cm gets " in".
    return unit == DelayUnit::Ms ? " ms" : unit == DelayUnit::Cm ? " cm" : " in";
}

namespace {
// The number of a delay as the display writes it in `unit` (no unit).
std::string DelayNumber(double shown, DelayUnit unit) {
    char text[32];
    // Milliseconds get three decimals and cm or in get two: 1.5 ms shows as "1.500".
    std::snprintf(text, sizeof text, unit == DelayUnit::Ms ? "%.3f" : "%.2f", shown);
    return text;
}
}  // namespace

std::string DelayText(float ms, DelayUnit unit, const std::string& unitSuffix) {
    return DelayNumber(DelayShown(ms, unit), unit) + unitSuffix;
}

std::string DelayText(float ms, DelayUnit unit) {
    return DelayText(ms, unit, DelayUnitSuffix(unit));
}

bool SyncedWith(const DspState& state, int n, int i) {
    // Both outputs must carry sync flag 1; an output never follows itself.
    return ValidOutput(n) && ValidOutput(i) && i != n && state.syncFlags[n] == 1 &&
           state.syncFlags[i] == 1;
}

int LinkPartner(const DspState& state, int n) {
    // A partner exists only in link mode. A linkOutputs entry of -1, out of range or pointing back
    // at n gives -1.
    if (state.linkMode != 1 || !ValidOutput(n)) return -1;
    const int k = state.linkOutputs[n];
    return ValidOutput(k) && k != n ? k : -1;
}

ModeControls ModeControlsOf(const DspState& state) {
    ModeControls m;
    // Link stays available only while no output has sync flag 1.
    m.linkEnabled =
        std::none_of(state.syncFlags.begin(), state.syncFlags.end(), [](int f) { return f == 1; });
    m.syncEnabled = state.linkMode != 1;
    m.roleButtonsEnabled = state.lockMode != 1;
    return m;
}

std::uint8_t SelectedChannelButtons(const DspState& state, int n) {
    std::uint8_t selected = 0;
    // Selects n and every synchronised output, whether or not n itself is synchronised.
    for (int i = 0; i < kOutputChannels; ++i)
        if (i == n || state.syncFlags[i] == 1) selected |= Bit(i);
    const int k = LinkPartner(state, n);
    if (k >= 0) selected |= Bit(k);
    return selected;
}

std::uint32_t SelectedSpeakers(const DspState& state, int n) {
    // Role 0 has no speaker; the loop also starts at role 1, so bit 0 is never set.
    if (!ValidOutput(n) || state.outputs[n] < 1) return 0;
    std::uint32_t selected = 0;
    const int k = LinkPartner(state, n);
    for (int r = 1; r < kSpeakerRoles; ++r)
        if (state.outputs[n] == r || (k >= 0 && state.outputs[k] == r)) selected |= 1u << r;
    return selected;
}

void RememberSyncVolume(DspState& state, int n, bool on, const VolumeControls& controls) {
    if (!ValidOutput(n)) return;
    // Off stores 1 and 1.0f; 1.0f in syncVolumeValue is the marker that ChangeChannelVolume and
    // SetChSynchronize read as "no remembered volume".
    state.syncVolumePos[n] = on ? controls.slider[n] : 1;
    state.syncVolumeValue[n] = on ? controls.edit[n] : 1.0f;
}

OutputEdit ChangeChannelVolume(DspState& state, int n, float gainDb, bool fromEdit,
                               VolumeControls controls) {
    OutputEdit edit;
    if (!ValidOutput(n)) return edit;
    // n is marked for redraw even when its gain is unchanged, so its controls show the model
    // again.
    edit.volumeShown |= Bit(n);
    ChannelState& ch = state.channels[n];
    // An unchanged gain sends nothing and moves no follower.
    if (ch.gain == gainDb) return edit;
    const float d = gainDb - ch.gain;
    ch.gain = gainDb;
    edit.commands.push_back(TrimOf(state, n));
    // n's controls show the new value by now; a remembered volume is taken from them.
    controls.slider[n] = OutputGainToSlider(gainDb);
    controls.edit[n] = EditNumber(gainDb, controls.minimum);

    // Slider limits are gain x 10: -600 and 0 give -60 and 0 dB.
    const float lo = controls.minimum / 10.0f;
    const float hi = controls.maximum / 10.0f;
    auto follow = [&](int i, float from) {
        state.channels[i].gain = std::clamp(from + d, lo, hi);
        edit.commands.push_back(TrimOf(state, i));
        edit.volumeShown |= Bit(i);
    };
    for (int i = 0; i < kOutputChannels; ++i) {
        // Followers are the outputs synchronised with n whose remembered volume is not the 1.0f
        // marker.
        if (!SyncedWith(state, n, i) || state.syncVolumeValue[i] == 1.0f) continue;
        // Stores n's updated slider and edit values as n's remembered volume.
        RememberSyncVolume(state, n, true, controls);
        // A follower starts from its shown edit number or from its slider / 10, adds d, and is
        // clamped. For example, with n moved from -20 to -15 dB (d = +5), a follower at -18 dB
        // goes to -13 dB, and one at -2 dB stops at 0.
        follow(i, fromEdit ? controls.edit[i] : controls.slider[i] / 10.0f);
    }
    const int k = LinkPartner(state, n);
    // The partner always starts from its slider and is skipped if it already moved as a
    // synchronised follower.
    if (k >= 0 && !(edit.volumeShown & Bit(k))) follow(k, controls.slider[k] / 10.0f);
    return edit;
}

OutputEdit SetChVolumeSlider(DspState& state, int n, int position, const VolumeControls& controls) {
    // The nearest whole dB: the amplifier takes output gains in whole dB, so a
    // tenth kept here would be on the screen and in a saved profile only.
    const float v = std::round(position / 10.0f);
    LogPrintA("set channel %d volume to %.1fdB\n", n, static_cast<double>(v));
    return ChangeChannelVolume(state, n, v, false, controls);
}

OutputEdit SetChVolumeEdit(DspState& state, int n, int typedDb, const VolumeControls& controls,
                           bool* clamped) {
    const int lo = controls.minimum / 10;
    const int hi = controls.maximum / 10;
    // With minimum -600, a typed -75 becomes -60 and `clamped` is set.
    const int v = std::clamp(typedDb, lo, hi);
    if (clamped) *clamped = v != typedDb;
    LogPrintA("on ch %d volume edit change to %.1f dB\n", n, static_cast<double>(v));
    if (ValidOutput(n) && state.channels[n].gain != static_cast<float>(v))
        LogPrintA("set channe %d volume to %.1fdB\n", n, static_cast<double>(v));
    return ChangeChannelVolume(state, n, static_cast<float>(v), true, controls);
}

namespace {
float DelayFromSlider(int microseconds, DelayUnit unit, const std::string& unitSuffix,
                      std::string* shown) {
    const double ms = std::clamp(microseconds / 1000.0, 0.0, static_cast<double>(kMaxDelayMs));
    // Converts milliseconds into the unit; milliseconds use a factor of 1. For example, 2 ms in cm
    // is 2 x 519 / 15 = 69.2, shown as "69.20".
    const double perMs = unit == DelayUnit::Cm   ? 519.0 / 15.0
                         : unit == DelayUnit::In ? 204.0 / 15.0
                                                 : 1.0;
    // Read back from the text shown, so the edit and the stored delay agree.
    const std::string number = DelayNumber(ms * perMs, unit);
    // The two-decimal text is divided back and quantised, so the stored delay is exactly what the
    // edit shows.
    const float stored = QuantiseDelay(std::atof(number.c_str()) / perMs);
    LogPrintA("tmp %s%s\n", number.c_str(), DelayUnitSuffix(unit).c_str());
    LogPrintA("delay %g\n", static_cast<double>(stored));
    if (shown) *shown = number + unitSuffix;
    return stored;
}
}  // namespace

OutputEdit SetChDelaySlider(DspState& state, int n, int microseconds, DelayUnit unit,
                            std::string* shown, const std::string& unitSuffix) {
    LogPrintA("channel %d delay value %.3f\n", n, microseconds / 1000.0);
    return ChangeChannelDelay(
        state, n,
        DelayFromSlider(microseconds, unit, unitSuffix.empty() ? DelayUnitSuffix(unit) : unitSuffix,
                        shown));
}

OutputEdit SetChDelayEdit(DspState& state, int n, double typed, DelayUnit unit) {
    LogPrintA("channel %d delay edit value %.3f\n", n, typed);
    const float ms = DelayFromTyped(typed, unit);
    if (ValidOutput(n)) {
        const float old = state.channels[n].delay;
        LogPrintA("diff %.3f = %g - %g\n", static_cast<double>(ms - old), static_cast<double>(ms),
                  static_cast<double>(old));
    }
    return ChangeChannelDelay(state, n, ms);
}

OutputEdit ChangeChannelDelay(DspState& state, int n, float ms) {
    OutputEdit edit;
    if (!ValidOutput(n)) return edit;
    const float old = state.channels[n].delay;
    // The followers move by the same difference: it stops where the first of
    // them reaches a limit, so no delay difference changes unseen.
    double lo = -static_cast<double>(old);
    double hi = static_cast<double>(kMaxDelayMs) - old;
    int loBy = -1;
    int hiBy = -1;
    const int partner = LinkPartner(state, n);
    for (int i = 0; i < kOutputChannels; ++i) {
        // Followers are the synchronised outputs and the link partner.
        if (!SyncedWith(state, n, i) && i != partner) continue;
        const double at = state.channels[i].delay;
        if (-at > lo) {
            lo = -at;
            loBy = i;
        }
        if (kMaxDelayMs - at < hi) {
            hi = kMaxDelayMs - at;
            hiBy = i;
        }
    }
    const double wanted = static_cast<double>(ms) - old;
    // Example: n at 5 ms, a follower at 1 ms, n asked for 2 ms. The wanted change is -3 but lo is
    // -1, so n stops at 4 ms and the follower at 0 ms, and delayStoppedBy names the follower.
    if ((wanted < lo && loBy >= 0) || (wanted > hi && hiBy >= 0)) {
        edit.delayStoppedBy = wanted < lo ? loBy : hiBy;
        ms = QuantiseDelay(old + std::clamp(wanted, lo, hi));
        LogPrintA("delay of %d stops at %g: output %d, which follows it, is at its limit\n", n,
                  static_cast<double>(ms), edit.delayStoppedBy);
    }
    // d is taken after n's quantised value is stored, and each follower is then quantised on its
    // own.
    const float d = ms - old;
    state.channels[n].delay = ms;
    edit.delayShown |= Bit(n);
    auto follow = [&](int i, bool partner) {
        const float raw = state.channels[i].delay + d;
        const float value = QuantiseDelay(raw);
        if (partner) {
            LogPrintA("set link delay %g\n", static_cast<double>(value));
        } else {
            LogPrintA("delay %g\n", static_cast<double>(raw));
            LogPrintA("t_value %g\n", static_cast<double>(value));
        }
        state.channels[i].delay = value;
        edit.commands.push_back(DelayOf(state, i));
        edit.delayShown |= Bit(i);
    };
    for (int i = 0; i < kOutputChannels; ++i)
        if (SyncedWith(state, n, i)) follow(i, false);
    // The partner moves only if it did not already move as a synchronised follower.
    if (partner >= 0 && !(edit.delayShown & Bit(partner))) follow(partner, true);
    edit.commands.push_back(DelayOf(state, n));
    return edit;
}

namespace {
// A per-output on/off setting: stored, logged and sent for that output alone.
template <class Command>
OutputEdit SetChannelFlag(DspState& state, int n, bool on, int32_t ChannelState::*field,
                          const char* logFormat) {
    OutputEdit edit;
    if (!ValidOutput(n)) return edit;
    const int value = on ? 1 : 0;
    // The member pointer picks the mute or the phase field of output n.
    state.channels[n].*field = value;
    LogPrintA(logFormat, n, value);
    edit.commands.push_back(Command{n, value});
    return edit;
}
}  // namespace

OutputEdit SetChMute(DspState& state, int n, bool on) {
    return SetChannelFlag<ChannelMuteCmd>(state, n, on, &ChannelState::mute,
                                          "channel %d mute seleted %d\n");
}

OutputEdit SetChPhase(DspState& state, int n, bool inverted) {
    return SetChannelFlag<PhaseCmd>(state, n, inverted, &ChannelState::phase,
                                    "channel %d phase seleted %d\n");
}

OutputEdit SetChSynchronize(DspState& state, int n, bool selected, const VolumeControls& controls) {
    OutputEdit edit;
    if (!ValidOutput(n)) return edit;
    LogPrintA("channel %d synchronize seleted %d\n", n, selected ? 1 : 0);
    // n's flag is set before the loops so SyncedWith counts it as a group member; the else branch
    // clears it again.
    state.syncFlags[n] = 1;
    if (selected) {
        // The amplifier takes the joining output's filters once per partner in the group.
        for (int i = 0; i < kOutputChannels; ++i) {
            if (!SyncedWith(state, n, i)) continue;
            edit.commands.push_back(FilterOf(state, n, kLowPassFilter));
            edit.commands.push_back(FilterOf(state, n, kHighPassFilter));
        }
        // The bypass comes from the current output, not from n, and is copied to every output
        // synchronised with it.
        const int current = state.currChannel;
        for (int i = 0; i < kOutputChannels; ++i) {
            if (!SyncedWith(state, current, i)) continue;
            state.channels[i].bypass = state.channels[current].bypass;
            edit.commands.push_back(PeqBypassOf(state, i));
        }
    } else {
        state.syncFlags[n] = 0;
    }
    RememberSyncVolume(state, n, selected, controls);
    // On joining, every output whose remembered volume is not the 1.0f marker, synchronised or
    // not, takes its gain from its shown edit number and is sent again.
    if (state.syncFlags[n] == 1) {
        for (int i = 0; i < kOutputChannels; ++i) {
            if (state.syncVolumeValue[i] == 1.0f) continue;
            state.channels[i].gain = controls.edit[i];
            edit.commands.push_back(TrimOf(state, i));
            edit.volumeShown |= Bit(i);
        }
    }
    return edit;
}

LinkSwitch LinkSwitchFor(const DspState& state) {
    if (!HasLinkablePair(state)) return LinkSwitch::Refused;
    return state.linkMode == 1 ? LinkSwitch::Off : LinkSwitch::On;
}

OutputEdit RefuseOutputLink(DspState& state) {
    OutputEdit edit;
    // Refusal touches only the link mode; lock and the pairs stay as they are.
    state.linkMode = 0;
    edit.commands.push_back(Unlinked());
    return edit;
}

OutputEdit SwitchOutputLinkOff(DspState& state) {
    OutputEdit edit;
    state.linkMode = 0;
    // Clearing the pairs makes LinkPartner return -1 for every output.
    state.linkOutputs.fill(-1);
    state.lockMode = 0;
    edit.commands.push_back(LockCmd{0});
    edit.commands.push_back(Unlinked());
    return edit;
}

OutputEdit SwitchOutputLinkOn(DspState& state, int choice, const VolumeControls& controls,
                              DelayUnit unit) {
    OutputEdit edit;
    LogPrintA("CMsgCheckBoxWnd %d\n", choice);
    state.linkMode = 1;
    // Link implies lock, and the lock command goes out before anything else.
    state.lockMode = 1;
    edit.commands.push_back(LockCmd{1});
    ComputeLinkPairs(state);
    LinkCmd link{1, {}};
    for (int i = 0; i < kOutputChannels; ++i) {
        const int j = state.linkOutputs[i];
        if (!ValidOutput(j)) continue;
        // A pair may be seen from both ends. Because the role comparison is strict, at most one
        // direction copies, and equal roles copy nothing.
        if (!LinkCopies(state, i, j, choice)) continue;
        CopyOutputConfig(state, i, j);
        link.pairs.push_back({i, j});
    }
    // The current output's volume and delay are applied again, so its partner
    // takes them on.
    const int current = state.currChannel;
    if (ValidOutput(current)) {
        const ChannelState& ch = state.channels[current];
        // The volume goes through the slider handler, so it is rounded to whole dB before the
        // partner follows.
        edit.Append(SetChVolumeSlider(state, current, OutputGainToSlider(ch.gain), controls));
        edit.Append(SetChDelaySlider(state, current, DelayToSlider(ch.delay), unit));
    }
    // The pairs are sent after the volume and delay commands they triggered.
    edit.commands.push_back(std::move(link));
    return edit;
}

bool LinkCopies(const DspState& state, int i, int j, int choice) {
    if (!ValidOutput(i) || !ValidOutput(j)) return false;
    // Choice 1 copies from the lower role code to the higher one; any other choice copies the
    // reverse way.
    return choice == 1 ? state.outputs[i] < state.outputs[j] : state.outputs[j] < state.outputs[i];
}

OutputEdit SetOutputLock(DspState& state, bool confirmed) {
    OutputEdit edit;
    const bool locked = state.lockMode == 1;
    // Not confirmed keeps the lock as it is; confirmed flips it, 1 to 0 or 0 to 1.
    state.lockMode = (locked != confirmed) ? 1 : 0;
    // Unlocking while linked sends the unlink before the lock command.
    if (state.lockMode == 0 && state.linkMode == 1) {
        state.linkMode = 0;
        state.linkOutputs.fill(-1);
        edit.commands.push_back(Unlinked());
    }
    edit.commands.push_back(LockCmd{state.lockMode});
    return edit;
}

bool OutputResetAllowed(const DspState& state) { return state.lockMode != 1; }

OutputEdit SetOutputReset(DspState& state, int result) {
    OutputEdit edit;
    // Only results 1 and 2 act, and only while the outputs are unlocked.
    if ((result != 1 && result != 2) || !OutputResetAllowed(state)) return edit;
    for (int i = 0; i < kOutputChannels; ++i)
        edit.Append(SetOutputValue(state, i, result == 1 ? kDefaultRoles[i] : 0));
    state.lockMode = 0;
    edit.commands.push_back(LockCmd{0});
    state.linkMode = 0;
    edit.commands.push_back(Unlinked());
    state.linkOutputs.fill(-1);
    // A single TrimCmd covering outputs 0 to the last carries every gain, after the roles and
    // modes.
    TrimCmd all{0, kOutputChannels - 1, {}};
    for (int i = 0; i < kOutputChannels; ++i) all.gainDb[i] = state.channels[i].gain;
    edit.commands.push_back(all);
    return edit;
}

OutputEdit SetMainVolume(DspState& state, int position) {
    OutputEdit edit;
    // The position is kept within 0 ... kMaxMainVolume before it is stored and sent.
    state.mainVolume = std::clamp(position, 0, kMaxMainVolume);
    edit.commands.push_back(MainVolumeCmd{state.mainVolume});
    return edit;
}

OutputEdit SetMainMute(DspState& state, bool on) {
    OutputEdit edit;
    state.mainVolumeMute = on ? 1 : 0;
    LogPrintA("set main mute to %d\n", state.mainVolumeMute);
    edit.commands.push_back(MainMuteCmd{state.mainVolumeMute});
    return edit;
}

OutputEdit SetAmpPower(DspState& state, int power) {
    OutputEdit edit;
    state.ampPower = power ? 1 : 0;
    // The mute command inverts power: any non-zero power is on and sends 0.
    edit.commands.push_back(AmpMuteCmd{state.ampPower ? 0 : 1});
    return edit;
}

}  // namespace kavelo
