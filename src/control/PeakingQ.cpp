#include "control/PeakingQ.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavelo {

namespace {

constexpr double kPi = 3.14159265358979323846;

double GainFactor(double gainDb) { return std::pow(10.0, std::fabs(gainDb) / 40.0); }

bool Usable(double q, double gainDb, double freqHz) {
    return std::isfinite(q) && q > 0 && std::isfinite(gainDb) && std::isfinite(freqHz);
}

// The bell's design angle w0, or 0 where the design has none (at or beyond
// the Nyquist frequency, or at 0 Hz); the analogue identity is used there.
double CentreAngle(double freqHz) {
    if (!(freqHz > 0 && freqHz < kBellSampleRate / 2)) return 0.0;
    return 2.0 * kPi * freqHz / kBellSampleRate;
}

}  // namespace

// Dividing the amplifier's coefficients by the RBJ ones shows both are
//   b0 = (1 + A x) / (1 + x), a2 = (1 - x) / (1 + x), a1 = b1 = -2 cos w0 / (1 + x)
// with x = sin w0 / (2 T) for the amplifier (its T times its linear gain for a
// cut), and x = alpha / sqrt(A) = sin w0 / (2 Q sqrt(A)) for RBJ. So the curves
// agree when the amplifier's T equals RBJ Q x 10^(|G|/40), where
//   T = sin b sin w0 / (2 (cos b - cos w0)),  b = w0 (sqrt(4Q^2 + 1) - 1) / (2Q)
// and T tends to the amplifier's Q as w0 goes to 0.
double AmplifierQFromRbj(double rbjQ, double gainDb, double freqHz) {
    if (!Usable(rbjQ, gainDb, freqHz)) return std::numeric_limits<double>::quiet_NaN();
    if (gainDb == 0.0) return rbjQ;
    const double t = rbjQ * GainFactor(gainDb);
    const double w0 = CentreAngle(freqHz);
    if (w0 == 0.0) return t;
    // sin b sin w0 = 2 T (cos b - cos w0), i.e. 2T cos b - sin w0 sin b = 2T cos w0.
    const double s = std::sin(w0), c = std::cos(w0);
    const double r = std::hypot(2.0 * t, s);
    const double b = std::acos(std::clamp(2.0 * t * c / r, -1.0, 1.0)) - std::atan2(s, 2.0 * t);
    // b = w0 k with k (the edge's ratio to the centre) the root of Q k^2 + k - Q = 0.
    const double k = b / w0;
    if (!(k > 0 && k < 1)) return std::numeric_limits<double>::quiet_NaN();
    return k / (1.0 - k * k);
}

double RbjQFromAmplifier(double amplifierQ, double gainDb, double freqHz) {
    if (!Usable(amplifierQ, gainDb, freqHz)) return std::numeric_limits<double>::quiet_NaN();
    if (gainDb == 0.0) return amplifierQ;
    const double w0 = CentreAngle(freqHz);
    double t = amplifierQ;
    if (w0 != 0.0) {
        const double b =
            w0 * (std::sqrt(4.0 * amplifierQ * amplifierQ + 1.0) - 1.0) / (2.0 * amplifierQ);
        t = std::sin(b) * std::sin(w0) / (2.0 * (std::cos(b) - std::cos(w0)));
    }
    return t / GainFactor(gainDb);
}

}  // namespace kavelo
