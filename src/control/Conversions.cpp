/*
 * Converts main volume, output gain, delay and frequency between slider positions, edit text,
 * model values and the numbers sent to the amplifier, with every delay quantised to what the
 * amplifier holds.
 */
#include "control/Conversions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "control/DspRecords.h"
#include "device/DspEncoding.h"

namespace kavelo {

// lround rounds halves away from zero: -3.25 dB gives -33.
int OutputGainToSlider(float gainDb) { return static_cast<int>(std::lround(gainDb * 10.0f)); }

float OutputGainToSent(float gainDb) { return 0.0f - gainDb; }

double MainVolumeDb(int position) {
    if (position <= 0) return -60.0;
    if (position >= kMaxMainVolume) return 6.0;
    // Example: position 10 gives 41.25 * 1 - 60 = -18.75 dB; position 1 gives -60 dB.
    return 41.25 * std::log10(static_cast<double>(position)) - 60.0;
}

double MainVolumeSent(int position) { return 6.0 - MainVolumeDb(position); }

int MainVolumeFromDb(double db) {
    if (!std::isfinite(db)) return db > 0 ? kMaxMainVolume : 0;
    // Position 1 is -60 dB too; only what lies below that is the minimum.
    if (db < MainVolumeDb(1)) return 0;
    // Strict < keeps the lower position when two are equally near; NaN already fell to 0 above and
    // +infinity to the maximum.
    int best = 1;
    for (int p = 2; p <= kMaxMainVolume; ++p)
        if (std::fabs(MainVolumeDb(p) - db) < std::fabs(MainVolumeDb(best) - db)) best = p;
    return best;
}

std::string MainVolumeDbText(int position) {
    const double db = std::round(MainVolumeDb(position) * 10.0) / 10.0;
    char text[16];
    // Rounded first, so -18.75 shows "-18.8"; a zero is printed as 0.0 so it never reads "-0.0".
    std::snprintf(text, sizeof text, db > 0.0 ? "+%.1f" : "%.1f", db == 0.0 ? 0.0 : db);
    return text;
}

int MainVolumeFromReported(double value) {
    if (!std::isfinite(value)) return 0;
    // Inverts MainVolumeDb and floors: -18.75 gives 10^1, position 10.
    const double p = std::floor(std::pow(10.0, (value + 60.0) / 41.25));
    if (!(p >= 0.0)) return 0;
    if (p > kMaxMainVolume) return kMaxMainVolume;
    return static_cast<int>(p);
}

int DelayToSlider(float ms) { return DelayMicroseconds(ms); }

float QuantiseDelay(double ms) {
    // Negative, zero and NaN delays all become 0.
    if (!(ms > 0.0)) return 0.0f;
    if (ms > kMaxDelayMs) ms = kMaxDelayMs;
    return static_cast<float>(DelayMicroseconds(static_cast<float>(ms)) / 1000.0);
}

double DelayShown(float ms, DelayUnit unit) {
    const double us = DelayMicroseconds(ms);
    switch (unit) {
        case DelayUnit::Cm:
            // 519 / 15 = 34.6 cm and 204 / 15 = 13.6 in per ms: 1000 us shows 34.6 cm or 13.6 in.
            return us * 519.0 / 15.0 / 1000.0;
        case DelayUnit::In:
            return us * 204.0 / 15.0 / 1000.0;
        case DelayUnit::Ms:
        default:
            return us / 1000.0;
    }
}

float DelayFromTyped(double value, DelayUnit unit) {
    if (!std::isfinite(value) || value < 0.0) value = 0.0;
    double ms = value;
    if (unit == DelayUnit::Cm) ms = value * 15.0 / 519.0;
    if (unit == DelayUnit::In) ms = value * 15.0 / 204.0;
    return QuantiseDelay(ms);
}

int FrequencyStep(int freq, bool up) {
    const double lo = std::log10(static_cast<double>(kMinFrequency));
    const double span = std::log10(static_cast<double>(kMaxFrequency)) - lo;
    const double f = freq > 0 ? freq : kMinFrequency;
    // The step index on a 200-step log scale; over 20 ... 20000 Hz each step is a factor
    // 10^(3/200), about 1.035.
    const int position = static_cast<int>(std::floor((std::log10(f) - lo) * 200.0 / span));
    int result = freq;
    // When one step rounds back to the same whole hertz a second is tried; at either end the
    // position is clamped, so the input may come back unchanged (20 Hz down stays 20).
    for (int step = 1; step <= 2; ++step) {
        int p = up ? position + step : position - step;
        if (p > 200) p = 200;
        if (p < 0) p = 0;
        result = static_cast<int>(std::lround(std::pow(10.0, lo + span * p / 200.0)));
        if (result != freq) break;
    }
    return result;
}

}  // namespace kavelo
