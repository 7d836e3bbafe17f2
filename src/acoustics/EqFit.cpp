#include "acoustics/EqFit.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>
#include <unsupported/Eigen/LevenbergMarquardt>

#include "acoustics/ResponseCurve.h"
#include "control/DspOperations.h"
#include "control/EqOperations.h"

namespace kavelo {

namespace {

constexpr int kMinRangePoints = 10;
// Dips are judged against the boost limit, but never one below this.
constexpr double kMinDipDb = 3.0;
// The fit stops placing bands once nothing deviates by more than this.
constexpr double kDoneDb = 0.02;
constexpr double kStep = 1e-4;  // central difference step of the parameters
// Where the chain a measurement went through, or the output's crossover now,
// takes more than this away, the measurement holds the roll-off or the noise
// floor rather than the driver: such points are not fitted.
constexpr double kMaxChainLossDb = 12.0;
// How often the weakest band may be moved after the first fit.
constexpr int kExchangeRounds = 16;
// Bands tried per round, weakest first.
constexpr std::size_t kExchangeTries = 4;

std::string Format(const char* fmt, double a, double b = 0, double c = 0, double d = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

// Mean level within f / 2^(1/2N) ... f * 2^(1/2N) at every point: a running
// window over sorted points, so a long linear-spaced export stays cheap.
std::vector<MeasuredPoint> SmoothPoints(const std::vector<MeasuredPoint>& points, int n) {
    if (n <= 0 || points.size() < 3) return points;
    const double half = std::pow(2.0, 1.0 / (2.0 * n));
    std::vector<double> prefix(points.size() + 1, 0.0);
    for (std::size_t i = 0; i < points.size(); ++i) prefix[i + 1] = prefix[i] + points[i].spl;
    std::vector<MeasuredPoint> out(points.size());
    std::size_t lo = 0, hi = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double f = points[i].freq;
        while (points[lo].freq < f / half) ++lo;
        while (hi < points.size() && points[hi].freq <= f * half) ++hi;
        out[i] = {f, (prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo)};
    }
    return out;
}

double CurveLevel(const std::vector<MeasuredPoint>& c, double f) {
    if (c.empty()) return 0.0;
    if (f <= c.front().freq) return c.front().spl;
    if (f >= c.back().freq) return c.back().spl;
    const auto it = std::lower_bound(c.begin(), c.end(), f,
                                     [](const MeasuredPoint& p, double x) { return p.freq < x; });
    const MeasuredPoint& b = *it;
    const MeasuredPoint& a = *(it - 1);
    const double t = std::log(f / a.freq) / std::log(b.freq / a.freq);
    return a.spl + (b.spl - a.spl) * t;
}

double TargetLevel(const EqFitTarget& t, double f) {
    switch (t.kind) {
        case EqFitTargetKind::Flat:
            return 0.0;
        case EqFitTargetKind::Tilt:
            return t.tiltDbPerOctave * std::log2(f / 1000.0);
        case EqFitTargetKind::Curve:
            return CurveLevel(t.curve, f);
    }
    return 0.0;
}

bool AllFinite(const std::vector<MeasuredPoint>& points) {
    return std::all_of(points.begin(), points.end(), [](const MeasuredPoint& p) {
        return std::isfinite(p.freq) && std::isfinite(p.spl);
    });
}

// The first point whose level lies beyond the sane range, or null.
const MeasuredPoint* AbsurdLevel(const std::vector<MeasuredPoint>& points) {
    for (const MeasuredPoint& p : points)
        if (std::fabs(p.spl) > kEqFitMaxLevelDb || !(p.freq > 0)) return &p;
    return nullptr;
}

// The output's crossover (both filters) on the grid.
ResponseArray CrossoverDb(const ChannelState& ch) {
    ResponseArray hp, lp, db;
    ComputeCrossoverResponse(ch.crossover.hp, true, hp);
    ComputeCrossoverResponse(ch.crossover.lp, false, lp);
    for (std::size_t k = 0; k < db.size(); ++k) db[k] = hp[k] + lp[k];
    return db;
}

// The output's EQ bands alone (with its bypass and enable flags) on the grid.
ResponseArray BandsDb(const ChannelState& ch) {
    ChannelState bands = ch;
    bands.crossover.hp.bypass = 1;
    bands.crossover.lp.bypass = 1;
    ResponseCurve out;
    out.db.fill(0.0);
    ComputeChannelResponse(bands, out);
    return out.db;
}

// What every stage works on: the grid points of the range and, at each, the
// driver's level (the measurement with the chain it went through divided out)
// and the target. The output's crossover now multiplies both the prediction
// and the target, so it leaves the deviation altogether.
struct Prepared {
    int first = 0;  // grid index of the first point in the range
    std::vector<double> freq, measured, target;
    bool lostLow = false, lostHigh = false;  // ends dropped for the chains' roll-off
    int Size() const { return static_cast<int>(freq.size()); }
};

Prepared Prepare(const EqFitRequest& r, double low, double high) {
    Prepared p;
    const ResponseArray levels = ResampleMeasurement(SmoothPoints(r.measurement, r.smoothing));
    const ResponseArray now = CrossoverDb(r.channel);
    ResponseArray through{}, throughCrossover{};
    if (r.measuredThrough) {
        throughCrossover = CrossoverDb(*r.measuredThrough);
        through = ChainResponse(*r.measuredThrough);
    }
    const ResponseArray& grid = ResponseGrid();
    p.first = -1;
    // A high-pass rises and a low-pass falls, so the points the chains keep
    // are one run: the bands' levels are taken from p.first on.
    for (int k = 0; k < kResponsePoints; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        const double f = grid[i];
        if (f < low || f > high || !std::isfinite(levels[i])) continue;
        if (now[i] < -kMaxChainLossDb || throughCrossover[i] < -kMaxChainLossDb) {
            (p.first < 0 ? p.lostLow : p.lostHigh) = true;
            continue;
        }
        if (p.first < 0) p.first = k;
        p.freq.push_back(f);
        p.measured.push_back(levels[i] - through[i]);
        p.target.push_back(TargetLevel(r.target, f));
    }
    return p;
}

EqFitResiduals Residuals(const std::vector<double>& e) {
    EqFitResiduals out;
    if (e.empty()) return out;
    const double mean = std::accumulate(e.begin(), e.end(), 0.0) / static_cast<double>(e.size());
    double sum = 0;
    for (double v : e) {
        sum += (v - mean) * (v - mean);
        out.max = std::max(out.max, std::fabs(v - mean));
    }
    out.rms = std::sqrt(sum / static_cast<double>(e.size()));
    return out;
}

EqFitResiduals ChannelResiduals(const Prepared& p, const ChannelState& channel) {
    const ResponseArray bands = BandsDb(channel);
    std::vector<double> e(p.freq.size());
    for (int i = 0; i < p.Size(); ++i) {
        e[static_cast<std::size_t>(i)] = p.measured[static_cast<std::size_t>(i)] +
                                         bands[static_cast<std::size_t>(p.first + i)] -
                                         p.target[static_cast<std::size_t>(i)];
    }
    return Residuals(e);
}

// ---- the fitting problem

struct Bounds {
    double logFLo, logFHi, logQLo, logQHi, gLo, gHi;
};

// A band while it is fitted. With a fixed shape only its gain is a parameter.
struct FitBand {
    double f, q, g;
    bool shapeFree;
    int Params() const { return shapeFree ? 3 : 1; }
};

// Bounded parameters travel as angles: x = lo + (hi - lo)(1 + sin u) / 2 keeps
// every x the solver tries within [lo, hi] with no constraint to handle.
double FromAngle(double u, double lo, double hi) {
    return lo + (hi - lo) * 0.5 * (1.0 + std::sin(u));
}
double ToAngle(double x, double lo, double hi) {
    if (!(hi > lo)) return 0.0;
    return std::asin(std::clamp(2.0 * (x - lo) / (hi - lo) - 1.0, -1.0, 1.0));
}

struct Problem {
    const Prepared& p;
    Bounds bounds;
    std::vector<double> base;  // driver + bands kept outside the range - target
    std::vector<double> weight, rootWeight;
    double weightSum = 0;
    mutable std::vector<double> scratch;  // a smoothed deviation while placing

    void Curve(double f, double q, double g, double* out) const {
        Biquad b;
        if (DesignPeaking(kResponseSampleRate, f, g, q, b)) {
            BiquadLevels(b, p.first, p.Size(), out);
        } else {
            std::fill(out, out + p.Size(), 0.0);
        }
    }
    double WeightedMean(const double* v) const {
        double s = 0;
        for (int i = 0; i < p.Size(); ++i) s += weight[static_cast<std::size_t>(i)] * v[i];
        return s / weightSum;
    }
};

// Levenberg-Marquardt over some bands while the others stay: the residual is
// the weighted deviation with its weighted mean removed (the level is aligned,
// not fitted).
struct BandFunctor : Eigen::DenseFunctor<double> {
    const Problem& pr;
    const std::vector<double>& fixedSum;
    std::vector<FitBand> bands;  // their shape flags; values come from x

    BandFunctor(const Problem& problem, const std::vector<double>& fixed, std::vector<FitBand> b,
                int inputs)
        : DenseFunctor<double>(inputs, problem.p.Size()),
          pr(problem),
          fixedSum(fixed),
          bands(std::move(b)) {}

    void Decode(const InputType& x, std::size_t j, int at, double& f, double& q, double& g) const {
        const Bounds& bd = pr.bounds;
        if (bands[j].shapeFree) {
            f = std::exp(FromAngle(x[at], bd.logFLo, bd.logFHi));
            q = std::exp(FromAngle(x[at + 1], bd.logQLo, bd.logQHi));
            g = FromAngle(x[at + 2], bd.gLo, bd.gHi);
        } else {
            f = bands[j].f;
            q = bands[j].q;
            g = FromAngle(x[at], bd.gLo, bd.gHi);
        }
    }

    int operator()(const InputType& x, ValueType& fvec) const {
        const int n = pr.p.Size();
        std::vector<double> total(pr.base.size()), curve(pr.base.size());
        for (int i = 0; i < n; ++i) total[i] = pr.base[i] + fixedSum[i];
        int at = 0;
        for (std::size_t j = 0; j < bands.size(); ++j) {
            double f, q, g;
            Decode(x, j, at, f, q, g);
            pr.Curve(f, q, g, curve.data());
            for (int i = 0; i < n; ++i) total[i] += curve[i];
            at += bands[j].Params();
        }
        const double mean = pr.WeightedMean(total.data());
        for (int i = 0; i < n; ++i) fvec[i] = pr.rootWeight[i] * (total[i] - mean);
        return 0;
    }

    int df(const InputType& x, JacobianType& fjac) const {
        const int n = pr.p.Size();
        std::vector<double> up(pr.base.size()), down(pr.base.size()), d(pr.base.size());
        InputType y = x;
        int at = 0;
        for (std::size_t j = 0; j < bands.size(); ++j) {
            for (int k = 0; k < bands[j].Params(); ++k) {
                const int col = at + k;
                double f, q, g;
                y[col] = x[col] + kStep;
                Decode(y, j, at, f, q, g);
                pr.Curve(f, q, g, up.data());
                y[col] = x[col] - kStep;
                Decode(y, j, at, f, q, g);
                pr.Curve(f, q, g, down.data());
                y[col] = x[col];
                for (int i = 0; i < n; ++i) d[i] = (up[i] - down[i]) / (2.0 * kStep);
                const double mean = pr.WeightedMean(d.data());
                for (int i = 0; i < n; ++i) fjac(i, col) = pr.rootWeight[i] * (d[i] - mean);
            }
            at += bands[j].Params();
        }
        return 0;
    }
};

// Fits `bands` in place against the problem with `fixedSum` held. Returns
// false, the bands part-way, when `cancelled` said so between two steps.
bool Solve(const Problem& pr, const std::vector<double>& fixedSum, std::vector<FitBand>& bands,
           int maxEvaluations, const std::function<bool()>& cancelled) {
    int params = 0;
    for (const FitBand& b : bands) params += b.Params();
    if (params == 0) return !(cancelled && cancelled());
    Eigen::VectorXd x(params);
    const Bounds& bd = pr.bounds;
    int at = 0;
    for (const FitBand& b : bands) {
        if (b.shapeFree) {
            x[at++] = ToAngle(std::log(b.f), bd.logFLo, bd.logFHi);
            x[at++] = ToAngle(std::log(b.q), bd.logQLo, bd.logQHi);
        }
        x[at++] = ToAngle(b.g, bd.gLo, bd.gHi);
    }
    BandFunctor functor(pr, fixedSum, bands, params);
    Eigen::LevenbergMarquardt<BandFunctor> lm(functor);
    lm.setMaxfev(maxEvaluations);
    lm.setXtol(1e-7);
    lm.setFtol(1e-9);
    // Step by step rather than minimize(), so that a cancel is seen within one
    // step (a few milliseconds) instead of at the end of the whole solve.
    bool stopped = false;
    Eigen::LevenbergMarquardtSpace::Status status = lm.minimizeInit(x);
    if (status != Eigen::LevenbergMarquardtSpace::ImproperInputParameters) {
        do {
            if (cancelled && cancelled()) {
                stopped = true;
                break;
            }
            status = lm.minimizeOneStep(x);
        } while (status == Eigen::LevenbergMarquardtSpace::Running);
    }
    at = 0;
    for (std::size_t j = 0; j < bands.size(); ++j) {
        double f, q, g;
        functor.Decode(x, j, at, f, q, g);
        bands[j].f = f;
        bands[j].q = q;
        bands[j].g = g;
        at += bands[j].Params();
    }
    return !stopped;
}

// The Q of a peak whose level is above half its height from index lo to hi.
double QFromWidth(const Prepared& p, int lo, int hi) {
    const double octaves = std::max(std::log2(p.freq[hi] / p.freq[lo]), 0.05);
    const double r = std::pow(2.0, octaves);
    return std::sqrt(r) / (r - 1.0);
}

// Candidate bands for the next placement: one at every local extreme of the
// aligned deviation `dev`, with the gain that would cancel it (within the
// bounds) and the Q of its width at half height; `shape` turns that into the
// band to try (GEQ takes the nearest free band instead). The one that removes
// the most weighted squared deviation wins, so a wide hump beats a narrow
// spike of the same height. Empty when no candidate improves anything.
// The mean of `v` within f / 2^(w/2) ... f * 2^(w/2) at every point.
std::vector<double> SmoothOctaves(const Prepared& p, const std::vector<double>& v, double w) {
    const int n = p.Size();
    std::vector<double> prefix(n + 1, 0.0), out(v.size());
    for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + v[i];
    const double half = std::pow(2.0, w / 2.0);
    int lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
        while (p.freq[lo] < p.freq[i] / half) ++lo;
        while (hi < n && p.freq[hi] <= p.freq[i] * half) ++hi;
        out[i] = (prefix[hi] - prefix[lo]) / (hi - lo);
    }
    return out;
}

std::optional<FitBand> BestPlacement(
    const Problem& pr, const std::vector<double>& measured,
    const std::function<std::optional<FitBand>(int index, double gain, double q)>& shape) {
    const int n = pr.p.Size();
    std::optional<FitBand> best;
    double bestGain = 0;
    std::vector<double> curve(measured.size());
    // Extremes are looked for at three widths: a wide boost under narrow
    // peaks shows only once they are averaged away.
    for (double width : {0.0, 1.0 / 3.0, 1.0})
        for (int i = 0; i < n; ++i) {
            const std::vector<double>& dev = width == 0.0 ? measured : pr.scratch;
            if (i == 0 && width != 0.0) pr.scratch = SmoothOctaves(pr.p, measured, width);
            const double v = dev[i];
            if (std::fabs(v) < kDoneDb) continue;
            const bool extreme =
                (i == 0 || std::fabs(dev[i - 1]) <= std::fabs(v) || dev[i - 1] * v < 0) &&
                (i + 1 == n || std::fabs(dev[i + 1]) < std::fabs(v) || dev[i + 1] * v < 0);
            if (!extreme) continue;
            const double want = std::clamp(-v, pr.bounds.gLo, pr.bounds.gHi);
            if (std::fabs(want) < kDoneDb) continue;
            const double half = v / 2.0;
            auto beyondHalf = [&](int k) { return v > 0 ? dev[k] > half : dev[k] < half; };
            int lo = i, hi = i;
            while (lo > 0 && beyondHalf(lo - 1)) --lo;
            while (hi + 1 < n && beyondHalf(hi + 1)) ++hi;
            const std::optional<FitBand> band = shape(
                i, want,
                std::clamp(QFromWidth(pr.p, lo, hi), double{kMinEqFactor}, double{kMaxEqFactor}));
            if (!band) continue;
            pr.Curve(band->f, band->q, band->g, curve.data());
            double gain = 0;
            for (int k = 0; k < n; ++k) {
                const double after = measured[k] + curve[k];
                gain += pr.weight[k] * (measured[k] * measured[k] - after * after);
            }
            if (gain > bestGain) {
                bestGain = gain;
                best = band;
            }
        }
    return best;
}

std::vector<double> Aligned(const Problem& pr, const std::vector<double>& sum) {
    std::vector<double> dev(pr.base.size());
    for (std::size_t i = 0; i < dev.size(); ++i) dev[i] = pr.base[i] + sum[i];
    const double mean = pr.WeightedMean(dev.data());
    for (double& v : dev) v -= mean;
    return dev;
}

double RoundTenth(double v) { return std::round(v * 10.0) / 10.0; }

}  // namespace

std::string EqFitCheck(const EqFitRequest& r) {
    if (r.bands < 1 || r.bands > kEqBands)
        return "the band budget must be 1 ... 31 (it is " + std::to_string(r.bands) + ")";
    if (!std::isfinite(r.maxBoostDb) || r.maxBoostDb < 0)
        return Format("the boost limit must be 0 dB or more (it is %g dB)", r.maxBoostDb);
    if (r.smoothing != 0 && r.smoothing != 3 && r.smoothing != 6 && r.smoothing != 12)
        return "the smoothing must be 1/3, 1/6 or 1/12 octave or none (3, 6, 12 or 0)";
    if (r.measurement.empty()) return "the measurement holds no frequency response data";
    if (!AllFinite(r.measurement))
        return "the measurement holds a level that is not a finite number";
    if (const MeasuredPoint* m = AbsurdLevel(r.measurement))
        return Format(
            "the measurement holds %g dB at %g Hz; levels must lie within -200 ... "
            "+200 dB",
            m->spl, m->freq);
    if (r.target.kind == EqFitTargetKind::Tilt && !std::isfinite(r.target.tiltDbPerOctave))
        return "the target tilt is not a finite number";
    if (r.target.kind == EqFitTargetKind::Tilt &&
        std::fabs(r.target.tiltDbPerOctave) > kEqFitMaxTiltDb)
        return Format("the target tilt must lie within -6 ... +6 dB per octave (it is %g)",
                      r.target.tiltDbPerOctave);
    if (r.target.kind == EqFitTargetKind::Curve) {
        if (r.target.curve.empty()) return "the target holds no frequency response data";
        if (!AllFinite(r.target.curve))
            return "the target holds a level that is not a finite number";
        if (const MeasuredPoint* m = AbsurdLevel(r.target.curve))
            return Format(
                "the target holds %g dB at %g Hz; levels must lie within -200 ... "
                "+200 dB",
                m->spl, m->freq);
    }
    if (r.low.has_value() != r.high.has_value() ||
        (r.low && !(*r.low >= kMinFrequency && *r.high <= kMaxFrequency && *r.low < *r.high)))
        return "the fit range must lie within 20 ... 20000 Hz, its low end below its high end";
    if (!(r.minGain <= 0.0f && r.maxGain >= 0.0f)) return "the band gain range must include 0 dB";
    const int bandCount = std::clamp(r.channel.eqSize, 0, kEqBands);
    if (bandCount == 0) return "the output has no EQ bands";
    return {};
}

bool ReadFitCurve(const std::string& text, std::vector<MeasuredPoint>& points, std::string& error) {
    MeasurementText parsed;
    const bool ok = ParseMeasurementText(text, parsed);
    if (parsed.nonFiniteLine > 0) {
        error = "line " + std::to_string(parsed.nonFiniteLine) + ": a value is not a finite number";
        return false;
    }
    if (!ok) {
        error = parsed.points.empty() ? "no frequency response data (lines of frequency and level)"
                                      : "too few frequency response points within 20 ... 20000 Hz";
        return false;
    }
    points = std::move(parsed.points);
    return true;
}

EqFitResiduals FitResiduals(const EqFitRequest& request, const ChannelState& channel, double low,
                            double high) {
    return ChannelResiduals(Prepare(request, low, high), channel);
}

EqFitResult EqFit(const EqFitRequest& r) {
    EqFitResult result;
    result.error = EqFitCheck(r);
    if (!result.error.empty()) return result;

    // The range: as asked, or the crossover's pass band; then what was measured.
    double low = kMinFrequency, high = kMaxFrequency;
    if (r.low) {
        low = *r.low;
        high = *r.high;
    } else {
        const Crossover& x = r.channel.crossover;
        if (x.hp.bypass != 1) low = std::clamp<double>(x.hp.fs, kMinFrequency, kMaxFrequency);
        if (x.lp.bypass != 1) high = std::clamp<double>(x.lp.fs, kMinFrequency, kMaxFrequency);
        if (!(low < high)) {
            low = kMinFrequency;
            high = kMaxFrequency;
        }
    }
    const double measuredLow = r.measurement.front().freq, measuredHigh = r.measurement.back().freq;
    if (measuredLow > high || measuredHigh < low) {
        result.error =
            Format("the fit range %g ... %g Hz lies outside the measured data (%g ... %g Hz)", low,
                   high, measuredLow, measuredHigh);
        return result;
    }
    low = std::max(low, measuredLow);
    high = std::min(high, measuredHigh);
    const auto inRange =
        std::count_if(r.measurement.begin(), r.measurement.end(),
                      [&](const MeasuredPoint& m) { return m.freq >= low && m.freq <= high; });
    const Prepared p = Prepare(r, low, high);
    if (inRange < kMinRangePoints || p.Size() < kMinRangePoints) {
        result.error =
            Format("the measurement has %g point(s) within %g ... %g Hz; at least 10 are needed",
                   static_cast<double>(std::min<long>(inRange, p.Size())), low, high);
        return result;
    }
    // Where a crossover takes the ends away, the range reported is what was fitted.
    if (p.lostLow) low = p.freq.front();
    if (p.lostHigh) high = p.freq.back();
    result.low = low;
    result.high = high;
    // A cancelled fit gives no bands at all: half a fit is nothing to apply.
    auto Cancelled = [&result] {
        result.cancelled = true;
        result.error = "the fit was cancelled";
        result.bands.clear();
        return result;
    };

    const bool peq = r.mode == EqFitMode::Peq;
    const int bandCount = std::clamp(r.channel.eqSize, 0, kEqBands);
    // Which of the output's bands the fit may use. A band outside the range
    // stays as it is (its sound there is not the fit's business); in PEQ mode
    // a silent one may move into the range. Bands of a bypassed EQ are not
    // heard now; the fit turns the EQ on, so those outside the range go flat
    // rather than wake up.
    const bool eqHeard = r.channel.bypass != 1;
    result.bands.assign(r.channel.bands.begin(), r.channel.bands.begin() + bandCount);
    std::vector<int> freeSlots;
    for (int b = 0; b < bandCount; ++b) {
        EqBand& band = result.bands[static_cast<std::size_t>(b)];
        const bool within = band.freq >= low && band.freq <= high;
        const bool heard = eqHeard && band.enable == 1 && band.eqGain != 0.0f;
        if (within || (peq && !heard)) {
            freeSlots.push_back(b);
            band.eqGain = 0.0f;
            band.enable = 1;
        } else if (!eqHeard) {
            band.eqGain = 0.0f;
        }
    }
    if (freeSlots.empty()) {
        result.error = Format(peq ? "every band of the output is in use outside the fit range "
                                    "%g ... %g Hz"
                                  : "no band of the output lies within the fit range %g ... %g Hz",
                              low, high);
        result.bands.clear();
        return result;
    }
    const int budget = std::min<int>(r.bands, static_cast<int>(freeSlots.size()));
    const double gHi = std::min<double>(r.maxBoostDb, r.maxGain);
    const double gLo = r.minGain;

    Problem pr{p, {}, {}, {}, {}, 0.0, {}};
    // Bands stay within the range: one beyond it would change what lies outside.
    pr.bounds.logFLo = std::log(std::max<double>(kMinFrequency, low));
    pr.bounds.logFHi = std::log(std::min<double>(kMaxFrequency, high));
    pr.bounds.logQLo = std::log(double{kMinEqFactor});
    pr.bounds.logQHi = std::log(double{kMaxEqFactor});
    pr.bounds.gLo = gLo;
    pr.bounds.gHi = gHi;
    const int n = p.Size();
    {
        ChannelState kept = r.channel;
        std::copy(result.bands.begin(), result.bands.end(), kept.bands.begin());
        kept.bypass = 0;
        const ResponseArray keptDb = BandsDb(kept);
        pr.base.resize(n);
        for (int i = 0; i < n; ++i)
            pr.base[i] =
                p.measured[i] + keptDb[static_cast<std::size_t>(p.first + i)] - p.target[i];
    }
    {
        // A dip that lies deeper below the deviation's one-octave average than
        // the boost limit (a room null, a cancellation: narrow, and no band
        // can fill it) weighs less the deeper it is, so that it draws neither
        // the level nor the bands beside it.
        const double limit = std::max(gHi, kMinDipDb);
        pr.weight.assign(n, 1.0);
        pr.rootWeight.assign(n, 1.0);
        std::vector<double> prefix(n + 1, 0.0);
        for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + pr.base[i];
        const double halfOctave = std::sqrt(2.0);
        int lo = 0, hi = 0;
        for (int i = 0; i < n; ++i) {
            while (p.freq[lo] < p.freq[i] / halfOctave) ++lo;
            while (hi < n && p.freq[hi] <= p.freq[i] * halfOctave) ++hi;
            const double local = (prefix[hi] - prefix[lo]) / (hi - lo);
            const double notch = local - pr.base[i];
            if (notch > limit) {
                pr.weight[i] = std::pow(limit / notch, 4.0);
                pr.rootWeight[i] = std::sqrt(pr.weight[i]);
            }
        }
        pr.weightSum = std::accumulate(pr.weight.begin(), pr.weight.end(), 0.0);
    }

    // Greedy placement at the largest deviation, each new band fitted alone,
    // then all of them together.
    std::vector<FitBand> bands;
    std::vector<int> slots;  // GEQ: the band each entry of `bands` is
    auto freeSlot = [&](double f) {
        int slot = -1;
        double distance = 0;
        for (int b : freeSlots) {
            if (std::find(slots.begin(), slots.end(), b) != slots.end()) continue;
            const double d = std::fabs(std::log(r.channel.bands[b].freq / f));
            if (slot < 0 || d < distance) {
                slot = b;
                distance = d;
            }
        }
        return slot;
    };
    auto shape = [&](int index, double gain, double q) -> std::optional<FitBand> {
        if (peq) return FitBand{p.freq[index], q, gain, true};
        const int slot = freeSlot(p.freq[index]);
        if (slot < 0) return std::nullopt;
        return FitBand{double(r.channel.bands[slot].freq), double(r.channel.bands[slot].eqFactor),
                       gain, false};
    };
    std::vector<double> sum(n, 0.0), curve(n);
    auto addCurve = [&](const FitBand& b, double sign) {
        pr.Curve(b.f, b.q, b.g, curve.data());
        for (int i = 0; i < n; ++i) sum[i] += sign * curve[i];
    };
    // The residual as reported (unweighted, its mean removed) with `s` added.
    auto rmsWith = [&](const std::vector<double>& s) {
        std::vector<double> e(n);
        for (int i = 0; i < n; ++i) e[i] = pr.base[i] + s[i];
        return Residuals(e).rms;
    };
    // What going from residual `from` to `to` removes, as an RMS of its own:
    // the same figure whether much else is left or little.
    auto removed = [](double from, double to) {
        return std::sqrt(std::max(0.0, from * from - to * to));
    };
    auto rmsOf = [&](const std::vector<FitBand>& set) {
        sum.assign(n, 0.0);
        for (const FitBand& b : set) addCurve(b, 1.0);
        return rmsWith(sum);
    };
    const int freeCount = static_cast<int>(freeSlots.size());
    if (!peq && budget >= freeCount) {
        // Every band may move: a nearly linear problem, solved from flat.
        for (int b : freeSlots) {
            slots.push_back(b);
            bands.push_back(
                {double(r.channel.bands[b].freq), double(r.channel.bands[b].eqFactor), 0.0, false});
        }
    }
    for (int j = static_cast<int>(bands.size()); j < budget; ++j) {
        const std::optional<FitBand> band = BestPlacement(pr, Aligned(pr, sum), shape);
        if (!band) break;
        std::vector<FitBand> one{*band};
        if (!Solve(pr, sum, one, 60, r.cancelled)) return Cancelled();
        // A band that does not lower the residual clearly is not worth one.
        const double without = rmsWith(sum);
        addCurve(one[0], 1.0);
        if (removed(without, rmsWith(sum)) < kEqFitKeepDb) {
            addCurve(one[0], -1.0);
            break;
        }
        if (!peq) slots.push_back(freeSlot(one[0].f));
        bands.push_back(one[0]);
    }
    const std::vector<double> none(n, 0.0);
    if (!Solve(pr, none, bands, 40 * static_cast<int>(bands.size()) + 100, r.cancelled))
        return Cancelled();

    // Greedy placement can leave a band where a neighbour does its work. Try
    // moving the band that matters least to where the largest deviation is
    // left; keep the move when the whole fit improves.
    auto cost = [&](const std::vector<FitBand>& set) {
        sum.assign(n, 0.0);
        for (const FitBand& b : set) addCurve(b, 1.0);
        const std::vector<double> dev = Aligned(pr, sum);
        double c = 0;
        for (int i = 0; i < n; ++i) c += pr.weight[i] * dev[i] * dev[i];
        return c;
    };
    if (peq && !bands.empty()) {
        double current = cost(bands);
        for (int round = 0; round < kExchangeRounds && current > kDoneDb * kDoneDb * pr.weightSum;
             ++round) {
            // The bands ranked by what the fit loses without them, least first.
            std::vector<std::pair<double, std::size_t>> ranked;
            for (std::size_t j = 0; j < bands.size(); ++j) {
                std::vector<FitBand> without = bands;
                without.erase(without.begin() + static_cast<std::ptrdiff_t>(j));
                ranked.push_back({cost(without), j});
            }
            std::sort(ranked.begin(), ranked.end());
            bool moved = false;
            for (std::size_t t = 0;
                 t < std::min<std::size_t>(kExchangeTries, ranked.size()) && !moved; ++t) {
                std::vector<FitBand> trial = bands;
                trial.erase(trial.begin() + static_cast<std::ptrdiff_t>(ranked[t].second));
                cost(trial);  // leaves `sum` holding the remaining bands
                const std::optional<FitBand> band = BestPlacement(pr, Aligned(pr, sum), shape);
                if (!band) continue;
                trial.push_back(*band);
                if (!Solve(pr, none, trial, 15 * static_cast<int>(trial.size()) + 60, r.cancelled))
                    return Cancelled();
                const double c = cost(trial);
                if (c < current * 0.99) {
                    bands = trial;
                    current = c;
                    moved = true;
                }
            }
            if (!moved) break;
        }
        if (!Solve(pr, none, bands, 40 * static_cast<int>(bands.size()) + 100, r.cancelled))
            return Cancelled();
    }

    // What the amplifier holds: whole hertz and Q on its tenth, then the gains
    // fitted again around them and put on their tenth within the limits.
    for (FitBand& b : bands) {
        if (b.shapeFree) {
            b.f = std::clamp(std::round(b.f), std::ceil(low), std::floor(high));
            b.q = QuantiseEqFactor(b.q);
            b.shapeFree = false;
        }
    }
    const double gHiTenth = std::floor(gHi * 10.0 + 1e-9) / 10.0;
    const double gLoTenth = std::ceil(gLo * 10.0 - 1e-9) / 10.0;
    auto settle = [&](std::vector<FitBand>& set) {
        if (!Solve(pr, none, set, 20 * static_cast<int>(set.size()) + 50, r.cancelled))
            return false;
        for (FitBand& b : set) b.g = std::clamp(RoundTenth(b.g), gLoTenth, gHiTenth);
        return true;
    };
    if (!settle(bands)) return Cancelled();

    // Bands that cancel each other or do almost nothing: take out the one the
    // fit misses least while the rest, fitted again, lose less than half the
    // bar a band had to pass to be placed (the joint fit shares the work out,
    // so a band placed for good reason may end up below the full bar).
    while (!bands.empty()) {
        const double withAll = rmsOf(bands);
        std::size_t weakest = 0;
        double weakestRms = 0;
        for (std::size_t j = 0; j < bands.size(); ++j) {
            std::vector<FitBand> without = bands;
            without.erase(without.begin() + static_cast<std::ptrdiff_t>(j));
            const double e = rmsOf(without);
            if (j == 0 || e < weakestRms) {
                weakest = j;
                weakestRms = e;
            }
        }
        std::vector<FitBand> trial = bands;
        trial.erase(trial.begin() + static_cast<std::ptrdiff_t>(weakest));
        if (!settle(trial)) return Cancelled();
        if (removed(rmsOf(trial), withAll) >= kEqFitKeepDb / 2) break;
        bands = std::move(trial);
        if (!peq) slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(weakest));
    }

    // Into the output's bands: the fitted ones in the free slots.
    std::vector<EqBand> fitted;
    for (std::size_t j = 0; j < bands.size(); ++j) {
        if (std::fabs(bands[j].g) < 0.05) continue;
        const EqBand band{static_cast<float>(bands[j].g), static_cast<float>(bands[j].q),
                          static_cast<int32_t>(bands[j].f), 1};
        if (peq) {
            fitted.push_back(band);
        } else {
            result.bands[static_cast<std::size_t>(slots[j])].eqGain = band.eqGain;
        }
    }
    if (peq) {
        std::stable_sort(fitted.begin(), fitted.end(),
                         [](const EqBand& a, const EqBand& b) { return a.freq < b.freq; });
        for (std::size_t j = 0; j < fitted.size(); ++j)
            result.bands[static_cast<std::size_t>(freeSlots[j])] = fitted[j];
    }
    result.usedBands = 0;
    for (int b : freeSlots) result.usedBands += result.bands[b].eqGain != 0.0f;

    result.before = ChannelResiduals(p, r.channel);
    ChannelState after = r.channel;
    std::copy(result.bands.begin(), result.bands.end(), after.bands.begin());
    after.bypass = HasBandGain(after) ? 0 : 1;
    result.after = ChannelResiduals(p, after);

    const bool finite = std::isfinite(result.before.rms) && std::isfinite(result.after.rms) &&
                        std::isfinite(result.after.max) &&
                        std::all_of(result.bands.begin(), result.bands.end(), [](const EqBand& b) {
                            return std::isfinite(b.eqGain) && std::isfinite(b.eqFactor);
                        });
    if (!finite) {
        result.bands.clear();
        result.error = "the fit gave no finite result";
        return result;
    }
    // Nothing worth changing: the output keeps its own bands.
    if (removed(result.before.rms, result.after.rms) < kEqFitKeepDb) {
        result.withinTolerance = true;
        result.bands.assign(r.channel.bands.begin(), r.channel.bands.begin() + bandCount);
        result.usedBands = 0;
        result.after = result.before;
    }
    result.ok = true;
    return result;
}

}  // namespace kavelo
