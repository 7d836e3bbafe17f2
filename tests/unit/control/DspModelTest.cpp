/*
 * Unit tests for the DSP model: the default and reset DspState, the crossover filter setters, band
 * frequency lists, the speaker role table, role availability, link pairing, output copying, the
 * input source table, frequency stepping and the gain, volume and delay conversions. Each test
 * builds a fresh DspState, so no state carries from one test to the next. The parameterised suites
 * feed one row struct per case to a TEST_P body, and a PrintTo overload gives each row a readable
 * name in the test output.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "control/Conversions.h"
#include "control/DspOperations.h"
#include "control/ProfileFiles.h"
#include "control/SpeakerRoles.h"

namespace kavelo {
namespace {

// The crossovers expected at outputs 6 and 4 are the same as the DefaultCrossover rows below for
// roles 22/24 (20 to 70 Hz, bpType 3) and role 19 (4000 Hz high-pass only, bpType 1).
TEST(DspDefaults, ChannelsTakeTheirRoleCrossovers) {
    DspState s;
    EXPECT_EQ(s.model, -1);
    EXPECT_EQ(s.mainVolume, -5);
    EXPECT_EQ(s.inputThreshold, -60);
    const Crossover& sub = s.channels[6].crossover;
    EXPECT_EQ(sub.hp.fs, 20);
    EXPECT_EQ(sub.hp.slope, 4);
    EXPECT_EQ(sub.lp.fs, 70);
    EXPECT_EQ(sub.lp.slope, 4);
    EXPECT_EQ(sub.bpType, 3);
    const Crossover& tw = s.channels[4].crossover;
    EXPECT_EQ(tw.hp.fs, 4000);
    EXPECT_EQ(tw.hp.slope, 4);
    EXPECT_EQ(tw.lp.slope, 0);
    EXPECT_EQ(tw.lp.bypass, 1);
    EXPECT_EQ(tw.bpType, 1);
    for (int o = 0; o < kOutputChannels; ++o) {
        EXPECT_EQ(s.outputs[o], kDefaultRoles[o]);
        EXPECT_EQ(s.channels[o].bypass, 1);
        EXPECT_EQ(s.channels[o].bands[17].freq, 1000);
        EXPECT_FLOAT_EQ(s.channels[o].bands[0].eqFactor, 5.8f);
        EXPECT_EQ(s.channels[o].crossover.hp.type, 2);
    }
    EXPECT_EQ(s.inputs[4][2], 4);  // row B
    EXPECT_EQ(s.inputs[0][2], 1);  // row A
    EXPECT_EQ(s.crossSource[3][5], 9);
    EXPECT_EQ(s.inputMixVolume[8][7][7], 100);
}

// ResetToDefaults restores the modelled values, such as model back to -1 and band gains to 0, but
// leaves syncFlags, flashVersion and autoEffect as they were.
TEST(DspDefaults, ResetKeepsSyncFlagsAndFlashVersion) {
    DspState s;
    s.syncFlags[3] = 1;
    s.flashVersion[2] = 7;
    s.autoEffect = 1;
    s.model = 87;
    s.channels[2].bands[4].eqGain = 3.0f;
    ResetToDefaults(s);
    EXPECT_EQ(s.syncFlags[3], 1);
    EXPECT_EQ(s.flashVersion[2], 7);
    EXPECT_EQ(s.autoEffect, 1);
    EXPECT_EQ(s.model, -1);
    EXPECT_EQ(s.channels[2].bands[4].eqGain, 0.0f);
}

// An out-of-range corner is not clamped to the nearer end: both 25000 and 19 store 20. Type 0
// becomes 1, and the slope also drives the bypass: -2 stores 0 with bypass 1, and slope 3 clears
// it.
TEST(DspSetters, MapOutOfRangeValues) {
    CrossoverFilter f;
    SetFilterFs(f, 25000);
    EXPECT_EQ(f.fs, 20);
    SetFilterFs(f, 20000);
    EXPECT_EQ(f.fs, 20000);
    SetFilterFs(f, 19);
    EXPECT_EQ(f.fs, 20);
    SetFilterType(f, 0);
    EXPECT_EQ(f.type, 1);
    SetFilterType(f, 3);
    EXPECT_EQ(f.type, 3);
    SetFilterSlope(f, -2);
    EXPECT_EQ(f.slope, 0);
    EXPECT_EQ(f.bypass, 1);
    SetFilterSlope(f, 3);
    EXPECT_EQ(f.bypass, 0);
}

// The band count selects the frequency list, so the same index gives different corners: index 7 is
// 220 Hz in the 21-band list, and the 11-band and 31-band lists both end at 20000.
TEST(InitBandsTest, ListChosenByCount) {
    EqBand b[31];
    InitBands(b, 11);
    EXPECT_EQ(b[4].freq, 315);
    EXPECT_EQ(b[10].freq, 20000);
    InitBands(b, 21);
    EXPECT_EQ(b[7].freq, 220);
    InitBands(b, 12);
    EXPECT_EQ(b[11].freq, 890);
    InitBands(b, 31);
    EXPECT_EQ(b[2].freq, 31);
    EXPECT_EQ(b[30].freq, 20000);
}

// One role row holds the expected mirror partner and the high-pass and low-pass corner and slope
// of DefaultCrossover, plus its band-pass type.
struct RoleCase {
    int role;
    int mirror;
    int hpFs, hpSlope, lpFs, lpSlope, bpType;
};
// Names each case "role<n>" so a failure shows the role rather than a byte dump of the struct.
void PrintTo(const RoleCase& c, std::ostream* os) { *os << "role" << c.role; }
class RoleTable : public testing::TestWithParam<RoleCase> {};
TEST_P(RoleTable, MirrorAndDefaultCrossover) {
    const RoleCase& c = GetParam();
    EXPECT_EQ(MirrorRole(c.role), c.mirror);
    EXPECT_EQ(SpeakerRole(c.role).mirror, c.mirror);
    const Crossover x = DefaultCrossover(c.role);
    EXPECT_EQ(x.hp.fs, c.hpFs);
    EXPECT_EQ(x.hp.slope, c.hpSlope);
    EXPECT_EQ(x.lp.fs, c.lpFs);
    EXPECT_EQ(x.lp.slope, c.lpSlope);
    EXPECT_EQ(x.bpType, c.bpType);
    // Mirror 0 means no partner, so the round trip runs only for paired roles; for example, 1
    // mirrors to 7, and 7 must mirror back to 1.
    if (c.mirror != 0) {
        EXPECT_EQ(MirrorRole(c.mirror), c.role);
    }
}
// Roles -3 and 25 lie outside the table and give mirror 0 and the same flat crossover as role 0:
// 20 to 20000 Hz, slopes 0, bpType 0.
INSTANTIATE_TEST_SUITE_P(
    Roles, RoleTable,
    testing::Values(RoleCase{0, 0, 20, 0, 20000, 0, 0}, RoleCase{1, 7, 4000, 4, 20000, 0, 1},
                    RoleCase{2, 8, 500, 4, 4000, 4, 3}, RoleCase{5, 11, 80, 4, 4000, 4, 3},
                    RoleCase{12, 6, 20, 4, 20000, 0, 1}, RoleCase{13, 16, 4000, 4, 20000, 0, 1},
                    RoleCase{17, 14, 80, 4, 500, 4, 3}, RoleCase{19, 0, 4000, 4, 20000, 0, 1},
                    RoleCase{20, 0, 80, 4, 500, 4, 3}, RoleCase{22, 23, 20, 4, 70, 4, 3},
                    RoleCase{24, 0, 20, 4, 70, 4, 3}, RoleCase{25, 0, 20, 0, 20000, 0, 0},
                    RoleCase{-3, 0, 20, 0, 20000, 0, 0}));

// Checks the per-role text keys and bandMask, and that OutputMenuHeading is looked up by output
// index rather than by role.
TEST(RoleTableText, NamesAndTexts) {
    EXPECT_STREQ(SpeakerRole(4).menuItem, "output_menu_front_left_mid_high_freq");
    EXPECT_STREQ(SpeakerRole(20).shortText, "${midrange}");
    EXPECT_STREQ(SpeakerRole(24).longText, "${subwoofer_freq}");
    EXPECT_EQ(SpeakerRole(22).bandMask, 4);
    EXPECT_STREQ(OutputMenuHeading(7).menuItem, "output_menu_subwoof");
}

// The roles array is the role on each of the eight outputs, output is the one asking, and role is
// the candidate it wants.
struct AvailCase {
    const char* name;
    int roles[8];
    int output;
    int role;
    bool available;
};
void PrintTo(const AvailCase& c, std::ostream* os) { *os << c.name; }
class RoleAvailability : public testing::TestWithParam<AvailCase> {};
TEST_P(RoleAvailability, Table) {
    const AvailCase& c = GetParam();
    DspState s;
    for (int o = 0; o < 8; ++o) s.outputs[o] = c.roles[o];
    EXPECT_EQ(IsRoleAvailable(s, c.output, c.role), c.available);
}
// Role 6 on output 0 blocks tweeter role 1 elsewhere but not on output 0 itself. Mono sub 24
// clashes with either 22 or 23, but 22 may sit beside 23. Role 0 is available even when every
// output holds 6.
INSTANTIATE_TEST_SUITE_P(
    Availability, RoleAvailability,
    testing::Values(AvailCase{"TweeterVsFull", {6, 0, 0, 0, 0, 0, 0, 0}, 2, 1, false},
                    AvailCase{"OwnOutputIgnored", {6, 0, 0, 0, 0, 0, 0, 0}, 0, 1, true},
                    AvailCase{"SubLeftBesideRight", {0, 0, 0, 0, 0, 0, 0, 23}, 2, 22, true},
                    AvailCase{"MonoSubVsRight", {0, 0, 0, 0, 0, 0, 0, 23}, 2, 24, false},
                    AvailCase{"MonoSubVsLeft", {0, 0, 0, 0, 0, 0, 22, 0}, 2, 24, false},
                    AvailCase{"EmptyAlways", {6, 6, 6, 6, 6, 6, 6, 6}, 2, 0, true},
                    AvailCase{"OtherGroupFree", {6, 0, 0, 0, 0, 0, 0, 0}, 2, 7, true},
                    AvailCase{"MidBesideTweeter", {1, 0, 0, 0, 0, 0, 0, 0}, 2, 2, true}));

// The links array gives the expected linkOutputs per output, with -1 for no partner; linkable is
// the expected HasLinkablePair result.
struct LinkCase {
    const char* name;
    int roles[8];
    int links[8];
    bool linkable;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
class LinkPairs : public testing::TestWithParam<LinkCase> {};
TEST_P(LinkPairs, Table) {
    const LinkCase& c = GetParam();
    DspState s;
    for (int o = 0; o < 8; ++o) s.outputs[o] = c.roles[o];
    ComputeLinkPairs(s);
    for (int o = 0; o < 8; ++o) EXPECT_EQ(s.linkOutputs[o], c.links[o]) << "output " << o;
    EXPECT_EQ(HasLinkablePair(s), c.linkable);
}
// Pairs come out symmetric (0 and 1 point at each other). Roles 6 and 12 pair on outputs 0 and 1
// but not on outputs 0 and 6. In Defaults, roles 19 and 20 stay unpaired.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkPairs,
    testing::Values(
        LinkCase{"FrontPair", {6, 12, 0, 0, 0, 0, 0, 0}, {1, 0, -1, -1, -1, -1, -1, -1}, true},
        LinkCase{
            "AcrossGroups", {6, 0, 0, 0, 0, 0, 12, 0}, {-1, -1, -1, -1, -1, -1, -1, -1}, false},
        LinkCase{"Defaults", {6, 12, 15, 18, 19, 20, 22, 23}, {1, 0, 3, 2, -1, -1, 7, 6}, true},
        LinkCase{"CentreAndMonoSub",
                 {19, 24, 21, 0, 0, 0, 24, 0},
                 {-1, -1, -1, -1, -1, -1, -1, -1},
                 false}));

// Gain and delay on the target stay at 0 although the source was changed, and the target keeps
// bpType 3 although the source was set to 0.
TEST(CopyOutputConfigTest, CopiesBandsFiltersAndBypassOnly) {
    DspState s;
    ChannelState& from = s.channels[0];
    from.bands[3].eqGain = 4.5f;
    from.bands[3].enable = 0;
    from.crossover.hp.fs = 30000;  // out of range: the setter stores 20
    from.crossover.hp.slope = 6;
    from.crossover.hp.type = 3;
    from.bypass = 0;
    from.gain = -10.0f;
    from.delay = 2.0f;
    from.crossover.bpType = 0;
    CopyOutputConfig(s, 0, 5);
    const ChannelState& to = s.channels[5];
    EXPECT_EQ(to.bands[3].eqGain, 4.5f);
    EXPECT_EQ(to.bands[3].enable, 0);
    EXPECT_EQ(to.crossover.hp.fs, 20);
    EXPECT_EQ(to.crossover.hp.slope, 6);
    // Slope 6 is nonzero, so the slope setter leaves the target's high-pass bypass at 0.
    EXPECT_EQ(to.crossover.hp.bypass, 0);
    EXPECT_EQ(to.crossover.hp.type, 3);
    EXPECT_EQ(to.bypass, 0);
    EXPECT_EQ(to.gain, 0.0f);
    EXPECT_EQ(to.delay, 0.0f);
    EXPECT_EQ(to.crossover.bpType, 3);
    // Out of range: nothing happens (the whole state, as a profile writes it).
    const std::string before = SceneProfileText(s);
    // Source -1 and targets 8 and 9 lie outside outputs 0 to 7. Comparing the whole profile text
    // catches any partial write.
    for (const auto& [from, to] : {std::pair{0, 9}, std::pair{-1, 5}, std::pair{0, 8}}) {
        CopyOutputConfig(s, from, to);
        EXPECT_EQ(SceneProfileText(s), before) << from << " -> " << to;
    }
}

// Sources 0 to 8 map to device codes 0x51 to 0x59 in both directions. Unknown codes such as 0x50
// or 0x5A decode to source 4, and indices outside 0 to 8 report 0 channels.
TEST(InputSources, Table) {
    const int counts[9] = {2, 0, 2, 2, 0, 6, 2, 0, 0};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(InputChannelCount(i), counts[i]);
        EXPECT_EQ(InputSource(i)->deviceCode, 0x51 + i);
        EXPECT_EQ(InputSourceFromDeviceCode(0x51 + i), i);
    }
    EXPECT_EQ(InputChannelCount(9), 0);
    EXPECT_EQ(InputChannelCount(-1), 0);
    EXPECT_EQ(InputSourceFromDeviceCode(0x50), 4);
    EXPECT_EQ(InputSourceFromDeviceCode(0x5A), 4);
    EXPECT_FALSE(InputSource(1)->visible);
    EXPECT_TRUE(InputSource(5)->visible);
    EXPECT_STREQ(InputSource(6)->itemName, "source_dmp");
}

// One step up from 1000 Hz gives 1026 and one step down gives 957. The ends 20000 and 20 stay
// where they are.
TEST(FrequencyStepTest, LogarithmicSteps) {
    EXPECT_EQ(FrequencyStep(1000, true), 1026);
    EXPECT_EQ(FrequencyStep(1000, false), 957);
    EXPECT_EQ(FrequencyStep(20000, true), 20000);
    EXPECT_EQ(FrequencyStep(20, false), 20);
    // Near 20 Hz one position can round to the same value: the step doubles.
    for (int f = 20; f < 20000; f = FrequencyStep(f, true)) {
        const int next = FrequencyStep(f, true);
        // ASSERT ends the walk at the first step that fails to rise; otherwise the loop above
        // would never reach 20000.
        ASSERT_GT(next, f);
    }
}

// The slider holds tenths of a dB (-12 dB gives -120) and the sent gain is its magnitude. Main
// volume positions 0 to 40 span -60 to +6 dB.
TEST(Conversions, GainVolumeDelay) {
    EXPECT_EQ(OutputGainToSlider(-12.0f), -120);
    EXPECT_EQ(OutputGainToSent(-12.0f), 12.0f);
    EXPECT_DOUBLE_EQ(MainVolumeDb(0), -60.0);
    EXPECT_DOUBLE_EQ(MainVolumeDb(40), 6.0);
    EXPECT_NEAR(MainVolumeDb(10), -18.75, 1e-12);
    EXPECT_NEAR(MainVolumeSent(10), 24.75, 1e-12);
    for (int p = 1; p < 40; ++p) {
        // A reported level converts back to the position it came from; the
        // floor can land one below when the power rounds down.
        const int back = MainVolumeFromReported(MainVolumeDb(p) + 1e-9);
        EXPECT_EQ(back, p);
    }
    // Reported levels beyond either end clamp to positions 0 and 40.
    EXPECT_EQ(MainVolumeFromReported(100.0), 40);
    EXPECT_EQ(MainVolumeFromReported(-1000.0), 0);
    // Delay is in ms, and the slider holds thousandths: 1.5 ms gives 1500.
    EXPECT_EQ(DelayToSlider(1.5f), 1500);
    // The factors are 34.6 cm and 13.6 in per ms: 15 ms times 34.6 gives 519 cm, and 15 times 13.6
    // gives 204 in.
    EXPECT_NEAR(DelayShown(15.0f, DelayUnit::Cm), 519.0, 1e-9);
    EXPECT_NEAR(DelayShown(15.0f, DelayUnit::In), 204.0, 1e-9);
    EXPECT_NEAR(DelayShown(1.0f, DelayUnit::Cm), 34.6, 1e-9);
    // DelayFromTyped divides by the same factors (102 in / 13.6 = 7.5 ms) and limits the result to
    // 0 to 15 ms, as -3 and 99 ms show.
    EXPECT_FLOAT_EQ(DelayFromTyped(519.0, DelayUnit::Cm), 15.0f);
    EXPECT_FLOAT_EQ(DelayFromTyped(102.0, DelayUnit::In), 7.5f);
    EXPECT_FLOAT_EQ(DelayFromTyped(-3.0, DelayUnit::Ms), 0.0f);
    EXPECT_FLOAT_EQ(DelayFromTyped(99.0, DelayUnit::Ms), 15.0f);
}

// The main volume is typed and shown in dB: each shown text reads back to its
// position, and a typed dB goes to the nearest position within 0 ... 40.
TEST(Conversions, MainVolumeInDecibels) {
    struct Row {
        double db;
        int position;
    };
    // A typed dB goes to the nearest position: 0.0 gives 28 and 0.1 gives 29, whose text is +0.3.
    // Likewise 5.7 gives 39 and 5.9 gives 40.
    const Row rows[] = {{-100.0, 0},  {-60.5, 0}, {-60.0, 1}, {-59.0, 1}, {-47.6, 2},
                        {-18.75, 10}, {-0.3, 28}, {0.0, 28},  {0.1, 29},  {6.0, 40},
                        {40.0, 40},   {5.7, 39},  {5.9, 40}};
    for (const Row& r : rows) EXPECT_EQ(MainVolumeFromDb(r.db), r.position) << r.db;
    // The text has one decimal and an explicit sign: -18.75 dB shows as -18.8.
    EXPECT_EQ(MainVolumeDbText(10), "-18.8");
    EXPECT_EQ(MainVolumeDbText(29), "+0.3");
    EXPECT_EQ(MainVolumeDbText(40), "+6.0");
    // The round trip through the one-decimal text must land back on every position from 1 to 40,
    // never on a neighbour.
    for (int p = 1; p <= 40; ++p)
        EXPECT_EQ(MainVolumeFromDb(std::stod(MainVolumeDbText(p))), p) << MainVolumeDbText(p);
}

}  // namespace
}  // namespace kavelo
