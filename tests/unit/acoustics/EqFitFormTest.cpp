// The Auto EQ window's form read into a fit request: every refusal is one line
// and leaves nothing to fit; good forms carry their values through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>

#include "TempDir.h"
#include "acoustics/EqFitForm.h"
#include "control/DspOperations.h"

namespace kavelo {
namespace {

// Joins a bare file name to the fixture's folder to give the path the form carries.
std::string In(const TempDir& dir, const std::string& name) { return (dir.path() / name).string(); }

// A measurement that passes on its own: 40 points spaced logarithmically from 20 Hz (k = 0) to 20
// kHz (k = 39, 20 × 1000), at 80 dB with a ripple of ±1 dB. Any refusal therefore comes from the
// case's change.
EqFitSource Source() {
    EqFitSource s;
    DspState state;
    s.channel = state.channels[0];
    for (int k = 0; k < 40; ++k) {
        const double f = 20.0 * std::pow(1000.0, k / 39.0);
        s.points.push_back({f, 80.0 + std::sin(k / 3.0)});
    }
    return s;
}

// The error is matched as a prefix, so cases such as the target file ones fix only the opening
// words of their line.
struct RefusalCase {
    const char* name;
    std::function<void(EqFitForm&, EqFitSource&)> change;
    const char* error;  // the start of the one line
};

// Lets gtest name a failing parameter by its case name.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class EqFitFormRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(EqFitFormRefusals, GiveOneLine) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    EqFitForm form;
    EqFitSource source = Source();
    // The change runs before paths are resolved, so a case gives only a bare file name.
    c.change(form, source);
    // Relative file names are the fixture's files.
    if (!form.targetFile.empty() && form.targetFile.front() != '/')
        form.targetFile = In(dir, form.targetFile);
    {
        // Each temporary stream is closed at the end of its statement, so the files are complete
        // before PrepareEqFit reads them. missing.txt is never written.
        std::ofstream(In(dir, "empty.txt")) << "";
        std::ofstream(In(dir, "nan.txt")) << "100 1\n200 nan\n300 2\n";
        std::ofstream(In(dir, "words.txt")) << "a target\nwith no data\n";
    }
    EqFitRequest request;
    const std::string error = PrepareEqFit(form, source, request);
    // rfind at 0 checks that the error starts with the expected words. An empty error, meaning the
    // form was accepted, fails this check.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

const RefusalCase kRefusals[] = {
    {"EmptyMeasurement", [](EqFitForm&, EqFitSource& s) { s.points.clear(); },
     "the measurement holds no frequency response data"},
    {"NonFiniteMeasurementLine", [](EqFitForm&, EqFitSource& s) { s.nonFiniteLine = 7; },
     "the measurement's line 7 holds a value that is not a finite number"},
    {"TiltNotANumber",
     [](EqFitForm& f, EqFitSource&) {
         f.target = EqFitFormTarget::Tilt;
         f.tilt = "steep";
     },
     "the target tilt \"steep\" is not a number"},
    {"TiltInfinite",
     [](EqFitForm& f, EqFitSource&) {
         f.target = EqFitFormTarget::Tilt;
         // "1e999" reads as a number but overflows to infinity, so it is refused as not finite.
         f.tilt = "1e999";
     },
     "the target tilt"},
    {"NoTargetFile", [](EqFitForm& f, EqFitSource&) { f.target = EqFitFormTarget::File; },
     "no target file is chosen"},
    {"MissingTargetFile",
     [](EqFitForm& f, EqFitSource&) {
         f.target = EqFitFormTarget::File;
         f.targetFile = "missing.txt";
     },
     "the target file "},
    {"EmptyTargetFile",
     [](EqFitForm& f, EqFitSource&) {
         f.target = EqFitFormTarget::File;
         f.targetFile = "empty.txt";
     },
     "the target file "},
    {"TargetFileWithoutData",
     [](EqFitForm& f, EqFitSource&) {
         f.target = EqFitFormTarget::File;
         f.targetFile = "words.txt";
     },
     "the target file "},
    {"NonFiniteTargetFile",
     [](EqFitForm& f, EqFitSource&) {
         f.target = EqFitFormTarget::File;
         f.targetFile = "nan.txt";
     },
     "the target file "},
    {"OnlyALowEnd", [](EqFitForm& f, EqFitSource&) { f.low = "100"; },
     "the fit range needs a low and a high frequency"},
    {"RangeNotANumber",
     [](EqFitForm& f, EqFitSource&) {
         f.low = "100";
         f.high = "lots";
     },
     "the fit range needs a low and a high frequency"},
    {"RangeReversed",
     [](EqFitForm& f, EqFitSource&) {
         // A reversed range gets the same line as one that lies outside the audio band.
         f.low = "5000";
         f.high = "100";
     },
     "the fit range must lie within 20 ... 20000 Hz"},
    {"RangeBeyondAudio",
     [](EqFitForm& f, EqFitSource&) {
         f.low = "10";
         f.high = "30000";
     },
     "the fit range must lie within 20 ... 20000 Hz"},
    {"BudgetZero", [](EqFitForm& f, EqFitSource&) { f.bands = "0"; },
     "the band budget must be 1 ... 31 (it is 0)"},
    {"BudgetTooLarge", [](EqFitForm& f, EqFitSource&) { f.bands = "32"; },
     "the band budget must be 1 ... 31 (it is 32)"},
    {"BudgetHuge", [](EqFitForm& f, EqFitSource&) { f.bands = "1e12"; },
     "the band budget must be 1 ... 31"},
    {"BudgetFraction", [](EqFitForm& f, EqFitSource&) { f.bands = "2.5"; },
     "the band budget \"2.5\" is not a whole number"},
    {"BudgetEmpty", [](EqFitForm& f, EqFitSource&) { f.bands = ""; },
     "the band budget \"\" is not a whole number"},
    {"BoostBelowZero", [](EqFitForm& f, EqFitSource&) { f.boost = "-1"; },
     "the boost limit must be 0 dB or more"},
    {"BoostNotANumber", [](EqFitForm& f, EqFitSource&) { f.boost = "nan"; },
     "the boost limit \"nan\" is not a number"},
};

// Each case's name becomes its test's name, so the names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(All, EqFitFormRefusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& i) {
                             return i.param.name;
                         });

TEST(EqFitForm, GoodFormsCarryTheirValues) {
    TempDir dir;
    std::ofstream(In(dir, "target.txt")) << "* target\n20 3\n1000 0\n20000 -3\n";
    EqFitSource source = Source();
    source.mode = EqFitMode::Geq;
    source.maxGain = 10.0f;

    EqFitForm form;
    form.target = EqFitFormTarget::File;
    // Spaces around the path and the numbers are stripped before they are read.
    form.targetFile = " " + In(dir, "target.txt") + " ";
    form.low = " 40";
    form.high = "8000 ";
    form.bands = "31";
    form.boost = "2,5";  // a decimal comma
    form.smoothing = 12;
    EqFitRequest r;
    ASSERT_EQ(PrepareEqFit(form, source, r), "");
    EXPECT_EQ(r.target.kind, EqFitTargetKind::Curve);
    ASSERT_EQ(r.target.curve.size(), 3u);
    // The line starting with "*" is skipped, so the third point is the file's last line, 20000 Hz
    // at -3 dB.
    EXPECT_DOUBLE_EQ(r.target.curve[2].spl, -3.0);
    ASSERT_TRUE(r.low && r.high);
    EXPECT_DOUBLE_EQ(*r.low, 40.0);
    EXPECT_DOUBLE_EQ(*r.high, 8000.0);
    EXPECT_EQ(r.bands, 31);
    EXPECT_DOUBLE_EQ(r.maxBoostDb, 2.5);
    EXPECT_EQ(r.smoothing, 12);
    EXPECT_EQ(r.mode, EqFitMode::Geq);
    EXPECT_FLOAT_EQ(r.maxGain, 10.0f);
    // The measurement is carried over whole: 40 points in, 40 points out.
    EXPECT_EQ(r.measurement.size(), source.points.size());

    // Tilt, no range (the crossover's pass band), no boost at all.
    form = EqFitForm{};
    form.target = EqFitFormTarget::Tilt;
    form.tilt = "-0.8";
    form.bands = "1";
    form.boost = "0";
    form.smoothing = 0;
    EqFitRequest t;
    t.low = 100;  // whatever was asked before does not stay
    t.high = 200;
    ASSERT_EQ(PrepareEqFit(form, source, t), "");
    EXPECT_EQ(t.target.kind, EqFitTargetKind::Tilt);
    EXPECT_DOUBLE_EQ(t.target.tiltDbPerOctave, -0.8);
    // Empty low and high fields leave both ends unset, which clears the 100 and 200 set above.
    EXPECT_FALSE(t.low || t.high);
    EXPECT_EQ(t.bands, 1);
    // A boost of 0 is accepted because the limit is "0 dB or more".
    EXPECT_EQ(t.maxBoostDb, 0.0);
    EXPECT_EQ(t.smoothing, 0);
}

}  // namespace
}  // namespace kavelo
