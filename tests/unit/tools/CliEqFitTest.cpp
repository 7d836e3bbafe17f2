// kavelo-cli eq fit against the virtual amplifier: the bands reach it, a dry
// run sends nothing, bad input is refused before anything is sent.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "AmpBands.h"
#include "CliFixture.h"
#include "ModelStates.h"
#include "TempDir.h"
#include "acoustics/ResponseCurve.h"
#include "control/FilterText.h"
#include "sim/AmplifierState.h"

namespace kavelo {
namespace {

using test::CliFixture;
using test::CliRun;
using test::OneLine;

// The band's gain is stored as an integer part offset by 18 plus tenths: gainInteger 13 with
// gainTenths 0 gives -5.0 dB, and 23 with 0 gives +5.0 dB.
double AmpGain(const AmpEqBand& b) { return b.gainInteger - 18 + b.gainTenths / 10.0; }

// This is the same file helpers as the import tests, plus a synthetic measurement built from known
// band responses.
class CliEqFitTest : public CliFixture {
protected:
    std::string Path(const char* name) { return (dir.path() / name).string(); }
    std::string WriteText(const char* name, const std::string& text) {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }
    // A REW-style export of an output whose own response is flat but for two
    // resonances (+5 dB at 120 Hz, +4 dB at 2.5 kHz), at 80 dB.
    std::string Measurement() {
        // Each band is listed as gain, Q and frequency: +5 dB Q 2 at 120 Hz and +4 dB Q 3 at 2.5
        // kHz.
        const std::vector<EqBand> resonances = {{5.0f, 2.0f, 120, 1}, {4.0f, 3.0f, 2500, 1}};
        ResponseCurve c;
        ComputeCalibrationResponse(resonances.data(), 2, c);
        std::ostringstream text;
        // The lines starting with '*' copy a REW text export's header, which the reader has to
        // skip.
        text << "* Measurement data measured by REW V5.20\n* Freq(Hz), SPL(dB), Phase(degrees)\n";
        for (int k = 0; k < kResponsePoints; ++k) {
            // Only grid points from 10 Hz to 22 kHz are written. Each one is the computed
            // deviation raised by 80 dB.
            if (c.freq[k] < 10 || c.freq[k] > 22000) continue;
            text << c.freq[k] << ", " << 80.0 + c.db[k] << ", 0\n";
        }
        return WriteText("measured.txt", text.str());
    }
    AmpChannel Output(int n) const { return amp->LiveState().settings.channels[n - 1]; }
    TempDir dir;
};

TEST_F(CliEqFitTest, HelpNamesTheCommand) {
    const CliRun run = Run({"--help"});
    EXPECT_NE(run.out.find("eq fit MEASUREMENT --channel N [--target FILE | --tilt DB_PER_OCTAVE]"),
              std::string::npos);
}

// The fit must produce exactly two cuts that mirror the resonances. The 0.11 dB tolerance allows
// about one tenth-dB step of the amplifier's gain.
TEST_F(CliEqFitTest, FitWritesTheBandsAndReportsTheResidual) {
    const std::string file = Measurement();
    // The range keeps clear of the output's high-pass at 20 Hz, which a fit
    // over it would boost; two bands are what the resonances take.
    const CliRun run = Run({"--demo", "eq", "fit", file, "--channel", "2", "--bands", "2",
                            "--smoothing", "0", "--range", "40-16000"});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("fitted output 2 over 40 ... 16000 Hz with 2 band(s)"),
              std::string::npos)
        << run.out;
    // "after: 0.0" is the residual reported once the fitted bands are applied.
    EXPECT_NE(run.out.find("after: 0.0"), std::string::npos) << run.out;
    const AmpChannel out2 = Output(2);
    EXPECT_EQ(out2.eqBypass, 0);
    std::vector<std::pair<int, double>> cut;
    // Bands with zero gain are skipped, and the rest are collected in band order, so the first
    // must be the 120 Hz cut and the second the 2.5 kHz one.
    for (const AmpEqBand& b : out2.bands) {
        if (AmpGain(b) != 0.0) cut.push_back({b.frequency, AmpGain(b)});
    }
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_NEAR(cut[0].first, 120, 2);
    EXPECT_NEAR(cut[0].second, -5.0, 0.11);
    EXPECT_NEAR(cut[1].first, 2500, 25);
    EXPECT_NEAR(cut[1].second, -4.0, 0.11);
    // The other outputs are untouched.
    EXPECT_EQ(Output(3).eqBypass, 1);
}

// A dry run with -o must leave every band of output 1 as it was in the snapshot. The APO file it
// writes must parse back to the two filters.
TEST_F(CliEqFitTest, DryRunSendsNothingAndWritesTheFilters) {
    const std::string file = Measurement();
    const AmplifierSnapshot before = amp->Snapshot();
    const CliRun run =
        Run({"--demo", "eq", "fit", file, "--channel", "1", "--bands", "2", "--smoothing", "0",
             "--range", "40-16000", "--dry-run", "-o", Path("fit.txt"), "--format", "apo"});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    for (int b = 0; b < kEqBands; ++b)
        test::ExpectAmpBand(Output(1).bands[b], before.live.settings.channels[0].bands[b], b);
    std::ifstream in(Path("fit.txt"));
    const std::string apo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const FilterImport back = ParseFilterText(apo, FilterLimits{});
    ASSERT_EQ(back.filters.size(), 2u) << apo;
    EXPECT_NEAR(back.filters[0].gain, -5.0, 0.11);
    // To standard output: the filters there, the summary on standard error.
    const CliRun toStdout = Run({"--demo", "eq", "fit", file, "--channel", "1", "--dry-run"});
    ASSERT_EQ(toStdout.code, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out.rfind("Filter Settings file", 0), 0u) << toStdout.out;
    EXPECT_NE(toStdout.err.find("residual before"), std::string::npos);
}

// Every case must fail with exit 3 and a single error line containing "nothing sent", whether the
// fault is in the file, the target or an option value.
TEST_F(CliEqFitTest, BadInputIsRefusedWithExit3AndNothingSent) {
    const std::string good = Measurement();
    const std::string empty = WriteText("empty.txt", "");
    const std::string nan = WriteText("nan.txt", "20 70\n100 nan\n1000 70\n");
    std::string sparseText;
    // This gives only nine points, 100 ... 900 Hz at 70 dB each.
    for (int i = 1; i <= 9; ++i) sparseText += std::to_string(i * 100) + " 70\n";
    const std::string sparse = WriteText("sparse.txt", sparseText);
    const std::string loud = WriteText("loud.txt",
                                       "20 1e300\n100 1e300\n1000 1e300\n"
                                       "2000 1e300\n5000 1e300\n10000 1e300\n");
    const std::vector<std::vector<std::string>> cases = {
        {"eq", "fit", good, "--channel", "1", "--tilt", "1e308"},
        {"eq", "fit", good, "--channel", "1", "--tilt", "-7"},
        {"eq", "fit", loud, "--channel", "1"},
        {"eq", "fit", Path("none.txt"), "--channel", "1"},
        {"eq", "fit", empty, "--channel", "1"},
        {"eq", "fit", nan, "--channel", "1"},
        {"eq", "fit", sparse, "--channel", "1"},
        {"eq", "fit", good, "--channel", "1", "--target", nan},
        {"eq", "fit", good, "--channel", "1", "--bands", "0"},
        {"eq", "fit", good, "--channel", "1", "--bands", "32"},
        {"eq", "fit", good, "--channel", "1", "--max-boost", "-1"},
        {"eq", "fit", good, "--channel", "1", "--range", "30000-40000"},
        {"eq", "fit", good, "--channel", "1", "--range", "500"},
        {"eq", "fit", good, "--channel", "1", "--smoothing", "5"},
        {"eq", "fit", good, "--channel", "1", "--tilt", "steep"},
    };
    const AmplifierSnapshot before = amp->Snapshot();
    // args is copied so "--demo" can be put in front; after that, args[3] is the measurement file,
    // which the failure message shows.
    for (auto args : cases) {
        args.insert(args.begin(), "--demo");
        const CliRun run = Run(args);
        EXPECT_EQ(run.code, 3) << args[3] << " " << args.back() << ": " << run.err;
        EXPECT_TRUE(OneLine(run.err)) << run.err;
        EXPECT_NE(run.err.find("nothing sent"), std::string::npos) << run.err;
    }
    // A range the measurement does not reach is found once the output is known.
    const std::string narrow = WriteText("narrow.txt", "1000 70\n1100 70\n1200 70\n1300 70\n");
    const CliRun outside =
        Run({"--demo", "eq", "fit", narrow, "--channel", "1", "--range", "20-200"});
    EXPECT_EQ(outside.code, 3);
    EXPECT_NE(outside.err.find("outside the measured data"), std::string::npos) << outside.err;
    // The check runs once after every run above, comparing all bands of all outputs with the
    // snapshot.
    for (int o = 1; o <= kOutputChannels; ++o)
        for (int b = 0; b < kEqBands; ++b)
            test::ExpectAmpBand(Output(o).bands[b], before.live.settings.channels[o - 1].bands[b],
                                b);
}

// A flat measurement to a flat target: nothing is worth a band, and that is
// what is said; nothing is sent.
TEST_F(CliEqFitTest, AMeasurementWithinToleranceSendsNothingAndSaysSo) {
    std::string flat;
    // The frequencies step up by about 10 % (20, 23, 26, 29, ...) to at most 20 kHz, all at 85 dB.
    for (int f = 20; f <= 20000; f = f * 11 / 10 + 1) flat += std::to_string(f) + " 85\n";
    const std::string file = WriteText("flat.txt", flat);
    const AmplifierSnapshot before = amp->Snapshot();
    // Two outputs are tried with --raw. Each must report that nothing is needed and never print
    // "wrote output".
    for (const char* output : {"1", "5"}) {
        const CliRun run = Run({"--demo", "eq", "fit", file, "--channel", output, "--raw"});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find("already follows the target"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("nothing to change"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("wrote output"), std::string::npos) << run.out;
    }
    // Both the EQ bypass flag and every band of every output must be as they were before.
    for (int o = 1; o <= kOutputChannels; ++o) {
        EXPECT_EQ(Output(o).eqBypass, before.live.settings.channels[o - 1].eqBypass) << o;
        for (int b = 0; b < kEqBands; ++b)
            test::ExpectAmpBand(Output(o).bands[b], before.live.settings.channels[o - 1].bands[b],
                                b);
    }
}

// The RBJ peaking filter a car DSP was set to (400 Hz, -12 dB, Q 4), fitted
// from measurements before and after it, goes out as REW reads that filter:
// Q 4, not the amplifier's 8.
TEST_F(CliEqFitTest, AnExportedFitReadsInRewAsTheFilterMeasured) {
    std::string before, after;
    // This is the RBJ peaking biquad at 48 kHz: A = 10^(-12/40), w0 = 2π x 400 / 48000, alpha =
    // sin(w0) / (2 x 4).
    const double a = std::pow(10.0, -12.0 / 40.0), w0 = 2 * M_PI * 400 / 48000.0;
    const double alpha = std::sin(w0) / (2 * 4.0);
    for (int k = 0; k < kResponsePoints; ++k) {
        const double f = ResponseGrid()[k];
        if (f < 20 || f > 20000) continue;
        // z here is e^-jω, so the numerator and denominator are b0 + b1·z^-1 + b2·z^-2 in Horner
        // form.
        const std::complex<double> z = std::polar(1.0, -2 * M_PI * f / 48000.0);
        const std::complex<double> h =
            ((1 + alpha * a) + z * (-2 * std::cos(w0) + z * (1 - alpha * a))) /
            ((1 + alpha / a) + z * (-2 * std::cos(w0) + z * (1 - alpha / a)));
        // The measurement is flat at 80 dB and the target is 80 dB plus the filter's magnitude, so
        // a single band has to reproduce the filter itself.
        before += std::to_string(f) + " 80\n";
        after += std::to_string(f) + " " + std::to_string(80 + 20 * std::log10(std::abs(h))) + "\n";
    }
    const std::string measured = WriteText("before.txt", before);
    const std::string target = WriteText("after.txt", after);
    const CliRun run = Run({"--demo", "eq", "fit", measured, "--channel", "3", "--raw", "--target",
                            target, "--bands", "1", "--smoothing", "0", "--dry-run"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Only the first filter's REW line is parsed. The spaces in the sscanf format match any run of
    // whitespace, so column padding does not matter.
    const std::size_t at = run.out.find("Filter  1: ON  PK");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
    double fc = 0, gain = 0, q = 0;
    ASSERT_EQ(
        std::sscanf(line.c_str(), "Filter  1: ON  PK Fc %lf Hz Gain %lf dB Q %lf", &fc, &gain, &q),
        3)
        << line;
    EXPECT_NEAR(fc, 400, 4) << line;
    EXPECT_NEAR(gain, -12.0, 0.15) << line;
    EXPECT_NEAR(q, 4.0, 0.15) << line;
    // The summary names the amplifier's own Q, twice REW's at -12 dB.
    EXPECT_NE(run.err.find("Q 8."), std::string::npos) << run.err;
}

// These runs give exit 1: no --channel, --tilt together with --target, -o without --dry-run, and
// an unknown --format.
TEST_F(CliEqFitTest, WrongWordsAreUsageErrors) {
    const std::string file = Measurement();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--demo", "eq", "fit", file},
          {"--demo", "eq", "fit", file, "--channel", "1", "--tilt", "1", "--target", file},
          {"--demo", "eq", "fit", file, "--channel", "1", "-o", Path("x.txt")},
          {"--demo", "eq", "fit", file, "--channel", "1", "--dry-run", "--format", "csv"}}) {
        const CliRun run = Run(args);
        EXPECT_EQ(run.code, 1) << args.back();
        EXPECT_TRUE(OneLine(run.err)) << run.err;
    }
}

}  // namespace
}  // namespace kavelo
