/*
 * Turns the Auto EQ window's typed fields and the overlay's measurement into an EqFitRequest,
 * refusing with one line of text at the first thing that cannot be read. PrepareEqFit copies the
 * measurement and the output from the source, then reads target, range, band budget and boost in
 * that order, each through Number. It ends with EqFitCheck, so the same bounds apply as to any
 * other request. The request may be partly filled when a refusal is returned.
 */
#include "acoustics/EqFitForm.h"

#include <cmath>

#include "control/TextLines.h"

namespace kavelo {

namespace {

// Curve exports with a fine resolution run to a few megabytes.
constexpr std::size_t kMaxCurveFileBytes = 16u << 20;

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// The whole text as one decimal number (a decimal comma is a point); empty
// when anything else is in it or the number is not finite.
std::optional<double> Number(const std::string& text) {
    const std::string t = Trimmed(text);
    std::string_view rest;
    const std::optional<double> v = ReadDecimal(t, &rest);
    // Any text left after the number, or a value that is not finite, refuses the whole field
    // rather than using the number read so far.
    if (!v || !rest.empty() || !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace

std::string PrepareEqFit(const EqFitForm& form, const EqFitSource& source, EqFitRequest& request) {
    // A level the overlay passed over would be missing from the fit unnoticed.
    if (source.nonFiniteLine > 0)
        return "the measurement's line " + std::to_string(source.nonFiniteLine) +
               " holds a value that is not a finite number";
    // This is checked after the non-finite line, so a file whose data lines were all passed over
    // reports that line instead of an empty measurement.
    if (source.points.empty()) return "the measurement holds no frequency response data";
    request.measurement = source.points;
    request.channel = source.channel;
    request.measuredThrough = source.measuredThrough;
    request.mode = source.mode;
    request.minGain = source.minGain;
    request.maxGain = source.maxGain;

    // The tilt text is read only for Tilt and the file only for File, so a bad entry in a field
    // that is not in use never refuses the fit.
    switch (form.target) {
        case EqFitFormTarget::Flat:
            request.target = EqFitTarget{};
            break;
        case EqFitFormTarget::Tilt: {
            const std::optional<double> tilt = Number(form.tilt);
            if (!tilt) return "the target tilt \"" + Trimmed(form.tilt) + "\" is not a number";
            request.target = EqFitTarget{EqFitTargetKind::Tilt, *tilt, {}};
            break;
        }
        case EqFitFormTarget::File: {
            const std::string path = Trimmed(form.targetFile);
            if (path.empty()) return "no target file is chosen";
            std::string text, error;
            // The 16 MiB cap (16u << 20 bytes) goes to the reader, and a false return gives the
            // same refusal whatever kept the file from being read.
            if (!ReadFileCapped(path, kMaxCurveFileBytes, text))
                return "the target file " + path + " cannot be read";
            EqFitTarget target{EqFitTargetKind::Curve, 0.0, {}};
            if (!ReadFitCurve(text, target.curve, error))
                return "the target file " + path + ": " + error;
            request.target = std::move(target);
            break;
        }
        default:
            return "unknown target";
    }

    const std::string lowText = Trimmed(form.low), highText = Trimmed(form.high);
    // If only one of the two is given, the else branch runs, and the empty one must still read as
    // a number there, which refuses the pair.
    if (lowText.empty() && highText.empty()) {
        request.low.reset();
        request.high.reset();
    } else {
        const std::optional<double> low = Number(lowText), high = Number(highText);
        if (!low || !high)
            return "the fit range needs a low and a high frequency in Hz (or neither, for the "
                   "crossover's pass band)";
        request.low = *low;
        request.high = *high;
    }

    const std::optional<double> bands = Number(form.bands);
    // A value such as 10.5 fails the floor comparison; a huge whole number such as 1e7 passes it
    // and is bounded below.
    if (!bands || *bands != std::floor(*bands))
        return "the band budget \"" + Trimmed(form.bands) + "\" is not a whole number";
    // Beyond int's range it is refused by the budget check all the same.
    request.bands =
        std::fabs(*bands) > 1e6 ? (*bands < 0 ? -1 : kEqBands + 1) : static_cast<int>(*bands);

    const std::optional<double> boost = Number(form.boost);
    if (!boost) return "the boost limit \"" + Trimmed(form.boost) + "\" is not a number";
    request.maxBoostDb = *boost;
    // Smoothing comes from a fixed choice rather than typed text and is taken as it is; EqFitCheck
    // judges whether the division is allowed.
    request.smoothing = form.smoothing;
    return EqFitCheck(request);
}

}  // namespace kavelo
