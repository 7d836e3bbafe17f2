#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "acoustics/Measurement.h"
#include "control/DspRecords.h"

// Fits an output's EQ so that a measured response, with the output's own
// crossover and the bands as this program computes them, follows a target.
// The result is what the amplifier will hold: whole hertz, Q and gain on the
// tenths the wire carries. Deterministic: the same request gives the same bands.
//
// A measurement is taken through some chain: the output's settings when it was
// measured (crossover and EQ; how installers measure), or nothing (the raw
// driver). The prediction for any other settings divides that chain out and
// applies the settings now. The target follows the output's crossover where it
// rolls off (target x crossover response), so no band fights an intended
// roll-off; the fit changes EQ bands only, and only within the fit range.
namespace kavelo {

enum class EqFitMode {
    Peq,  // free frequency, Q and gain per band
    Geq,  // the bands' frequencies and Q stay; only gains change
};

enum class EqFitTargetKind { Flat, Tilt, Curve };

struct EqFitTarget {
    EqFitTargetKind kind = EqFitTargetKind::Flat;
    double tiltDbPerOctave = 0.0;      // about 1 kHz
    std::vector<MeasuredPoint> curve;  // interpolated on a log axis, ends held
};

inline constexpr int kEqFitDefaultSmoothing = 6;  // 1/6 octave
inline constexpr double kEqFitDefaultBoostDb = 6.0;
// The band budget the window and the command line start from.
inline constexpr int kEqFitDefaultBands = 10;
// A band is kept only when what it removes from the residual amounts to this
// much on its own (dB RMS: the square root of the drop in mean squared
// deviation, so the bar is the same whatever else is left); a fit that cannot
// remove that much changes nothing.
inline constexpr double kEqFitKeepDb = 0.1;
// What a level, a tilt or a range may be before it is a typing mistake.
inline constexpr double kEqFitMaxLevelDb = 200.0;
inline constexpr double kEqFitMaxTiltDb = 6.0;  // per octave
inline constexpr double kEqFitMinRangeHz = 10.0;
inline constexpr double kEqFitMaxRangeHz = 24000.0;

struct EqFitRequest {
    std::vector<MeasuredPoint> measurement;  // sorted by frequency, as the reader gives it
    int smoothing = kEqFitDefaultSmoothing;  // 1/N octave: 3, 6 or 12; 0 none
    EqFitTarget target;
    // Empty: the crossover's pass band (where a filter is set) within 20 ... 20 000 Hz.
    std::optional<double> low, high;
    int bands = kEqFitDefaultBands;            // budget, 1 ... 31; at most the output's free bands
    double maxBoostDb = kEqFitDefaultBoostDb;  // limited to maxGain
    float minGain = -18.0f;                    // the band sliders' range
    float maxGain = 12.0f;
    EqFitMode mode = EqFitMode::Peq;
    // The output as it is: crossover, band count and (for GEQ) frequencies and Q.
    ChannelState channel;
    // The chain the measurement was taken through; empty: the raw driver.
    std::optional<ChannelState> measuredThrough;
    // Asked between the solver's steps (from the fitting thread); true stops
    // the fit within a step, with `cancelled` set in the result. Empty: never.
    std::function<bool()> cancelled;
};

struct EqFitResiduals {
    double rms = 0.0;  // with the mean removed over the range
    double max = 0.0;  // largest deviation from that mean
};

struct EqFitResult {
    bool ok = false;
    bool cancelled = false;    // stopped by the request's `cancelled`; no bands
    std::string error;         // one line when !ok
    double low = 0, high = 0;  // the range fitted, Hz
    // One entry per band of the output, in band order: the fitted bands, the
    // bands outside the range as they were, the rest with gain 0 (frequency
    // and Q as they were).
    std::vector<EqBand> bands;
    int usedBands = 0;  // fitted bands (with a gain, within the range)
    // No band lowers the residual by kEqFitKeepDb: `bands` are the output's
    // own, unchanged, and there is nothing to send.
    bool withinTolerance = false;
    EqFitResiduals before;  // the output as it is
    EqFitResiduals after;   // with `bands`
};

EqFitResult EqFit(const EqFitRequest& request);

// What EqFit would refuse before looking at the data's range: budget, boost,
// smoothing, non-finite or absurd values (levels beyond +-200 dB, tilts beyond
// +-6 dB per octave), the asked range, an output without bands.
// Empty when none of that is wrong; else one line.
std::string EqFitCheck(const EqFitRequest& request);

// Reads a measurement or target text for a fit: the overlay's reader, but a
// non-finite number or a text without data is an error (one line in `error`).
bool ReadFitCurve(const std::string& text, std::vector<MeasuredPoint>& points, std::string& error);

// The residuals of the predicted response with `channel`'s settings against
// the target (times the crossover) over low ... high (the figure a fit reports).
EqFitResiduals FitResiduals(const EqFitRequest& request, const ChannelState& channel, double low,
                            double high);

}  // namespace kavelo
