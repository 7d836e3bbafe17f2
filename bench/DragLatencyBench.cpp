// A scripted drag against an amplifier that answers each command only after a
// reply delay (the real one needs two 1 ms USB frames and its own processing):
// 2 s of moves at 125 per second, queued as the windows queue them. Reported:
//   release_ms      from the last move until the amplifier holds every final value
//   release_exch    the same in exchanges of this reply delay
//   exchange_ms     one request/reply exchange at this reply delay
//   commands        commands written for the drag (until the queue ran dry)
//   last_move_cmds  commands the last move queued: each goes in an exchange of its
//                   own, so release_exch cannot stay below about this number less one
//   link_capacity   exchanges the link carries in the drag's 2 s
// Drags: band (a band on a linked output with two synchronised outputs: four
// outputs a move), band_single (a band on an output of its own), master, mixer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "control/Conversions.h"
#include "control/DspCommand.h"
#include "control/DspOperations.h"
#include "control/EqOperations.h"
#include "control/MixerGrid.h"
#include "control/OutputOperations.h"
#include "device/DeviceLink.h"
#include "device/DspEncoding.h"
#include "sim/VirtualAmplifier.h"

namespace kavelo {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMoves = 250;                                // 2 s ...
constexpr auto kMoveEvery = std::chrono::milliseconds(8);  // ... at 125 moves per second
constexpr int kMixSource = 5;

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// One drag: the moves it makes (move i queues its commands) and whether the
// amplifier holds what the last move set.
struct Drag {
    std::function<DspCommands(int move)> move;
    std::function<bool(const AmpLiveState&)> holdsFinal;
};

// Gain of move i: a sweep up and down over -6 ... +6 dB, ending on an odd value.
float SweepGain(int i) {
    const int t = i % 120;
    return static_cast<float>(t < 60 ? t : 120 - t) / 5.0f - 6.0f;
}

Drag BandDrag(DspState& s, bool linkedAndSynchronised) {
    s.currChannel = 0;
    if (linkedAndSynchronised) {
        s.outputs[1] = 12;  // outputs 0 and 1 are partners
        s.linkMode = s.lockMode = 1;
        ComputeLinkPairs(s);
        s.syncFlags[0] = s.syncFlags[3] = s.syncFlags[5] = 1;  // 3 and 5 follow output 0
    }
    constexpr int kBand = 12;
    const EqBand band = s.channels[0].bands[kBand];
    Drag drag;
    drag.move = [&s, band](int i) {
        return UpdateBand(s, kBand, band.freq, band.eqFactor, SweepGain(i), BandPath::Drag)
            .commands;
    };
    drag.holdsFinal = [&s](const AmpLiveState& amp) {
        for (int n = 0; n < kOutputChannels; ++n) {
            const auto gain = EncodeGain(s.channels[n].bands[kBand].eqGain);
            const AmpEqBand& held = amp.settings.channels[n].bands[kBand];
            if (held.gainInteger != gain[0] || held.gainTenths != gain[1]) return false;
        }
        return true;
    };
    return drag;
}

Drag MasterVolumeDrag(DspState& s) {
    Drag drag;
    drag.move = [&s](int i) {
        const int t = i % 60;
        return SetMainVolume(s, 5 + (t < 30 ? t : 60 - t)).commands;
    };
    drag.holdsFinal = [&s](const AmpLiveState& amp) {
        // The amplifier keeps the level, 6 dB minus the attenuation sent.
        const int sent = static_cast<std::int8_t>(
            EncodeSignedByte(static_cast<float>(MainVolumeSent(s.mainVolume))));
        return static_cast<std::int8_t>(amp.mainVolume) == 6 - sent;
    };
    return drag;
}

Drag MixerDrag(DspState& s, MixerGrid& grid) {
    const MixerCell cell{2, 1};
    grid.SetEnabled(cell, true);
    Drag drag;
    drag.move = [&grid, cell](int i) {
        const int t = i % 80;
        return grid.SetLevel(cell, 10 + (t < 40 ? t : 80 - t), true, MixerGrid::LevelFrom::Slider)
            .commands;
    };
    drag.holdsFinal = [&s, cell](const AmpLiveState& amp) {
        return amp.settings.inputMixTrim[kMixSource][cell.input][cell.output] ==
               static_cast<std::uint8_t>(s.inputMixVolume[kMixSource][cell.input][cell.output]);
    };
    return drag;
}

// Mean time of one immediate exchange at the amplifier's current reply delay.
double ExchangeMs(DeviceLink& link) {
    constexpr int kExchanges = 20;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kExchanges; ++i) link.Get_Source();
    return MsSince(start) / kExchanges;
}

void BM_DragLatency(benchmark::State& state, const std::string& which) {
    const auto replyDelay = std::chrono::milliseconds(state.range(0));
    VirtualAmplifier amp;
    amp.SetReplyDelay(replyDelay);
    DeviceLink link(amp);
    link.SetLinkConfig(87, 8, 6, 0, 0);
    link.OpenHIDDevice();
    if (!link.IsDeviceOpen()) {
        state.SkipWithError("virtual amplifier did not open");
        return;
    }
    const double exchangeMs = ExchangeMs(link);
    link.EnableCmdQueue();

    double releaseMs = 0;
    std::size_t commands = 0;
    std::size_t lastMoveCommands = 0;
    for (auto _ : state) {
        DspState s;
        ResetToDefaults(s);
        s.inputSource = kMixSource;
        MixerGrid grid(s, kMixSource);
        const Drag drag = which == "band"          ? BandDrag(s, true)
                          : which == "band_single" ? BandDrag(s, false)
                          : which == "master"      ? MasterVolumeDrag(s)
                                                   : MixerDrag(s, grid);
        // Whatever setting up queued is not the drag's.
        if (!link.WaitCmdQueueIdle(std::chrono::seconds(60))) {
            state.SkipWithError("set-up commands were not sent");
            break;
        }
        const std::size_t writesBefore = amp.WriteCount();
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kMoves; ++i) {
            std::this_thread::sleep_until(start + i * kMoveEvery);
            const DspCommands queued = drag.move(i);
            for (const DspCommand& c : queued) SendDspCommand(link, c, false);
            lastMoveCommands = queued.size();
        }
        const Clock::time_point release = Clock::now();
        // Polled: the amplifier applies a command as it arrives.
        while (!drag.holdsFinal(amp.LiveState())) {
            if (MsSince(release) > 120000) {
                state.SkipWithError("the final value never arrived");
                return;
            }
            std::this_thread::yield();
        }
        releaseMs = MsSince(release);
        if (!link.WaitCmdQueueIdle(std::chrono::seconds(120))) {
            state.SkipWithError("the queue did not run dry");
            break;
        }
        commands = amp.WriteCount() - writesBefore;
        state.SetIterationTime(MsSince(start) / 1000.0);
    }
    state.counters["release_ms"] = releaseMs;
    state.counters["release_exch"] = releaseMs / exchangeMs;
    state.counters["exchange_ms"] = exchangeMs;
    state.counters["reply_delay_ms"] = static_cast<double>(replyDelay.count());
    state.counters["commands"] = static_cast<double>(commands);
    state.counters["last_move_cmds"] = static_cast<double>(lastMoveCommands);
    state.counters["link_capacity"] = kMoves * 8.0 / exchangeMs;
    link.DisableCmdQueue();
    link.CloseHIDDevice(false);
}

void DragArgs(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(4)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_DragLatency, band, std::string("band"))->Apply(DragArgs);
BENCHMARK_CAPTURE(BM_DragLatency, band_single, std::string("band_single"))->Apply(DragArgs);
BENCHMARK_CAPTURE(BM_DragLatency, master, std::string("master"))->Apply(DragArgs);
BENCHMARK_CAPTURE(BM_DragLatency, mixer, std::string("mixer"))->Apply(DragArgs);

}  // namespace
}  // namespace kavelo
