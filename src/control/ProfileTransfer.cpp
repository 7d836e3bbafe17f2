// Command sequences that write profiles into the amplifier and read stored
// scenes out of it.
#include "control/ProfileTransfer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/Log.h"
#include "control/Conversions.h"
#include "control/DspOperations.h"
#include "control/ReadBack.h"
#include "control/SpeakerRoles.h"

namespace kavelo {

namespace {

// Last output index of the range commands, so each range call covers outputs 0 through
// kOutputChannels - 1 in a single command.
constexpr int kLastOutput = kOutputChannels - 1;
// Filter selector for Filter_Ctrl: a crossover's low-pass goes out with this value and its
// high-pass with kHighPass, one command each.
constexpr std::uint8_t kLowPass = 1;
constexpr std::uint8_t kHighPass = 2;
// EQ bands asked per Get_EQ request when a stored scene is read; a channel's last request takes
// whatever bands remain.
constexpr int kBandsPerQuery = 8;

// A run of commands counted as it goes, so that progress and failures are
// reported the same way by every sequence.
class Sequence {
public:
    // The link is held by reference and the commands capture it by reference too, so it must
    // outlive Run.
    explicit Sequence(DeviceLink& link) : mLink(link) {}
    // Only Add counts toward mCommands, the total that progress and failure accounting use; Note
    // steps count toward neither.
    void Add(std::function<bool()> command) {
        mSteps.push_back({std::move(command), {}});
        ++mCommands;
    }
    // Something to do between commands (a log line) that is not counted.
    void Note(std::function<void()> note) { mSteps.push_back({{}, std::move(note)}); }

    // Each command must be answered: one without a reply is sent once more,
    // and a second silence abandons the run.
    void RequireEveryReply() { mEveryReply = true; }

    // Runs the steps in the order added. Before each command the run is abandoned when stop() says
    // so, the link is closed, or kTransferMaxMissedReplies commands in a row went unanswered;
    // every command not yet sent then counts as failed. For example, with 10 commands and commands
    // 4, 5 and 6 unanswered, the check before the seventh abandons the run with failed = 3 + 4 =
    // 7.
    TransferResult Run(const TransferProgress& progress, const TransferStop& stop) {
        TransferResult result;
        result.commands = mCommands;
        int done = 0;
        int missedInRow = 0;
        for (const Step& step : mSteps) {
            // Notes run in place and skip the abandon check, so a log line still appears even when
            // stop() is already true; the check comes with the next command.
            if (step.note) {
                step.note();
                continue;
            }
            if ((stop && stop()) || missedInRow >= kTransferMaxMissedReplies ||
                !mLink.IsDeviceOpen()) {
                // What was not sent did not reach the amplifier either.
                result.failed += mCommands - done;
                result.abandoned = true;
                LogPrintA("transfer abandoned after %d of %d commands\n", done, mCommands);
                return result;
            }
            bool answered = step.command();
            // The retry is made only in every-reply mode and only while the run could go on; a
            // stop or a closed link leaves the first miss standing.
            if (!answered && mEveryReply && !(stop && stop()) && mLink.IsDeviceOpen()) {
                LogPrintA("no reply to command %d of %d, sending it once more\n", done + 1,
                          mCommands);
                answered = step.command();
            }
            // An answer resets the streak, so only consecutive misses count toward the abandon
            // limit.
            if (answered) {
                missedInRow = 0;
            } else {
                ++result.failed;
                ++missedInRow;
            }
            ++done;
            // Progress counts unanswered commands too, so done reaches mCommands even when some
            // failed.
            if (progress) progress(done, mCommands);
            // In every-reply mode a miss that survived the retry ends the run at once, this
            // command and all that follow counted as failed.
            if (!answered && mEveryReply) {
                result.failed += mCommands - done;
                result.abandoned = true;
                LogPrintA("transfer abandoned: command %d of %d stayed unanswered\n", done,
                          mCommands);
                return result;
            }
        }
        return result;
    }

private:
    // One of the two functions is set per step: command for counted steps, note for log lines.
    struct Step {
        std::function<bool()> command;
        std::function<void()> note;
    };
    DeviceLink& mLink;
    std::vector<Step> mSteps;
    int mCommands = 0;
    bool mEveryReply = false;
};

// Builds one value per output from value(c), cast to T, the shape the range commands take for
// outputs 0 ... kLastOutput.
template <typename T, typename F>
ChannelArray<T> PerChannel(F value) {
    ChannelArray<T> out{};
    for (int c = 0; c < kOutputChannels; ++c) out[c] = static_cast<T>(value(c));
    return out;
}

// The band count a state claims, limited to 0 ... kEqBands, so a negative or oversized eqSize from
// a file never indexes past bands; an eqSize of -1 sends no band at all.
int StoredBandCount(const ChannelState& channel) { return std::clamp(channel.eqSize, 0, kEqBands); }

// Crossover filters and EQ bands of every output.
void AddFiltersAndBands(Sequence& seq, DeviceLink& link, std::uint8_t scene,
                        const DspState& state) {
    for (int c = 0; c < kOutputChannels; ++c) {
        const ChannelState& ch = state.channels[c];
        const auto channel = static_cast<std::uint8_t>(c);
        // Values are copied into the lambdas because the state passed in is AddState's local copy,
        // which is gone by the time Run executes the commands.
        const CrossoverFilter lp = ch.crossover.lp;
        const CrossoverFilter hp = ch.crossover.hp;
        seq.Add([&link, scene, channel, lp] {
            return link.Filter_Ctrl(scene, 0, channel, kLowPass, static_cast<std::uint8_t>(lp.type),
                                    static_cast<std::uint16_t>(lp.fs),
                                    static_cast<std::uint8_t>(lp.slope), true);
        });
        seq.Add([&link, scene, channel, hp] {
            return link.Filter_Ctrl(
                scene, 0, channel, kHighPass, static_cast<std::uint8_t>(hp.type),
                static_cast<std::uint16_t>(hp.fs), static_cast<std::uint8_t>(hp.slope), true);
        });
        for (int b = 0; b < StoredBandCount(ch); ++b) {
            const EqBand band = ch.bands[b];
            const auto index = static_cast<std::uint8_t>(b);
            seq.Add([&link, scene, channel, index, band] {
                return link.EQ_Ctrl(scene, 0, channel, index, static_cast<std::uint16_t>(band.freq),
                                    band.eqFactor, band.eqGain, true);
            });
        }
    }
}

// Roles, trims, mutes, phases, delays and (when asked) the EQ bypass of
// outputs 0 ... 7.
void AddOutputSettings(Sequence& seq, DeviceLink& link, std::uint8_t scene, const DspState& state,
                       bool withBypass) {
    // One array per attribute, so each attribute goes out as a single command covering all outputs
    // instead of one per output.
    const auto roles = PerChannel<std::uint8_t>([&](int c) { return state.outputs[c]; });
    const auto trims =
        PerChannel<float>([&](int c) { return OutputGainToSent(state.channels[c].gain); });
    const auto mutes = PerChannel<std::uint8_t>([&](int c) { return state.channels[c].mute; });
    const auto phases = PerChannel<std::uint8_t>([&](int c) { return state.channels[c].phase; });
    const auto delays = PerChannel<float>([&](int c) { return state.channels[c].delay; });
    const auto bypass = PerChannel<std::uint8_t>([&](int c) { return state.channels[c].bypass; });
    seq.Add(
        [&link, scene, roles] { return link.CH_Type_Ctrl(scene, 0, 0, kLastOutput, roles, true); });
    seq.Add(
        [&link, scene, trims] { return link.Trim_Ctrl(scene, 0, 0, kLastOutput, trims, true); });
    seq.Add(
        [&link, scene, mutes] { return link.Mute_Ch_Ctrl(scene, 0, 0, kLastOutput, mutes, true); });
    seq.Add(
        [&link, scene, phases] { return link.Phase_Ctrl(scene, 0, 0, kLastOutput, phases, true); });
    seq.Add(
        [&link, scene, delays] { return link.Delay_Ctrl(scene, 0, 0, kLastOutput, delays, true); });
    if (withBypass) {
        seq.Add([&link, scene, bypass] {
            return link.PEQ_Bypass_Ctrl(scene, 0, 0, kLastOutput, bypass, true);
        });
    }
}

// Input routing of every source: a profile holds all nine rows, and writing
// only the selected source's row would lose the other eight.
void AddRouting(Sequence& seq, DeviceLink& link, std::uint8_t scene, const DspState& state) {
    // One Mix_Ch_Ctrl per source, each carrying that source's row for every output.
    for (int s = 0; s < kInputSources; ++s) {
        const auto row = PerChannel<std::uint16_t>([&](int c) { return state.inputs[s][c]; });
        const auto source = static_cast<std::uint8_t>(s);
        seq.Add([&link, scene, source, row] {
            return link.Mix_Ch_Ctrl(scene, source, 0, kLastOutput, row, true);
        });
    }
}

// Mix levels of every input channel of every source that has input channels.
void AddMixLevels(Sequence& seq, DeviceLink& link, std::uint8_t scene, const DspState& state) {
    for (int s = 0; s < kInputSources; ++s) {
        // A source with InputChannelCount 0 adds no command here.
        for (int i = 0; i < InputChannelCount(s); ++i) {
            const auto levels =
                PerChannel<std::uint8_t>([&](int c) { return state.inputMixVolume[s][i][c]; });
            const auto source = static_cast<std::uint8_t>(s);
            const auto input = static_cast<std::uint8_t>(i);
            seq.Add([&link, scene, source, input, levels] {
                return link.Input_Mix_Trim_Ctrl(scene, source, input, 0, kLastOutput, levels, true);
            });
        }
    }
}

// Main volume and mute carry no scene number, so they act on the live settings only; both callers
// add them next to the scene-0 state.
void AddMainVolumeAndMute(Sequence& seq, DeviceLink& link, const DspState& state) {
    // The stored volume is converted by MainVolumeSent before sending; the mute goes out as
    // stored.
    const auto volume = static_cast<float>(MainVolumeSent(state.mainVolume));
    const int mute = state.mainVolumeMute;
    seq.Add([&link, volume] { return link.Main_Volume_Ctrl(volume, true); });
    seq.Add([&link, mute] { return link.Mute_Ctrl(mute, true); });
}

void LogLocalTime() { DeviceLink::LogDateTime(); }

// Link off first, so that each output's values reach that output alone.
void AddUnlink(Sequence& seq, DeviceLink& link, std::uint8_t scene) {
    // Link mode 0 with no pairs, sent first so that the values that follow are not copied onto
    // partners while they are written.
    seq.Add([&link, scene] { return link.CH_Link_Ctrl(scene, 0, {}, true); });
}

// Lock and link as the profile has them, after its values.
void AddLockAndLink(Sequence& seq, DeviceLink& link, std::uint8_t scene, const DspState& given) {
    // Works on a copy because settling changes lock, link and the copied outputs, and `given` is
    // const.
    DspState state = given;
    const std::vector<std::array<int, 2>> pairs = SettleProfileLink(state);
    // Any lock value other than 1 is sent as 0.
    const auto lock = static_cast<std::uint16_t>(state.lockMode == 1 ? 1 : 0);
    seq.Add([&link, scene, lock] { return link.CH_Lock_Ctrl(scene, lock, true); });
    // With link off after settling only the lock goes out; AddUnlink has already switched link
    // off.
    if (state.linkMode != 1) return;
    // The pairs narrowed to bytes, (from, to) output indices as the link command takes them.
    std::vector<std::array<std::uint8_t, 2>> bytes;
    for (const auto& p : pairs)
        bytes.push_back({static_cast<std::uint8_t>(p[0]), static_cast<std::uint8_t>(p[1])});
    seq.Add([&link, scene, bytes] { return link.CH_Link_Ctrl(scene, 1, bytes, true); });
}

// The values of one state written into `scene`, the settled link's copies
// included (the amplifier makes them as well).
void AddState(Sequence& seq, DeviceLink& link, std::uint8_t scene, const DspState& given) {
    // Settling first makes the values sent already hold the partner copies, so they agree with
    // what the amplifier copies when the link is switched on at the end.
    DspState state = given;
    SettleProfileLink(state);
    // Unlink, filters and bands, output settings with bypass, routing, mix levels, then lock and
    // link; lock and link come last so no value is copied while values are still arriving.
    AddUnlink(seq, link, scene);
    AddFiltersAndBands(seq, link, scene, state);
    AddOutputSettings(seq, link, scene, state, true);
    AddRouting(seq, link, scene, state);
    AddMixLevels(seq, link, scene, state);
    AddLockAndLink(seq, link, scene, state);
}

}  // namespace

// Link off: lock becomes 0 or 1 and all partners are cleared. Link on: lock is forced on; without
// a linkable pair link falls back to off; otherwise partners come from ComputeLinkPairs and each
// pair's left output is copied onto its right.
std::vector<std::array<int, 2>> SettleProfileLink(DspState& state) {
    std::vector<std::array<int, 2>> pairs;
    if (state.linkMode != 1) {
        state.lockMode = state.lockMode == 1 ? 1 : 0;
        state.linkMode = 0;
        state.linkOutputs.fill(-1);
        return pairs;
    }
    // Lock is set before the pair check, so it stays on even when link falls back to off.
    state.lockMode = 1;
    if (!HasLinkablePair(state)) {
        LogPrintA("profile: link is on but no two outputs are partners; link stays off\n");
        state.linkMode = 0;
        state.linkOutputs.fill(-1);
        return pairs;
    }
    ComputeLinkPairs(state);
    // The role test keeps one direction per pair: only an output whose role code is below its
    // partner's is copied onto the partner and returned; equal codes and out-of-range partner
    // indices yield nothing.
    for (int i = 0; i < kOutputChannels; ++i) {
        const int j = state.linkOutputs[i];
        // Left roles have the lower codes: each pair once, left onto right.
        if (j < 0 || j >= kOutputChannels || state.outputs[i] >= state.outputs[j]) continue;
        CopyOutputConfig(state, i, j);
        pairs.push_back({i, j});
    }
    return pairs;
}

// Converts up to eight UTF-16LE units to UTF-8. A surrogate pair consumes four bytes; `i = next -
// 2` makes the loop's += 2 land on next.
std::array<std::uint8_t, kSceneNameBytes> SceneNameToDeviceBytes(const SceneName& name) {
    std::array<std::uint8_t, kSceneNameBytes> out{};
    std::size_t used = 0;
    for (std::size_t i = 0; i + 1 < name.size(); i += 2) {
        // Units are little-endian: bytes 0x41 0x00 give 0x0041.
        std::uint32_t cp = name[i] | (name[i + 1] << 8);
        if (cp == 0) break;
        std::size_t next = i + 2;
        // A high surrogate followed by a low one is joined into one code point: 0xD83D then 0xDE00
        // give 0x1F600, four UTF-8 bytes.
        if (cp >= 0xD800 && cp <= 0xDBFF && next + 1 < name.size()) {
            const std::uint32_t low = name[next] | (name[next + 1] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                next += 2;
            }
        }
        // UTF-8 cannot carry surrogates, so an unpaired one becomes U+FFFD, three bytes.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // unpaired surrogate
        std::string bytes;
        AppendUtf8(bytes, static_cast<char32_t>(cp));
        // A character that would overflow out ends the name: five three-byte characters fill 15 of
        // the 16 bytes, a sixth would need 18, so it and everything after it are dropped.
        if (used + bytes.size() > out.size()) break;
        std::copy(bytes.begin(), bytes.end(), out.begin() + used);
        used += bytes.size();
        i = next - 2;
    }
    return out;
}

// Main volume and mute, then the full state into scene 0. Without RequireEveryReply a single miss
// is counted and the run goes on until kTransferMaxMissedReplies misses in a row.
TransferResult SetReadCurProfileToMCU(DeviceLink& link, const DspState& state,
                                      const TransferProgress& progress, const TransferStop& stop) {
    LogPrintA("%s\n", "EqualizerManager::SetReadCurProfileToMCU");
    Sequence seq(link);
    AddMainVolumeAndMute(seq, link, state);
    AddState(seq, link, 0, state);
    return seq.Run(progress, stop);
}

TransferResult SetReadWholeProfileToMCU(DeviceLink& link, const WholeProfile& whole,
                                        const TransferProgress& progress,
                                        const TransferStop& stop) {
    LogPrintA("%s\n", "EqualizerManager::SetReadWholeProfileToMCU");
    LogLocalTime();
    Sequence seq(link);
    // The current scene last: storing a scene makes it the current one.
    std::vector<int> order;
    for (int k = 1; k <= kSceneSlots; ++k) {
        if (k != whole.currentScene) order.push_back(k);
    }
    if (whole.currentScene >= 1 && whole.currentScene <= kSceneSlots) {
        order.push_back(whole.currentScene);
    }
    for (const int k : order) {
        const auto scene = static_cast<std::uint8_t>(k);
        const DspState& slot = whole.scenes[k - 1];
        // Bit k - 1 of validScenes marks scene k as stored.
        if ((whole.validScenes & (1 << (k - 1))) == 0) {
            // Unknown scene set: only a log note is queued and no command is counted for this
            // slot.
            if (!whole.sceneSetKnown) {
                seq.Note([k] { LogPrintA("scene(%d) has no name in the file, left alone\n", k); });
                continue;
            }
            seq.Note([k] { LogPrintA("empty scene(%d)\n", k); });
            // A slot the file holds empty is deleted on the amplifier so that it matches the file.
            seq.Add([&link, scene] { return link.DeleteScene(scene); });
            continue;
        }
        seq.Note([k] {
            LogPrintA("set scene(%d)\n", k);
            LogLocalTime();
        });
        // Each stored scene gets its values, then its name, then SaveScene; LogLocalTime stamps
        // each save in the log.
        AddState(seq, link, scene, slot);
        const auto bytes = SceneNameToDeviceBytes(whole.names[k - 1]);
        const std::vector<std::uint8_t> name(bytes.begin(), bytes.end());
        seq.Add([&link, scene, name] { return link.SetSceneName(scene, name); });
        seq.Add([&link, scene] {
            const bool ok = link.SaveScene(scene, 1);
            LogLocalTime();
            return ok;
        });
    }
    // The live state last, with its EQ bypass: leaving the bypass out would
    // keep whatever the amplifier had before.
    AddMainVolumeAndMute(seq, link, whole.live);
    // The live state goes out after every scene, into scene 0.
    AddState(seq, link, 0, whole.live);
    const TransferResult result = seq.Run(progress, stop);
    LogLocalTime();
    return result;
}

// Returns -1 when Get_Scene_ID gets no answer or the reported id lies outside 0 ... kSceneSlots.
int ReadCurrentScene(DeviceLink& link) {
    if (!link.Get_Scene_ID()) return -1;
    const int id = link.ReportedSceneId();
    return id >= 0 && id <= kSceneSlots ? id : -1;
}

TransferResult ReadSceneIntoSlot(DeviceLink& link, int scene, const TransferProgress& progress,
                                 const TransferStop& stop) {
    LogPrintA("read scene sceneId(%d)\n", scene);
    const auto k = static_cast<std::uint8_t>(scene);
    Sequence seq(link);
    // What is read is saved, so a request unanswered after its retry ends the run rather than
    // leaving a slot partly read.
    seq.RequireEveryReply();
    // This step always returns true: a missing acknowledgement costs only the settle time and
    // never counts as a failure.
    seq.Add([&link, k] {
        // The acknowledgement says the copy is ready; without one the amplifier
        // may still be busy, so give it the settle time before asking. The
        // answers to the requests below are what count.
        if (!link.ReadScene(k, 255)) link.Clock().SleepMs(kSceneReadSettleMs);
        return true;
    });
    seq.Add([&link, k] { return link.Get_CH_Type(k, 0, 0, kLastOutput); });
    seq.Add([&link, k] { return link.Get_CH_Link(k); });
    seq.Add([&link, k] { return link.Get_CH_Lock(k); });
    seq.Add([&link, k] { return link.Get_Ch_Solo(k, 0, 0, kLastOutput); });
    // Filters are asked in two ranges of outputs, 0 ... 3 and 4 ... kLastOutput.
    seq.Add([&link, k] { return link.Get_Filter(k, 0, 0, 3); });
    seq.Add([&link, k] { return link.Get_Filter(k, 0, 4, kLastOutput); });
    seq.Add([&link, k] { return link.Get_PEQ_Bypass(k, 0, 0, kLastOutput); });
    for (int c = 0; c < kOutputChannels; ++c) {
        // Bands go in chunks of kBandsPerQuery; for 20 bands the requests cover 0 ... 7, 8 ... 15
        // and 16 ... 19, std::min clipping the last chunk.
        for (int first = 0; first < kEqBands; first += kBandsPerQuery) {
            const auto channel = static_cast<std::uint8_t>(c);
            const auto from = static_cast<std::uint8_t>(first);
            const auto to =
                static_cast<std::uint8_t>(std::min(first + kBandsPerQuery, kEqBands) - 1);
            seq.Add([&link, k, channel, from, to] { return link.Get_EQ(k, 0, channel, from, to); });
        }
    }
    seq.Add([&link, k] { return link.Get_Delay(k, 0, 0, kLastOutput); });
    seq.Add([&link, k] { return link.Get_Trim(k, 0, 0, kLastOutput); });
    seq.Add([&link, k] { return link.Get_Mute_Ch(k, 0, 0, kLastOutput); });
    seq.Add([&link, k] { return link.Get_Phase(k, 0, 0, kLastOutput); });
    for (int s = 0; s < kInputSources; ++s) {
        const auto source = static_cast<std::uint8_t>(s);
        seq.Add([&link, k, source] { return link.Get_Mix_Ch(k, source, 0, kLastOutput); });
    }
    for (int s = 0; s < kInputSources; ++s) {
        for (int i = 0; i < InputChannelCount(s); ++i) {
            const auto source = static_cast<std::uint8_t>(s);
            const auto input = static_cast<std::uint8_t>(i);
            seq.Add([&link, k, source, input] {
                return link.Get_Input_Mix_CH_Trim(k, source, input, 0, kLastOutput);
            });
        }
    }
    // All ten names: the tenth is as much a part of the configuration as the rest.
    for (int n = 1; n <= kSceneSlots; ++n) {
        const auto index = static_cast<std::uint8_t>(n);
        seq.Add([&link, index] { return link.Get_Scene_Name(index); });
    }
    return seq.Run(progress, stop);
}

// Reads the ten scenes with ReadSceneIntoSlot, stopping at the first that is not ok(), then copies
// scene 0 back with ReadScene(0, 0) and runs the full read-back; offset holds the commands of the
// scenes already read, so progress counts over the whole run.
TransferResult ReadWholeConfiguration(DeviceLink& link, const TransferProgress& progress,
                                      const TransferStop& stop) {
    TransferResult whole;
    int offset = 0;
    int total = 0;
    // total is known only once the first scene's progress call has told its size.
    auto report = [&](int done) {
        if (progress) progress(offset + done, total);
    };
    for (int k = 1; k <= kSceneSlots; ++k) {
        int sceneCommands = 0;
        const TransferResult r = ReadSceneIntoSlot(
            link, k,
            [&](int done, int commands) {
                // Every scene asks the same; the first one tells the size of the run.
                sceneCommands = commands;
                // Example: scenes of 80 commands and a read-back of 60 exchanges give total = 10 *
                // 80 + 1 + 60 = 861; the fifth command of scene 3 reports 2 * 80 + 5 = 165.
                total = kSceneSlots * commands + 1 + ReadBackExchangeCount();
                report(done);
            },
            stop);
        whole.commands += r.commands;
        whole.failed += r.failed;
        // sceneCommands is filled by the progress callback, so the next scene's progress starts
        // after this one's.
        offset += sceneCommands;
        if (!r.ok()) {
            whole.abandoned = true;
            return whole;
        }
    }
    // The copy back to the live settings; as with the scenes' copies, a missing
    // acknowledgement costs the settle time, and the read-back's answers count.
    ++whole.commands;
    if (stop && stop()) {
        ++whole.failed;
        whole.abandoned = true;
        return whole;
    }
    if (!link.ReadScene(0, 0)) link.Clock().SleepMs(kSceneReadSettleMs);
    // With the numbers above this reports 801 of 861.
    report(1);
    ReadBackHooks hooks;
    hooks.everyReply = true;
    hooks.stopRequested = [&] { return stop && stop(); };
    // The read-back's own count starts at 1 for the handshake, so this goes on from 802 up to
    // total.
    hooks.progress = [&](int done, int) { report(1 + done); };
    whole.commands += ReadBackExchangeCount();
    // A nonzero return (a stop, a failed handshake, an unanswered request) counts as one failure
    // and abandons the run; zero, also returned when the model differs or McuNormalMode is false,
    // counts as read.
    if (RunStatusInit(link, hooks) != 0) {
        ++whole.failed;
        whole.abandoned = true;
    }
    return whole;
}

}  // namespace kavelo
