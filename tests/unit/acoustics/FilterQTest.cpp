// A filter list means the same curve in Room EQ Wizard, Equalizer APO and the
// amplifier: a file's RBJ peaking filters, read in and drawn by the amplifier's
// response code, against the RBJ cookbook evaluated here on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "control/FilterText.h"
#include "control/PeakingQ.h"
#include "acoustics/ResponseCurve.h"

namespace kavelo {
namespace {

// The RBJ cookbook's peaking EQ (Bristow-Johnson), as REW and Equalizer APO
// design it, at 48 kHz: A = 10^(G/40), alpha = sin w0 / 2Q.
double RbjDb(double f0, double gainDb, double q, double f) {
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * M_PI * f0 / 48000.0;
    const double alpha = std::sin(w0) / (2.0 * q);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / 48000.0);
    const std::complex<double> num =
        (1.0 + alpha * a) + z1 * (-2.0 * std::cos(w0) + z1 * (1.0 - alpha * a));
    const std::complex<double> den =
        (1.0 + alpha / a) + z1 * (-2.0 * std::cos(w0) + z1 * (1.0 - alpha / a));
    return 20.0 * std::log10(std::abs(num / den));
}

// The amplifier's curve of one band, as the main window draws it.
ResponseArray AmplifierDb(int freq, float gain, float q) {
    ChannelState ch;
    ch.eqSize = 1;
    ch.bypass = 0;
    ch.crossover.hp.bypass = 1;
    ch.crossover.lp.bypass = 1;
    ch.bands[0] = {gain, q, freq, 1};
    ResponseCurve out;
    ComputeChannelResponse(ch, out);
    return out.db;
}

std::string RewLine(int freq, double gain, double q) {
    char line[128];
    std::snprintf(line, sizeof line, "Filter  1: ON  PK       Fc %5d Hz  Gain %5.1f dB  Q %5.2f\n",
                  freq, gain, q);
    return "Filter Settings file\n\nEqualiser: Generic\n" + std::string(line);
}

// Gains -15 ... +12 dB and RBJ Q 0.5 ... 9 across the band. A line whose
// amplifier Q lies in the editors' range draws the file's curve within what
// the tenth of Q allows: a bell's level moves monotonically with Q, and the
// exact Q lies within half a tenth of the one held, so the RBJ curve lies
// between the amplifier's curves at Q - 0.05 and Q + 0.05 (and no point is
// more than 0.4 dB off). A line whose Q had to be limited is reported, and the
// curve is wider (or narrower) than the file's, as the report says.
TEST(FilterQ, RewLinesDrawTheFilesCurve) {
    const ResponseArray& grid = ResponseGrid();
    int matched = 0, wider = 0, narrower = 0;
    for (int freq : {40, 400, 4000, 15000})
        for (double gain : {-15.0, -12.0, -9.0, -6.0, -3.0, -1.0, 1.0, 3.0, 6.0, 9.0, 12.0})
            // 0.3 below the range, so that a narrower band is met too.
            for (double q : {0.3, 0.5, 0.7, 1.0, 1.41, 2.0, 3.0, 4.0, 6.0, 9.0}) {
                SCOPED_TRACE(testing::Message() << freq << " Hz, " << gain << " dB, Q " << q);
                const FilterImport got = ParseFilterText(RewLine(freq, gain, q), FilterLimits{});
                ASSERT_EQ(got.filters.size(), 1u);
                const ImportedFilter& f = got.filters[0];
                ASSERT_EQ(f.freq, freq);
                ASSERT_FLOAT_EQ(f.gain, static_cast<float>(gain));
                const ResponseArray held = AmplifierDb(freq, f.gain, f.q);
                double worst = 0;
                if (got.messages.empty()) {
                    const ResponseArray wide = AmplifierDb(freq, f.gain, f.q - 0.05f);
                    const ResponseArray narrow = AmplifierDb(freq, f.gain, f.q + 0.05f);
                    for (int k = 0; k < kResponsePoints; ++k) {
                        const double g = grid[static_cast<std::size_t>(k)];
                        if (g < 20.0 || g > 20000.0) continue;
                        const double rbj = RbjDb(freq, gain, q, g);
                        const double lo = std::min(wide[k], narrow[k]) - 1e-6;
                        const double hi = std::max(wide[k], narrow[k]) + 1e-6;
                        EXPECT_TRUE(rbj >= lo && rbj <= hi) << g << " Hz: " << rbj << " dB";
                        worst = std::max(worst, std::fabs(rbj - held[k]));
                    }
                    EXPECT_LE(worst, 0.4);
                    ++matched;
                    continue;
                }
                ASSERT_EQ(got.messages.size(), 1u);
                const bool isWider = got.messages[0].issue == FilterIssue::QLimitedWider;
                EXPECT_TRUE(isWider || got.messages[0].issue == FilterIssue::QLimitedNarrower);
                EXPECT_EQ(got.messages[0].line, 4);
                EXPECT_FLOAT_EQ(f.q, isWider ? 9.0f : 0.5f);
                (isWider ? wider : narrower)++;
                // Wider: the amplifier's bell reaches further from 0 dB everywhere.
                for (int k = 0; k < kResponsePoints; ++k) {
                    const double g = grid[static_cast<std::size_t>(k)];
                    if (g < 20.0 || g > 20000.0) continue;
                    const double rbj = std::fabs(RbjDb(freq, gain, q, g));
                    if (isWider) {
                        EXPECT_GE(std::fabs(held[k]), rbj - 1e-6) << g << " Hz";
                    } else {
                        EXPECT_LE(std::fabs(held[k]), rbj + 1e-6) << g << " Hz";
                    }
                }
            }
    // Both kinds of line are met: the table is not all limited or all matched.
    EXPECT_GT(matched, 150);
    EXPECT_GT(wider, 0);
    EXPECT_GT(narrower, 0);
}

// The identity itself: at +-12 dB RBJ Q 4 is the amplifier's 7.98 (x2), at
// +-6 dB x1.41, whatever the sign; both directions invert each other, the
// exact solution meets the plain factor far below the sample rate, and a flat
// band keeps its Q.
TEST(FilterQ, ConversionBothWays) {
    EXPECT_NEAR(AmplifierQFromRbj(4.0, -12.0, 400), 7.98, 0.01);
    EXPECT_NEAR(AmplifierQFromRbj(4.0, 12.0, 400), 7.98, 0.01);
    EXPECT_NEAR(AmplifierQFromRbj(1.0, 6.0, 100), 1.41, 0.01);
    EXPECT_NEAR(RbjQFromAmplifier(7.9, -12.0, 400), 3.958, 0.001);
    for (double f : {20.0, 1000.0, 10000.0, 19999.0})
        for (double g : {-18.0, -0.1, 0.1, 12.0})
            for (double q : {0.5, 1.0, 9.0}) {
                EXPECT_NEAR(RbjQFromAmplifier(AmplifierQFromRbj(q, g, f), g, f), q, 1e-9 * q)
                    << f << " " << g << " " << q;
            }
    EXPECT_NEAR(AmplifierQFromRbj(2.0, -9.0, 20), 2.0 * std::pow(10.0, 9.0 / 40.0), 1e-4);
    EXPECT_EQ(AmplifierQFromRbj(3.3, 0.0, 18000), 3.3);
    EXPECT_EQ(RbjQFromAmplifier(3.3, 0.0, 18000), 3.3);
    EXPECT_TRUE(std::isnan(AmplifierQFromRbj(0.0, 3.0, 100)));
    EXPECT_TRUE(std::isnan(RbjQFromAmplifier(-1.0, 3.0, 100)));
    EXPECT_TRUE(std::isnan(AmplifierQFromRbj(1.0, NAN, 100)));
}

// Every band the amplifier can hold (whole hertz, gain and Q on their tenths),
// written as REW or Equalizer APO and read again, is the same band: the
// written RBJ Q has enough decimals even in the top octave, where a step of
// RBJ Q moves the amplifier's most.
TEST(FilterQ, ExportThenImportGivesTheSameBands) {
    int checked = 0;
    for (int freq : {20, 63, 1000, 8000, 16000, 19000, 19700, 20000})
        for (int gainTenths = -180; gainTenths <= 120; ++gainTenths) {
            if (gainTenths == 0) continue;  // a flat band is not written
            std::vector<EqBand> bands;
            for (int qTenths = 5; qTenths <= 90; ++qTenths)
                bands.push_back({gainTenths / 10.0f, qTenths / 10.0f, freq, 1});
            for (std::size_t first = 0; first < bands.size(); first += kEqBands) {
                ChannelState ch;
                ch.bypass = 0;
                ch.eqSize = kEqBands;
                const std::size_t n = std::min<std::size_t>(kEqBands, bands.size() - first);
                for (std::size_t i = 0; i < n; ++i) ch.bands[i] = bands[first + i];
                for (std::size_t i = n; i < kEqBands; ++i) ch.bands[i].eqGain = 0.0f;
                for (FilterTextFormat format : {FilterTextFormat::Rew, FilterTextFormat::Apo}) {
                    const std::string text = WriteFilterText(ch, format, "output 1");
                    const FilterImport back = ParseFilterText(text, FilterLimits{});
                    ASSERT_EQ(back.filters.size(), n) << text;
                    ASSERT_TRUE(back.messages.empty()) << text;
                    for (std::size_t i = 0; i < n; ++i) {
                        ASSERT_EQ(back.filters[i].freq, freq);
                        ASSERT_EQ(back.filters[i].gain, ch.bands[i].eqGain) << text;
                        ASSERT_EQ(back.filters[i].q, ch.bands[i].eqFactor) << text;
                        ++checked;
                    }
                }
            }
        }
    EXPECT_EQ(checked, 8 * 300 * 86 * 2);
}

// The example of the docs: REW's "PK 400 Hz -12 dB Q 4" is the amplifier's Q 8.0,
// and a fitted 400 Hz, -12 dB, Q 7.9 bell goes out as RBJ Q 3.958.
TEST(FilterQ, TheDocumentedExample) {
    const FilterImport in =
        ParseFilterText("Filter 1: ON PK Fc 400 Hz Gain -12.0 dB Q 4.00\n", FilterLimits{});
    ASSERT_EQ(in.filters.size(), 1u);
    EXPECT_FLOAT_EQ(in.filters[0].q, 8.0f);
    ChannelState ch;
    ch.bypass = 0;
    ch.eqSize = 1;
    ch.bands[0] = {-12.0f, 7.9f, 400, 1};
    EXPECT_EQ(WriteFilterText(ch, FilterTextFormat::Apo, "output 1"),
              "# output 1\nFilter 1: ON PK Fc 400 Hz Gain -12.0 dB Q 3.958\n");
}

}  // namespace
}  // namespace kavelo
