// The EQ fit: time of a PEQ fit with 10 and 31 bands, and what it reaches on a
// measurement like a real one (counters rms_before / rms_after, dB, over
// 30 Hz ... 10 kHz against a flat target).
#include <benchmark/benchmark.h>

#include <cmath>

#include "acoustics/EqFit.h"
#include "acoustics/ResponseCurve.h"
#include "control/DspOperations.h"

namespace kavelo {
namespace {

double Bell(double f, double f0, double octaves) {
    const double x = std::log2(f / f0) / octaves;
    return std::exp(-x * x);
}

// A door woofer and tweeter as a microphone at the seat hears them: the
// driver's roll-off below 45 Hz, cabin modes (peaks at 48, 85 and 210 Hz, a
// dip at 140 Hz), a wide rise about 1.5 kHz, a reflection dip at 3.2 kHz, a
// falling top and a fine ripple, every 1/48 octave from 10 Hz to 24 kHz.
std::vector<MeasuredPoint> CarMeasurement() {
    std::vector<MeasuredPoint> points;
    for (double f = 10.0; f <= 24000.0; f *= std::pow(2.0, 1.0 / 48.0)) {
        const double r = f / 45.0;
        double db = 10.0 * std::log10(std::pow(r, 4) / (1.0 + std::pow(r, 4)));
        db += 7.0 * Bell(f, 48, 0.15) + 5.0 * Bell(f, 85, 0.12) - 6.0 * Bell(f, 140, 0.2) +
              3.0 * Bell(f, 210, 0.25);
        db += 3.0 * Bell(f, 1500, 1.0) - 4.0 * Bell(f, 3200, 0.3);
        if (f > 8000) db -= 3.0 * std::log2(f / 8000.0);
        db += 0.6 * std::sin(2.0 * M_PI * 5.0 * std::log2(f / 20.0));
        points.push_back({f, 78.0 + db});
    }
    return points;
}

EqFitRequest CarRequest(int bands) {
    DspState state;
    EqFitRequest r;
    r.measurement = CarMeasurement();
    r.channel = state.channels[0];
    r.channel.crossover.hp.bypass = 1;
    r.channel.crossover.lp.bypass = 1;
    r.low = 30.0;
    r.high = 10000.0;
    r.bands = bands;
    return r;
}

void BM_EqFitPeq(benchmark::State& st) {
    const EqFitRequest r = CarRequest(static_cast<int>(st.range(0)));
    EqFitResult result;
    for (auto _ : st) {
        result = EqFit(r);
        benchmark::DoNotOptimize(result);
    }
    if (!result.ok) {
        st.SkipWithError(result.error.c_str());
        return;
    }
    // The figures from the project's own response computation of the bands.
    ChannelState after = r.channel;
    std::copy(result.bands.begin(), result.bands.end(), after.bands.begin());
    after.bypass = 0;
    const EqFitResiduals check = FitResiduals(r, after, result.low, result.high);
    st.counters["rms_before"] = result.before.rms;
    st.counters["rms_after"] = check.rms;
    st.counters["max_after"] = check.max;
    st.counters["bands_used"] = result.usedBands;
}
BENCHMARK(BM_EqFitPeq)
    ->Arg(10)
    ->Arg(31)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_EqFitGeq31(benchmark::State& st) {
    EqFitRequest r = CarRequest(31);
    r.mode = EqFitMode::Geq;
    for (auto _ : st) benchmark::DoNotOptimize(EqFit(r));
}
BENCHMARK(BM_EqFitGeq31)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kavelo
