// The EQ fit: recovery of known bands, the limits, GEQ, determinism, the
// fit range and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "acoustics/EqFit.h"
#include "acoustics/ResponseCurve.h"
#include "control/DspOperations.h"

namespace kavelo {
namespace {

ChannelState PlainChannel() {
    DspState state;
    ChannelState ch = state.channels[0];
    ch.crossover.hp.bypass = 1;
    ch.crossover.lp.bypass = 1;
    ch.bypass = 1;
    return ch;
}

// What a microphone would record from an output whose own response is the
// target minus `known` (so that an EQ of exactly `known` corrects it), at 75 dB,
// on the response grid between 15 Hz and 21 kHz.
std::vector<MeasuredPoint> Synthetic(const std::vector<EqBand>& known,
                                     const std::function<double(double)>& target) {
    ResponseCurve eq;
    ComputeCalibrationResponse(known.data(), static_cast<int>(known.size()), eq);
    std::vector<MeasuredPoint> points;
    for (int k = 0; k < kResponsePoints; ++k) {
        const double f = eq.freq[k];
        if (f < 15 || f > 21000) continue;
        points.push_back({f, 75.0 + target(f) - eq.db[k]});
    }
    return points;
}

// Filters log-spaced over 30 Hz ... 15 kHz with gains and Q varying band by band,
// all within the default limits (-18 ... +6 dB, Q 0.5 ... 9).
std::vector<EqBand> KnownPeq(int count) {
    std::vector<EqBand> bands;
    const double gains[] = {4.0, -6.5, 3.2, -3.0, 5.5, -9.0, 2.4, -4.4};
    const double qs[] = {1.4, 3.0, 2.0, 5.0, 2.2, 7.5, 1.6, 4.0};
    // Denser sets take narrower filters, as a measurement's corrections do.
    const double narrower = count > 12 ? 2.0 : 1.0;
    for (int i = 0; i < count; ++i) {
        const double f = count == 1 ? 1000.0 : 50.0 * std::pow(200.0, i / double(count - 1));
        bands.push_back({static_cast<float>(gains[i % 8] * (count > 12 ? 0.5 : 1.0)),
                         QuantiseEqFactor(qs[i % 8] * narrower),
                         static_cast<int32_t>(std::lround(f)), 1});
    }
    return bands;
}

// Gains on `count` of the output's own bands, spread over the table.
std::vector<EqBand> KnownGeq(const ChannelState& ch, int count) {
    std::vector<EqBand> bands;
    const double gains[] = {3.0, -5.0, 2.0, -2.5, 4.5, -7.0};
    for (int i = 0; i < count; ++i) {
        const int slot = count == 1 ? 15 : (i * (kEqBands - 1)) / std::max(count - 1, 1);
        EqBand b = ch.bands[slot];
        b.eqGain = static_cast<float>(gains[i % 6]);
        bands.push_back(b);
    }
    return bands;
}

struct RecoveryCase {
    const char* name;
    EqFitMode mode;
    int budget;
    int known;    // filters in the measurement, at most the budget
    double tilt;  // the target, dB per octave
    // What may be left: a band must remove 0.1 dB RMS over the whole range to
    // be placed, and the narrow half-height filters of the densest set come
    // close to that bar one by one over ten octaves.
    double maxAfter = 0.1;
};

// The case's name, so that the test's name does not carry a pointer.
void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.name; }

class EqFitRecovery : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(EqFitRecovery, KnownBandsAreRecoveredWithinATenthOfADecibel) {
    const RecoveryCase& c = GetParam();
    const ChannelState ch = PlainChannel();
    const std::vector<EqBand> known =
        c.mode == EqFitMode::Peq ? KnownPeq(c.known) : KnownGeq(ch, c.known);
    EqFitRequest r;
    r.measurement = Synthetic(known, [&](double f) { return c.tilt * std::log2(f / 1000.0); });
    r.target.kind = EqFitTargetKind::Tilt;
    r.target.tiltDbPerOctave = c.tilt;
    r.smoothing = 0;
    r.bands = c.budget;
    r.mode = c.mode;
    r.channel = ch;
    const EqFitResult res = EqFit(r);
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_DOUBLE_EQ(res.low, 20.0);
    EXPECT_DOUBLE_EQ(res.high, 20000.0);
    EXPECT_GT(res.before.rms, 0.3);
    EXPECT_LE(res.after.rms, c.maxAfter) << "max " << res.after.max << ", bands " << res.usedBands;
    EXPECT_LE(res.usedBands, c.budget);
    // The figure is the one the project's response computation gives for the bands.
    ChannelState after = ch;
    std::copy(res.bands.begin(), res.bands.end(), after.bands.begin());
    after.bypass = 0;
    const EqFitResiduals check = FitResiduals(r, after, res.low, res.high);
    EXPECT_NEAR(check.rms, res.after.rms, 1e-9);
    EXPECT_NEAR(check.max, res.after.max, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EqFitRecovery,
    ::testing::Values(RecoveryCase{"Peq1Flat", EqFitMode::Peq, 1, 1, 0.0},
                      RecoveryCase{"Peq10Tilt", EqFitMode::Peq, 10, 10, -0.5},
                      RecoveryCase{"Peq31Of24Flat", EqFitMode::Peq, 31, 24, 0.0, 0.3},
                      RecoveryCase{"Geq1Flat", EqFitMode::Geq, 1, 1, 0.0},
                      RecoveryCase{"Geq10Tilt", EqFitMode::Geq, 10, 10, 1.0},
                      RecoveryCase{"Geq31Flat", EqFitMode::Geq, 31, 31, 0.0}),
    [](const ::testing::TestParamInfo<RecoveryCase>& i) { return i.param.name; });

// A rough measurement: a steep low end, a wide hole and narrow spikes that
// ask for more boost and more bands than allowed.
EqFitRequest RoughRequest() {
    EqFitRequest r;
    r.channel = PlainChannel();
    for (int k = 0; k < kResponsePoints; ++k) {
        const double f = ResponseGrid()[k];
        if (f < 20 || f > 20000) continue;
        const double lo = -24.0 * std::log2(std::max(1.0, 60.0 / f));
        const double hole = -14.0 * std::exp(-std::pow(std::log2(f / 2500.0) / 0.4, 2));
        const double spike = 8.0 * std::exp(-std::pow(std::log2(f / 180.0) / 0.05, 2));
        r.measurement.push_back({f, 80.0 + lo + hole + spike});
    }
    return r;
}

TEST(EqFit, LimitsAreNeverExceeded) {
    struct Limits {
        EqFitMode mode;
        int budget;
        double boost;
    };
    for (const Limits& l : {Limits{EqFitMode::Peq, 4, 3.0}, Limits{EqFitMode::Peq, 31, 6.0},
                            Limits{EqFitMode::Peq, 8, 0.0}, Limits{EqFitMode::Geq, 31, 2.5},
                            Limits{EqFitMode::Peq, 12, 20.0}}) {
        SCOPED_TRACE(::testing::Message() << "budget " << l.budget << " boost " << l.boost);
        EqFitRequest r = RoughRequest();
        r.mode = l.mode;
        r.bands = l.budget;
        r.maxBoostDb = l.boost;
        const EqFitResult res = EqFit(r);
        ASSERT_TRUE(res.ok) << res.error;
        ASSERT_EQ(res.bands.size(), std::size_t(kEqBands));
        int used = 0;
        for (const EqBand& b : res.bands) {
            used += b.eqGain != 0.0f;
            EXPECT_LE(b.eqGain, std::min(l.boost, 12.0) + 1e-6);
            EXPECT_GE(b.eqGain, -18.0f);
            EXPECT_FLOAT_EQ(b.eqGain, static_cast<float>(std::round(b.eqGain * 10.0) / 10.0));
            EXPECT_GE(b.eqFactor, kMinEqFactor);
            EXPECT_LE(b.eqFactor, kMaxEqFactor);
            EXPECT_EQ(b.eqFactor, QuantiseEqFactor(b.eqFactor));
            EXPECT_GE(b.freq, kMinFrequency);
            EXPECT_LE(b.freq, kMaxFrequency);
            EXPECT_EQ(b.enable, 1);
        }
        EXPECT_EQ(used, res.usedBands);
        EXPECT_LE(used, l.budget);
        EXPECT_LT(res.after.rms, res.before.rms);
    }
}

TEST(EqFit, GeqChangesGainsOnly) {
    EqFitRequest r = RoughRequest();
    r.mode = EqFitMode::Geq;
    r.bands = 12;
    // Bands the user had moved before: they stay where they are.
    r.channel.bands[3] = {2.0f, 1.3f, 95, 1};
    r.channel.bands[20] = {-1.0f, 8.2f, 1234, 0};
    r.channel.bypass = 0;
    const EqFitResult res = EqFit(r);
    ASSERT_TRUE(res.ok) << res.error;
    int changed = 0;
    for (int b = 0; b < kEqBands; ++b) {
        EXPECT_EQ(res.bands[b].freq, r.channel.bands[b].freq) << b;
        EXPECT_EQ(res.bands[b].eqFactor, r.channel.bands[b].eqFactor) << b;
        changed += res.bands[b].eqGain != 0.0f;
    }
    EXPECT_GT(changed, 0);
    EXPECT_LE(changed, 12);
}

TEST(EqFit, SameInputsGiveTheSameBands) {
    EqFitRequest r = RoughRequest();
    r.bands = 10;
    const EqFitResult a = EqFit(r);
    const EqFitResult b = EqFit(r);
    ASSERT_TRUE(a.ok && b.ok);
    for (int i = 0; i < kEqBands; ++i) {
        EXPECT_EQ(a.bands[i].freq, b.bands[i].freq);
        EXPECT_EQ(a.bands[i].eqFactor, b.bands[i].eqFactor);
        EXPECT_EQ(a.bands[i].eqGain, b.bands[i].eqGain);
    }
    EXPECT_EQ(a.after.rms, b.after.rms);
}

// A cancel at any point between the solver's steps ends the fit with no
// bands; a hook that never cancels changes nothing about the result.
TEST(EqFit, CancelStopsWithoutBandsAtAnyStep) {
    EqFitRequest r = RoughRequest();
    r.bands = 10;
    const EqFitResult plain = EqFit(r);
    ASSERT_TRUE(plain.ok) << plain.error;

    int asked = 0;
    r.cancelled = [&asked] {
        ++asked;
        return false;
    };
    const EqFitResult watched = EqFit(r);
    ASSERT_TRUE(watched.ok) << watched.error;
    EXPECT_FALSE(watched.cancelled);
    const int steps = asked;
    ASSERT_GT(steps, 10);
    for (int b = 0; b < kEqBands; ++b) {
        EXPECT_EQ(watched.bands[b].freq, plain.bands[b].freq) << b;
        EXPECT_EQ(watched.bands[b].eqGain, plain.bands[b].eqGain) << b;
    }

    for (int at : {1, 2, steps / 2, steps}) {
        SCOPED_TRACE(at);
        int count = 0;
        r.cancelled = [&count, at] { return ++count >= at; };
        const EqFitResult res = EqFit(r);
        EXPECT_FALSE(res.ok);
        EXPECT_TRUE(res.cancelled);
        EXPECT_TRUE(res.bands.empty());
        EXPECT_EQ(res.error, "the fit was cancelled");
        EXPECT_EQ(count, at);  // nothing asked, nothing solved after the cancel
    }
}

TEST(EqFit, RangeFollowsTheCrossoverAndTheMeasuredData) {
    EqFitRequest r = RoughRequest();
    r.bands = 3;
    r.channel.crossover.hp = {80, 2, 4, 0};
    r.channel.crossover.lp = {5000, 2, 4, 0};
    EqFitResult res = EqFit(r);
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_DOUBLE_EQ(res.low, 80.0);
    EXPECT_DOUBLE_EQ(res.high, 5000.0);
    for (const EqBand& b : res.bands) {
        if (b.eqGain != 0.0f) {
            EXPECT_TRUE(b.freq >= 80 && b.freq <= 5000) << b.freq;
        }
    }
    // An asked range wins over the crossover; the data's end limits it.
    r.low = 100.0;
    r.high = 20000.0;
    r.measurement.resize(r.measurement.size() / 2);
    res = EqFit(r);
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_DOUBLE_EQ(res.low, 100.0);
    EXPECT_DOUBLE_EQ(res.high, r.measurement.back().freq);
}

TEST(EqFit, DipsDeeperThanTheBoostDoNotDrawTheRest) {
    // A wide 4 dB rise about 4 kHz and a narrow null of -25 dB at 300 Hz: with
    // one band the rise is what gets fixed, not the null.
    EqFitRequest r;
    r.channel = PlainChannel();
    r.smoothing = 0;
    r.bands = 1;
    for (int k = 0; k < kResponsePoints; ++k) {
        const double f = ResponseGrid()[k];
        if (f < 20 || f > 20000) continue;
        const double rise = 4.0 * std::exp(-std::pow(std::log2(f / 4000.0) / 1.0, 2));
        const double null = -25.0 * std::exp(-std::pow(std::log2(f / 300.0) / 0.08, 2));
        r.measurement.push_back({f, 70 + rise + null});
    }
    const EqFitResult res = EqFit(r);
    ASSERT_TRUE(res.ok) << res.error;
    ASSERT_EQ(res.usedBands, 1);
    EXPECT_LT(res.bands[0].eqGain, 0.0f);
    EXPECT_GT(res.bands[0].freq, 2000);
}

TEST(EqFit, RefusesBadInputWithOneLine) {
    struct Bad {
        const char* what;
        std::function<void(EqFitRequest&)> change;
        const char* error;
    };
    const double nan = std::nan("");
    const Bad cases[] = {
        {"budget 0", [](EqFitRequest& r) { r.bands = 0; }, "band budget must be 1 ... 31"},
        {"budget 32", [](EqFitRequest& r) { r.bands = 32; }, "band budget must be 1 ... 31"},
        {"boost below 0", [](EqFitRequest& r) { r.maxBoostDb = -0.5; },
         "boost limit must be 0 dB or more"},
        {"boost nan", [&](EqFitRequest& r) { r.maxBoostDb = nan; }, "boost limit"},
        {"smoothing 5", [](EqFitRequest& r) { r.smoothing = 5; }, "smoothing"},
        {"no data", [](EqFitRequest& r) { r.measurement.clear(); }, "no frequency response data"},
        {"nan level", [&](EqFitRequest& r) { r.measurement[40].spl = nan; }, "not a finite number"},
        {"inf target",
         [](EqFitRequest& r) {
             r.target.kind = EqFitTargetKind::Curve;
             r.target.curve = {{100, 0}, {1000, HUGE_VAL}};
         },
         "target holds a level that is not a finite number"},
        {"range reversed",
         [](EqFitRequest& r) {
             r.low = 500.0;
             r.high = 400.0;
         },
         "fit range must lie"},
        {"range beyond 20 kHz",
         [](EqFitRequest& r) {
             r.low = 500.0;
             r.high = 30000.0;
         },
         "fit range must lie"},
        {"range outside the data",
         [](EqFitRequest& r) {
             r.low = 20.0;
             r.high = 90.0;
             r.measurement = {{200, 1}, {300, 2}, {5000, 3}};
         },
         "lies outside the measured data"},
        {"too few points",
         [](EqFitRequest& r) {
             std::vector<MeasuredPoint> sparse;
             for (int i = 0; i < 9; ++i) sparse.push_back({100.0 * (i + 1), double(i)});
             r.measurement = sparse;
         },
         "at least 10 are needed"},
        {"no bands", [](EqFitRequest& r) { r.channel.eqSize = 0; }, "no EQ bands"},
        {"tilt 1e308",
         [](EqFitRequest& r) {
             r.target.kind = EqFitTargetKind::Tilt;
             r.target.tiltDbPerOctave = 1e308;
         },
         "tilt must lie within -6 ... +6 dB per octave"},
        {"tilt -6.5",
         [](EqFitRequest& r) {
             r.target.kind = EqFitTargetKind::Tilt;
             r.target.tiltDbPerOctave = -6.5;
         },
         "tilt must lie within -6 ... +6 dB per octave"},
        {"level 1e300", [](EqFitRequest& r) { r.measurement[40].spl = 1e300; },
         "levels must lie within -200 ... +200 dB"},
        {"target level -250",
         [](EqFitRequest& r) {
             r.target.kind = EqFitTargetKind::Curve;
             r.target.curve = {{100, 0}, {1000, -250}};
         },
         "target holds -250 dB at 1000 Hz"},
        {"range NaN",
         [&](EqFitRequest& r) {
             r.low = nan;
             r.high = 1000.0;
         },
         "fit range must lie"},
    };
    for (const Bad& c : cases) {
        EqFitRequest r = RoughRequest();
        c.change(r);
        const EqFitResult res = EqFit(r);
        EXPECT_FALSE(res.ok) << c.what;
        EXPECT_NE(res.error.find(c.error), std::string::npos) << c.what << ": " << res.error;
        EXPECT_EQ(res.error.find('\n'), std::string::npos) << c.what;
        EXPECT_TRUE(res.bands.empty()) << c.what;
    }
}

TEST(EqFit, CurveFilesRefuseNonFiniteValuesAndEmptyText) {
    struct Text {
        const char* text;
        const char* error;  // empty: read
    };
    const char* none = "no frequency response data (lines of frequency and level)";
    for (const Text& t :
         {Text{"", none}, Text{"* header only\nFreq SPL\n", none},
          Text{"20 1\n100 nan\n1000 2\n", "line 2: a value is not a finite number"},
          Text{"20 1\n100 2\n1000 -inf\n", "line 3: a value is not a finite number"},
          Text{"20 1\n100 1e999\n", "line 2: a value is not a finite number"},
          Text{"20;1\n100;NaN\n", "line 2: a value is not a finite number"},
          Text{"20, 1\n1000, 2, 45\n", ""}}) {
        std::vector<MeasuredPoint> points;
        std::string error;
        const bool ok = ReadFitCurve(t.text, points, error);
        EXPECT_EQ(ok, std::string(t.error).empty()) << t.text;
        if (ok) {
            EXPECT_EQ(points.size(), 2u);
        } else {
            EXPECT_EQ(error, t.error);
        }
    }
}

TEST(EqFit, SmoothingNarrowsWhatTheFitSees) {
    // A narrow 6 dB notch: unsmoothed it is worth a band; at 1/3 octave it is shallow.
    EqFitRequest r;
    r.channel = PlainChannel();
    r.bands = 1;
    for (int k = 0; k < kResponsePoints; ++k) {
        const double f = ResponseGrid()[k];
        if (f < 20 || f > 20000) continue;
        r.measurement.push_back(
            {f, 70 - 6.0 * std::exp(-std::pow(std::log2(f / 1000.0) / 0.03, 2))});
    }
    r.smoothing = 0;
    const EqFitResult sharp = EqFit(r);
    r.smoothing = 3;
    const EqFitResult smooth = EqFit(r);
    ASSERT_TRUE(sharp.ok && smooth.ok);
    EXPECT_GT(sharp.before.max, 5.0);
    EXPECT_LT(smooth.before.max, 3.0);
}

// ---- the chain a measurement went through, the crossover, the range, the budget

// An output with a crossover and flat bands, its EQ on.
ChannelState CrossedChannel(CrossoverFilter hp, CrossoverFilter lp) {
    ChannelState ch = PlainChannel();
    ch.crossover.hp = hp;
    ch.crossover.lp = lp;
    ch.bypass = 0;
    return ch;
}

// A driver's response on the grid, 20 Hz ... 20 kHz, seen through `chain`
// (crossover and bands) when one is given, over a noise floor of 20 dB.
std::vector<MeasuredPoint> Measured(const std::function<double(double)>& driver,
                                    const ChannelState* chain) {
    ResponseArray through{};
    if (chain) through = ChainResponse(*chain);
    std::vector<MeasuredPoint> points;
    for (int k = 0; k < kResponsePoints; ++k) {
        const double f = ResponseGrid()[k];
        if (f < 20 || f > 20000) continue;
        points.push_back({f, std::max(20.0, driver(f) + through[k])});
    }
    return points;
}

double Bump(double f, double f0, double db, double octaves) {
    return db * std::exp(-std::pow(std::log2(f / f0) / octaves, 2));
}

struct ChainCase {
    const char* name;
    ChannelState channel;
    bool throughChain;  // else the raw driver
    std::function<double(double)> driver;
    EqFitMode mode;
    int budget;
    int maxBands;  // -1: within tolerance, nothing to change
};
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class EqFitChain : public ::testing::TestWithParam<ChainCase> {};

// The fit never fights the crossover, changes nothing outside its range and
// spends a band only where it clearly helps.
TEST_P(EqFitChain, FollowsTheCrossoverAndKeepsOnlyUsefulBands) {
    const ChainCase& c = GetParam();
    EqFitRequest r;
    r.channel = c.channel;
    r.mode = c.mode;
    r.bands = c.budget;
    r.smoothing = 0;
    r.measurement = Measured(c.driver, c.throughChain ? &c.channel : nullptr);
    if (c.throughChain) r.measuredThrough = c.channel;
    const EqFitResult res = EqFit(r);
    ASSERT_TRUE(res.ok) << res.error;
    ASSERT_EQ(res.bands.size(), std::size_t(kEqBands));
    EXPECT_EQ(res.withinTolerance, c.maxBands < 0);
    int changed = 0;
    for (int b = 0; b < kEqBands; ++b) {
        const EqBand& was = c.channel.bands[b];
        const EqBand& now = res.bands[b];
        const bool same =
            now.eqGain == was.eqGain && now.freq == was.freq && now.eqFactor == was.eqFactor;
        changed += !same;
        // Outside the range nothing is placed and nothing changes.
        if (now.eqGain != 0.0f) {
            EXPECT_GE(now.freq, res.low) << b;
            EXPECT_LE(now.freq, res.high) << b;
        }
        // A band heard there keeps its values (a silent one may move in, PEQ).
        if ((was.freq < res.low || was.freq > res.high) &&
            (was.eqGain != 0.0f || c.mode == EqFitMode::Geq)) {
            EXPECT_TRUE(same) << b << ": " << now.freq << " Hz " << now.eqGain << " dB";
        }
        // No pair of bands a third of an octave apart that work against each other.
        for (int o = 0; o < b; ++o) {
            const EqBand& other = res.bands[o];
            if (now.eqGain == 0.0f || other.eqGain == 0.0f) continue;
            if (std::fabs(std::log2(double(now.freq) / other.freq)) < 1.0 / 3.0)
                EXPECT_GT(now.eqGain * other.eqGain, 0.0f) << other.freq << " / " << now.freq;
        }
    }
    if (c.maxBands < 0) {
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(res.usedBands, 0);
    } else {
        EXPECT_GT(res.usedBands, 0);
        EXPECT_LE(res.usedBands, c.maxBands);
        EXPECT_GE(std::sqrt(res.before.rms * res.before.rms - res.after.rms * res.after.rms),
                  kEqFitKeepDb);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EqFitChain,
    ::testing::Values(
        // A flat speaker measured through a 20 Hz high-pass: nothing to do.
        ChainCase{"FlatThroughTheSubsonicFilter", CrossedChannel({20, 1, 2, 0}, {20000, 2, 0, 1}),
                  true, [](double) { return 85.0; }, EqFitMode::Peq, 10, -1},
        // The same driver measured raw: its roll-off is the crossover's, not a fault.
        ChainCase{"FlatRawDriverBehindAHighPass", CrossedChannel({80, 2, 4, 0}, {20000, 2, 0, 1}),
                  false, [](double) { return 85.0; }, EqFitMode::Peq, 10, -1},
        // A tweeter behind a 4 kHz high-pass with a rise at 9 kHz, GEQ with
        // every band allowed: the bands below 4 kHz keep their zero gains.
        ChainCase{"TweeterGeqStaysAboveItsHighPass",
                  CrossedChannel({4000, 2, 4, 0}, {20000, 2, 0, 1}), true,
                  [](double f) { return 85.0 + Bump(f, 9000, 4.0, 0.5); }, EqFitMode::Geq, 31, 31},
        // One 6 dB bump takes one or two bands, not a swarm that cancels itself.
        ChainCase{"OneBumpFewBands", CrossedChannel({20, 1, 2, 0}, {20000, 2, 0, 1}), false,
                  [](double f) { return 85.0 + Bump(f, 100, 6.0, 0.4); }, EqFitMode::Peq, 31, 3}),
    [](const ::testing::TestParamInfo<ChainCase>& i) { return i.param.name; });

// A measurement through the output's own bands: the prediction divides them
// out, so a flat driver measured with a 6 dB boost in place asks for that
// boost to go, and nothing else.
TEST(EqFit, TheChainMeasuredThroughIsDividedOut) {
    ChannelState ch = CrossedChannel({20, 1, 2, 0}, {20000, 2, 0, 1});
    ch.bands[12] = {6.0f, 2.0f, 1000, 1};
    EqFitRequest r;
    r.channel = ch;
    r.smoothing = 0;
    r.measurement = Measured([](double) { return 80.0; }, &ch);
    r.measuredThrough = ch;
    const EqFitResult res = EqFit(r);
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_FALSE(res.withinTolerance);
    EXPECT_GT(res.before.rms, 1.0);
    EXPECT_LT(res.after.rms, 0.05);
    for (const EqBand& b : res.bands) EXPECT_EQ(b.eqGain, 0.0f) << b.freq;

    // Taken as the raw driver, the same data is a 6 dB bump to cut.
    r.measuredThrough.reset();
    const EqFitResult raw = EqFit(r);
    ASSERT_TRUE(raw.ok) << raw.error;
    EXPECT_LT(raw.after.rms, raw.before.rms);
    const auto cut = std::find_if(raw.bands.begin(), raw.bands.end(), [](const EqBand& b) {
        return b.freq > 700 && b.freq < 1400 && b.eqGain < -3.0f;
    });
    EXPECT_NE(cut, raw.bands.end());
}

// A band heard outside an asked range stays as it was, and the fit works
// around it; in the range the fit may replace what was there.
TEST(EqFit, BandsOutsideTheRangeStay) {
    ChannelState ch = CrossedChannel({20, 1, 2, 0}, {20000, 2, 0, 1});
    ch.bands[0] = {3.0f, 1.5f, 50, 1};
    ch.bands[1] = {-2.0f, 4.0f, 1500, 1};
    EqFitRequest r = RoughRequest();
    r.channel = ch;
    r.low = 200.0;
    r.high = 8000.0;
    r.bands = 6;
    const EqFitResult res = EqFit(r);
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_EQ(res.bands[0].freq, 50);
    EXPECT_EQ(res.bands[0].eqGain, 3.0f);
    EXPECT_EQ(res.bands[0].eqFactor, 1.5f);
    for (std::size_t b = 1; b < res.bands.size(); ++b) {
        if (res.bands[b].eqGain == 0.0f) continue;
        EXPECT_GE(res.bands[b].freq, 200) << b;
        EXPECT_LE(res.bands[b].freq, 8000) << b;
    }
}

}  // namespace
}  // namespace kavelo
