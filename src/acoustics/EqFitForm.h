#pragma once

#include <string>

#include "acoustics/EqFit.h"

// What the Auto EQ window asks for, as the user typed it, and its reading into
// a fit request. Qt-free, so that every refusal is tested without a screen.
namespace kavelo {

enum class EqFitFormTarget { Flat = 0, Tilt = 1, File = 2 };

struct EqFitForm {
    EqFitFormTarget target = EqFitFormTarget::Flat;
    std::string tilt = "0";  // dB per octave about 1 kHz (Tilt)
    std::string targetFile;  // a curve file (File)
    std::string low, high;   // Hz; both empty: the crossover's pass band
    std::string bands = std::to_string(kEqFitDefaultBands);  // budget, 1 ... 31
    std::string boost = "6";                                 // dB, 0 or more
    int smoothing = kEqFitDefaultSmoothing;                  // 1/N octave: 0 (none), 3, 6, 12
};

// What the fit works on besides the form: the measurement as the overlay
// keeps it (`nonFiniteLine`: the first line it passed over because a value
// is not finite, 0 for none) and the output as it is.
struct EqFitSource {
    std::vector<MeasuredPoint> points;
    int nonFiniteLine = 0;
    ChannelState channel;
    // The chain the measurement was taken through; empty: the raw driver.
    std::optional<ChannelState> measuredThrough;
    EqFitMode mode = EqFitMode::Peq;
    float minGain = -18.0f;  // the band sliders' range
    float maxGain = 12.0f;
};

// The request for a form over a source: reads target, range, budget, boost
// and smoothing (and the target file) and checks everything EqFit would refuse
// before looking at the data's range. Returns "" when the request is ready,
// else one line saying what is wrong (the request is then not to be used).
// The range against the measured data is EqFit's own refusal.
std::string PrepareEqFit(const EqFitForm& form, const EqFitSource& source, EqFitRequest& request);

}  // namespace kavelo
