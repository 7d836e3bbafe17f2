/*
 * Checks scene profiles (one DspState as text) and whole profiles (live state, stored scenes,
 * their names, which slots are stored and which is current) against golden fixture files: written
 * text must match byte for byte, and each golden file must load back as its state. Other tests
 * edit the golden text in one place. They expect either a refusal that leaves the target
 * untouched, or a load that snaps values to what the amplifier holds: Q on tenths, delay on whole
 * microseconds within 0 to 15 ms, gain cut to a whole dB. The rest cover file handling: the size
 * limit, missing files, failed saves that keep the old file, and inputs kept from fuzzing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "ModelStates.h"
#include "ProfileReadVerdict.h"
#include "TempDir.h"
#include "acoustics/ResponseCurve.h"
#include "control/AtomicFile.h"
#include "control/Base64.h"
#include "control/DspOperations.h"
#include "control/ProfileFiles.h"
#include "control/ReadBack.h"

namespace kavelo {
namespace {

// Fixture folder passed in by the build through KAVELO_FIXTURES_DIR.
const std::filesystem::path kProfiles = std::filesystem::path(KAVELO_FIXTURES_DIR) / "profiles";

// The state the golden files describe (see make_golden.py beside them).
DspState FixedLive() {
    // Every value set here appears in golden.spf and golden.wpf; changing one without the files
    // makes both golden text tests fail.
    DspState s;
    ChannelState& c0 = s.channels[0];
    c0.gain = -12.0f;
    c0.delay = 1.25f;
    c0.phase = 1;
    c0.bypass = 0;
    // Band 17's Q of 1.41 is not on a tenth, so loading it checks the snap to 1.4.
    c0.bands[17] = EqBand{6.5f, 1.41f, 1000, 1};
    c0.bands[3] = EqBand{-3.3f, 0.5f, 40, 0};
    s.channels[3].crossover.hp = CrossoverFilter{125, 3, 5, 0};
    s.channels[3].mute = 1;
    s.inputMixVolume[5][2][7] = 42;
    // Partners in both directions: 0 with 1, 2 with 3 and 6 with 7; outputs 4 and 5 are unlinked.
    s.linkOutputs = {1, 0, 3, 2, -1, -1, 7, 6};
    s.showChEqualizer = {1, 1, 0, 0, 0, 0, 0, 0};
    s.currChannel = 2;
    s.linkMode = 1;
    s.mainVolume = 20;
    s.mainVolumeMute = 1;
    return s;
}

SceneName Name(const char* ascii) {
    SceneName n{};
    // Two bytes per character, the ASCII code in the first and zero in the second, for at most
    // eight characters; the rest of the name stays zero.
    for (size_t i = 0; ascii[i] != '\0' && i < 8; ++i) n[2 * i] = static_cast<uint8_t>(ascii[i]);
    return n;
}

std::unique_ptr<WholeProfile> FixedWhole() {
    auto w = std::make_unique<WholeProfile>();
    w->live = FixedLive();
    w->names[0] = Name("A");
    w->names[2] = Name("Bass 1");
    w->names[9] = Name("Eight ch");
    w->scenes[4].lockMode = 1;
    w->scenes[4].channels[1].bands[0].eqGain = -1.5f;
    // Bits 0, 2 and 9, the slots named above; 517 in decimal.
    w->validScenes = 0b1000000101;
    // Counted from 1, with 0 for none, as the WholeSceneSet rows bear out: 3 is slot index 2,
    // which bit 2 of the set marks as stored.
    w->currentScene = 3;
    return w;
}

// A state as a profile loads it: Q on the tenth the amplifier holds (the
// golden state's 1.41, a Q an amplifier may report, loads as 1.4).
DspState OnTenths(DspState s) {
    // Rounds each band's Q to the tenth; taking the state by value leaves the caller's copy as
    // written.
    QuantiseBands(s);
    return s;
}

// Compares, exactly and field by field, only what a profile stores; fields left out, such as
// model, may differ.
void ExpectSameStored(const DspState& a, const DspState& b) {
    EXPECT_EQ(a.mainVolume, b.mainVolume);
    EXPECT_EQ(a.subVolume, b.subVolume);
    EXPECT_EQ(a.mainVolumeMute, b.mainVolumeMute);
    EXPECT_EQ(a.inputs, b.inputs);
    EXPECT_EQ(a.inputMixVolume, b.inputMixVolume);
    EXPECT_EQ(a.outputs, b.outputs);
    EXPECT_EQ(a.linkOutputs, b.linkOutputs);
    EXPECT_EQ(a.showChEqualizer, b.showChEqualizer);
    EXPECT_EQ(a.currChannel, b.currChannel);
    EXPECT_EQ(a.linkMode, b.linkMode);
    EXPECT_EQ(a.lockMode, b.lockMode);
    for (int c = 0; c < kOutputChannels; ++c) {
        const ChannelState &x = a.channels[c], &y = b.channels[c];
        EXPECT_EQ(x.eqSize, y.eqSize);
        EXPECT_EQ(x.gain, y.gain);
        EXPECT_EQ(x.mute, y.mute);
        EXPECT_EQ(x.delay, y.delay);
        EXPECT_EQ(x.phase, y.phase);
        EXPECT_EQ(x.bypass, y.bypass);
        EXPECT_EQ(x.crossover.bpType, y.crossover.bpType);
        for (auto [f, g] : {std::pair{&x.crossover.hp, &y.crossover.hp},
                            std::pair{&x.crossover.lp, &y.crossover.lp}}) {
            EXPECT_EQ(f->fs, g->fs);
            EXPECT_EQ(f->type, g->type);
            EXPECT_EQ(f->slope, g->slope);
            EXPECT_EQ(f->bypass, g->bypass);
        }
        for (int k = 0; k < kEqBands; ++k) {
            EXPECT_EQ(x.bands[k].freq, y.bands[k].freq);
            EXPECT_EQ(x.bands[k].eqFactor, y.bands[k].eqFactor);
            EXPECT_EQ(x.bands[k].eqGain, y.bands[k].eqGain);
            EXPECT_EQ(x.bands[k].enable, y.bands[k].enable);
        }
    }
}

TEST(ProfileGolden, SceneTextMatchesExpectedFile) {
    // Exact text: key order, spacing and number format must all match the fixture.
    EXPECT_EQ(SceneProfileText(FixedLive()), ReadWholeFile(kProfiles / "golden.spf"));
}

TEST(ProfileGolden, WholeTextMatchesExpectedFile) {
    EXPECT_EQ(WholeProfileText(*FixedWhole()), ReadWholeFile(kProfiles / "golden.wpf"));
}

TEST(ProfileGolden, GoldenFilesLoadAsTheirState) {
    DspState s;
    ASSERT_EQ(ReadSceneProfile((kProfiles / "golden.spf").string(), s), ProfileResult::Ok);
    // The loaded state equals FixedLive only once Q is snapped to tenths.
    ExpectSameStored(s, OnTenths(FixedLive()));
    EXPECT_EQ(s.channels[0].bands[17].eqFactor, 1.4f);
    auto w = std::make_unique<WholeProfile>();
    ASSERT_EQ(ReadWholeProfile((kProfiles / "golden.wpf").string(), *w), ProfileResult::Ok);
    const auto expected = FixedWhole();
    ExpectSameStored(w->live, OnTenths(expected->live));
    for (int k = 0; k < kSceneSlots; ++k) {
        // Stored scenes are compared as written, without snapping.
        ExpectSameStored(w->scenes[k], expected->scenes[k]);
        EXPECT_EQ(w->names[k], expected->names[k]);
    }
    EXPECT_EQ(w->scenes[4].lockMode, 1);
    EXPECT_EQ(w->scenes[3].lockMode, 0);
    EXPECT_EQ(w->validScenes, 0b1000000101);
    EXPECT_EQ(w->currentScene, 3);
    // The file carries both scene-set keys, so the set is known.
    EXPECT_TRUE(w->sceneSetKnown);
}

// Which slots are stored and which is current: from the file's own keys, or
// for a file without them (the original application's) from the names, with
// the unnamed slots marked as not known rather than empty.
TEST(ProfileEdges, WholeSceneSet) {
    const std::string golden = ReadWholeFile(kProfiles / "golden.wpf");
    const std::string tail = ",\"validScenes\":517,\"currentScene\":3}";
    // The golden file must end with exactly these keys; each row below replaces them and closes
    // the object itself.
    ASSERT_EQ(golden.substr(golden.size() - tail.size()), tail);
    const std::string body = golden.substr(0, golden.size() - tail.size());
    struct Row {
        const char* name;
        std::string keys;
        ProfileResult result;
        int valid;
        int current;
        bool known;
    };
    // With the current scene counted from 1: 3 is slot index 2, which is stored in 517. With set 4
    // (bit 2 only), 2 names slot index 1, which is not stored. 11 is past the last slot, and 1024
    // sets bit 10, an eleventh slot.
    const Row rows[] = {
        {"both keys", ",\"validScenes\":517,\"currentScene\":3", ProfileResult::Ok, 517, 3, true},
        {"no current scene", ",\"validScenes\":4,\"currentScene\":0", ProfileResult::Ok, 4, 0,
         true},
        {"none stored", ",\"validScenes\":0", ProfileResult::Ok, 0, 0, true},
        {"without the keys: by name", "", ProfileResult::Ok, 517, 0, false},
        {"current scene not stored", ",\"validScenes\":4,\"currentScene\":2",
         ProfileResult::LoadError, 0, 0, true},
        {"current scene past the last", ",\"validScenes\":4,\"currentScene\":11",
         ProfileResult::LoadError, 0, 0, true},
        {"an eleventh slot", ",\"validScenes\":1024", ProfileResult::LoadError, 0, 0, true},
        {"negative set", ",\"validScenes\":-1", ProfileResult::LoadError, 0, 0, true},
        {"set as text", ",\"validScenes\":\"5\"", ProfileResult::LoadError, 0, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string text = body + r.keys + "}";
        auto w = std::make_unique<WholeProfile>();
        ASSERT_EQ(ParseWholeProfile(text.data(), text.size(), *w), r.result);
        if (r.result != ProfileResult::Ok) continue;
        EXPECT_EQ(w->validScenes, r.valid);
        EXPECT_EQ(w->currentScene, r.current);
        EXPECT_EQ(w->sceneSetKnown, r.known);
    }
    // A current scene that is not stored is written as none.
    auto w = FixedWhole();
    // Slot index 1 is not in 517, so the current scene is written as 0.
    w->currentScene = 2;
    const std::string written = WholeProfileText(*w);
    EXPECT_NE(written.find(",\"validScenes\":517,\"currentScene\":0}"), std::string::npos);
}

TEST(ProfileRoundTrip, SceneAndWholeThroughFiles) {
    TempDir dir;
    const std::string spf = (dir.path() / "a.spf").string();
    DspState live = FixedLive();
    // Values FixedLive leaves at their defaults, so writing them is covered too.
    live.subVolume = -3;
    live.lockMode = 1;
    live.channels[7].bands[30].eqGain = 0.1f;
    ASSERT_EQ(WriteSceneProfile(live, spf), ProfileResult::Ok);
    DspState back;
    ASSERT_EQ(ReadSceneProfile(spf, back), ProfileResult::Ok);
    ExpectSameStored(back, OnTenths(live));
    EXPECT_EQ(back.model, -1);  // handshake fields are not stored

    const std::string wpf = (dir.path() / "a.wpf").string();
    auto w = FixedWhole();
    // A role set in stored scene 9, which FixedWhole leaves at its defaults.
    w->scenes[9].outputs[0] = 3;
    ASSERT_EQ(WriteWholeProfile(*w, wpf), ProfileResult::Ok);
    auto wb = std::make_unique<WholeProfile>();
    ASSERT_EQ(ReadWholeProfile(wpf, *wb), ProfileResult::Ok);
    // Every stored scene and every name must come back as written.
    for (int k = 0; k < kSceneSlots; ++k) ExpectSameStored(wb->scenes[k], w->scenes[k]);
    EXPECT_EQ(wb->names, w->names);
}

// A broken variant of the golden scene file: one replacement in its text.
struct BrokenCase {
    const char* name;
    // Text searched for in the golden scene file; its first occurrence is replaced.
    const char* from;
    // Text put in its place.
    const char* to;
    ProfileResult result;
};
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenScene : public testing::TestWithParam<BrokenCase> {};
TEST_P(BrokenScene, RefusedAndStateUntouched) {
    const BrokenCase& c = GetParam();
    std::string text = ReadWholeFile(kProfiles / "golden.spf");
    const size_t at = text.find(c.from);
    // A search text that is not found fails the row rather than testing the unbroken file.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::strlen(c.from), c.to);
    DspState s;
    // The state holds settings of its own, so a partial take of the broken text would show; model
    // is checked separately because ExpectSameStored skips it.
    s.model = 87;
    s.mainVolume = 33;
    s.channels[5].gain = -7.0f;
    const DspState before = s;
    EXPECT_EQ(ParseSceneProfile(text.data(), text.size(), s), c.result);
    EXPECT_EQ(s.model, 87);
    ExpectSameStored(s, before);
}
// eqSize must be exactly 31: 32 is past the table and 30 is short of the bands written. Numbers
// beyond double or int range, text where numbers belong, and indexes outside their tables are load
// errors; text cut short is an open error, as the broken-files test also expects.
INSTANTIATE_TEST_SUITE_P(
    Refusals, BrokenScene,
    testing::Values(
        BrokenCase{"Model86", "\"model\":87", "\"model\":86", ProfileResult::ModelMismatch},
        BrokenCase{"ModelMissing", "\"model\":87,", "", ProfileResult::LoadError},
        BrokenCase{"EightInputRows", "\"inputs\":[[1,2,1,2,3,3,1,2],", "\"inputs\":[",
                   ProfileResult::LoadError},
        BrokenCase{"RowTooShort", "\"inputs\":[[1,2,1,2,3,3,1,2]", "\"inputs\":[[1,2,1,2,3,3,1]",
                   ProfileResult::LoadError},
        BrokenCase{"OutputsAsText", "\"outputs\":[6,", "\"outputs\":[\"6\",",
                   ProfileResult::LoadError},
        BrokenCase{"EqSizeAboveTable", "\"eqSize\":31", "\"eqSize\":32", ProfileResult::LoadError},
        BrokenCase{"EqSizeBelowArray", "\"eqSize\":31", "\"eqSize\":30", ProfileResult::LoadError},
        BrokenCase{"FilterType4", "\"type\":2", "\"type\":4", ProfileResult::LoadError},
        BrokenCase{"HugeNumber", "\"delay\":1.25", "\"delay\":1e999", ProfileResult::LoadError},
        BrokenCase{"GainOutOfIntRange", "\"gain\":-12", "\"gain\":-1e30", ProfileResult::LoadError},
        BrokenCase{"LockModeMissing", ",\"lockMode\":0", "", ProfileResult::LoadError},
        // Indexes outside their tables.
        BrokenCase{"CurrChannel8", "\"currChannel\":2", "\"currChannel\":8",
                   ProfileResult::LoadError},
        BrokenCase{"CurrChannelNegative", "\"currChannel\":2", "\"currChannel\":-1",
                   ProfileResult::LoadError},
        BrokenCase{"LinkPartner8", "\"linkOutputs\":[1,", "\"linkOutputs\":[8,",
                   ProfileResult::LoadError},
        BrokenCase{"LinkPartnerMinus2", "\"linkOutputs\":[1,", "\"linkOutputs\":[-2,",
                   ProfileResult::LoadError},
        BrokenCase{"Role25", "\"outputs\":[6,", "\"outputs\":[25,", ProfileResult::LoadError},
        BrokenCase{"RoleNegative", "\"outputs\":[6,", "\"outputs\":[-1,", ProfileResult::LoadError},
        BrokenCase{"CutShort", "\"lockMode\":0}", "\"lockMode\":0", ProfileResult::OpenError}));

TEST(ProfileEdges, GainTruncatedEnableNormalisedAndType0Accepted) {
    std::string text = ReadWholeFile(kProfiles / "golden.spf");
    // Each replaced length is that of the key searched for. The gain -12.7 is cut toward zero to
    // -12, enable 2 becomes 1, and filter type 0 loads where type 4 is refused.
    text.replace(text.find("\"gain\":-12"), 10, "\"gain\":-12.7");
    text.replace(text.find("\"enable\":0"), 10, "\"enable\":2");
    text.replace(text.find("\"type\":2"), 8, "\"type\":0");
    DspState s;
    ASSERT_EQ(ParseSceneProfile(text.data(), text.size(), s), ProfileResult::Ok);
    EXPECT_EQ(s.channels[0].gain, -12.0f);
    EXPECT_EQ(s.channels[0].bands[3].enable, 1);
    EXPECT_EQ(s.channels[0].crossover.hp.type, 0);
}

// An amplifier may report a band with Q 0 (both bytes 0); the model keeps it
// and a whole-configuration save writes it, so the file must load again. Such
// a band draws flat rather than being refused.
TEST(ProfileEdges, ZeroOrNegativeQAsAnAmplifierReportsItLoads) {
    ControllerModel model;
    // An amplifier report that, as the next line asserts, lands as Q 0 on stored scene 1, output
    // 3, band 1.
    ApplyDspValue(model, 6, Payload{DspEqBandRecord{2, 3, 1, 0, 0.0f, -18.0f}});
    ASSERT_EQ(model.scenes[1].channels[3].bands[1].eqFactor, 0.0f);
    // Saved as a whole profile straight from the controller model.
    const std::string saved = WholeProfileText(model);
    auto loaded = std::make_unique<WholeProfile>();
    ASSERT_EQ(ParseWholeProfile(saved.data(), saved.size(), *loaded), ProfileResult::Ok);
    EXPECT_EQ(loaded->scenes[1].channels[3].bands[1].eqFactor, 0.0f);

    std::string text = ReadWholeFile(kProfiles / "golden.spf");
    // A negative Q on output 0's first band of the scene file still loads.
    text.replace(text.find("\"eqFactor\":5.8000001907348633"), 28, "\"eqFactor\":-1");
    DspState s;
    ASSERT_EQ(ParseSceneProfile(text.data(), text.size(), s), ProfileResult::Ok);
    ResponseCurve curve;
    ComputeChannelResponse(s.channels[0], curve);
    // Every point of the response drawn with that band must be a finite level.
    for (double level : curve.db) EXPECT_TRUE(std::isfinite(level));
}

// The original application wrote Q as the single-precision float it held; a
// file of it loads with each Q on the nearest tenth, which is what the
// amplifier holds once the profile is written to it. A Q an amplifier reported
// outside the range stays as it is.
TEST(ProfileEdges, QAsTheOriginalApplicationWroteItLoadsOnTenths) {
    // The first rows sit just either side of a tie: 2.4500000476837158 is above 2.45 and rounds up
    // to 2.5, while 2.5499999523162842 is below 2.55 and rounds down to 2.5.
    const struct {
        const char* inFile;
        float loaded;
    } rows[] = {{"2.4500000476837158", 2.5f},
                {"0.69999998807907104", 0.7f},
                {"5.8000001907348633", 5.8f},
                {"2.5499999523162842", 2.5f},
                {"1.41", 1.4f},
                {"9", 9.0f},
                {"0", 0.0f},
                {"12.34", 12.3f}};
    const std::string golden = ReadWholeFile(kProfiles / "golden.spf");
    const std::string key = "\"eqFactor\":5.8000001907348633";
    for (const auto& row : rows) {
        std::string text = golden;
        // Replaces the first occurrence, output 0's band 0 Q, which the check below reads.
        text.replace(text.find(key), key.size(), std::string("\"eqFactor\":") + row.inFile);
        DspState s;
        ASSERT_EQ(ParseSceneProfile(text.data(), text.size(), s), ProfileResult::Ok) << row.inFile;
        EXPECT_EQ(s.channels[0].bands[0].eqFactor, row.loaded) << row.inFile;
        // Saved again and loaded, it stays bit for bit.
        const std::string again = SceneProfileText(s);
        DspState back;
        ASSERT_EQ(ParseSceneProfile(again.data(), again.size(), back), ProfileResult::Ok);
        EXPECT_EQ(back.channels[0].bands[0].eqFactor, row.loaded) << row.inFile;
    }
}

// The clamp and quantisation of a delay read from a file: the model and the
// wire take only whole microseconds from 0 to the amplifier's 15 ms, so a
// hand-edited or foreign file must not put anything else there. Checked in a
// scene file and in a stored scene of a whole profile (another reader path).
TEST(ProfileEdges, DelayInAFileLoadsAsAWholeMicrosecondWithinTheAmplifiersRange) {
    // 0.18308823529411766 ms is 2.49 in converted without snapping; it loads as 183 µs.
    const struct {
        const char* inFile;
        float loaded;
    } rows[] = {{"0.18308823529411766", 0.183f},  // not a whole microsecond
                {"20", 15.0f},                    // above the amplifier's 15 ms
                {"-3", 0.0f},                     // no negative delay
                {"15", 15.0f},
                {"1.25", 1.25f}};
    // Output 0's delay in the scene file, which FixedLive sets to 1.25.
    const std::string sceneKey = "\"delay\":1.25";
    const std::string scene = ReadWholeFile(kProfiles / "golden.spf");
    // A delay only stored scene 4's output 2 has, so the replacement lands there.
    auto whole = FixedWhole();
    whole->scenes[4].channels[1].delay = 7.5f;
    const std::string wholeText = WholeProfileText(*whole);
    const std::string wholeKey = "\"delay\":7.5";
    ASSERT_NE(wholeText.find(wholeKey), std::string::npos);
    // find and rfind agree only when the key occurs once, so the replacement below hits this scene
    // alone.
    ASSERT_EQ(wholeText.find(wholeKey), wholeText.rfind(wholeKey));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.inFile);
        std::string text = scene;
        text.replace(text.find(sceneKey), sceneKey.size(), std::string("\"delay\":") + row.inFile);
        DspState s;
        ASSERT_EQ(ParseSceneProfile(text.data(), text.size(), s), ProfileResult::Ok);
        EXPECT_EQ(s.channels[0].delay, row.loaded);
        // Saved again and loaded, it stays bit for bit.
        const std::string again = SceneProfileText(s);
        DspState back;
        ASSERT_EQ(ParseSceneProfile(again.data(), again.size(), back), ProfileResult::Ok);
        EXPECT_EQ(back.channels[0].delay, row.loaded);

        std::string wholeRow = wholeText;
        wholeRow.replace(wholeRow.find(wholeKey), wholeKey.size(),
                         std::string("\"delay\":") + row.inFile);
        auto w = std::make_unique<WholeProfile>();
        ASSERT_EQ(ParseWholeProfile(wholeRow.data(), wholeRow.size(), *w), ProfileResult::Ok);
        EXPECT_EQ(w->scenes[4].channels[1].delay, row.loaded);
        // The live output 0 delay must stay as the golden text had it.
        EXPECT_EQ(w->live.channels[0].delay, 1.25f);
    }
}

TEST(ProfileEdges, WholeProfileNames) {
    const SceneName a = Name("A");
    // The 16 name bytes encode to 24 Base64 characters, two of them padding.
    EXPECT_EQ(Base64Encode(a.data(), a.size()), "QQAAAAAAAAAAAAAAAAAAAA==");
    SceneName n;
    // Filled with 9s so a decode that left any byte unwritten would fail.
    n.fill(9);
    ASSERT_TRUE(Base64DecodeInto("AAAAAAAAAAAAAAAAAAAAAA==", n.data(), n.size()));
    EXPECT_EQ(n, SceneName{});
    // 18 bytes: only the first 16 are kept.
    const uint8_t longName[18] = {'L', 0,   'o', 0,   'n', 0,   'g', 0,   'N',
                                  0,   'a', 0,   'm', 0,   'e', 0,   '!', 0};
    // 18 bytes decode into the 16-byte name; the extra two are dropped and the decode still
    // succeeds.
    ASSERT_TRUE(Base64DecodeInto(Base64Encode(longName, 18), n.data(), n.size()));
    EXPECT_EQ(0, std::memcmp(n.data(), longName, 16));
    ASSERT_TRUE(Base64DecodeInto("", n.data(), n.size()));
    EXPECT_EQ(n, SceneName{});
    // '*' is not a Base64 character, so decoding fails.
    EXPECT_FALSE(Base64DecodeInto("QQ*A", n.data(), n.size()));
}

TEST(ProfileEdges, WholeRefusalKeepsEverything) {
    std::string text = ReadWholeFile(kProfiles / "golden.wpf");
    // Break the last scene only: names and earlier scenes must not be taken.
    const size_t last = text.rfind("\"lockMode\":0");
    text.replace(last, 12, "\"lockMode\":\"0\"");
    auto w = std::make_unique<WholeProfile>();
    // Values the golden file would overwrite, so anything taken before the refusal would show.
    w->names[0] = Name("Keep");
    w->scenes[4].lockMode = 0;
    w->live.model = 87;
    EXPECT_EQ(ParseWholeProfile(text.data(), text.size(), *w), ProfileResult::LoadError);
    EXPECT_EQ(w->names[0], Name("Keep"));
    EXPECT_EQ(w->scenes[4].lockMode, 0);
    EXPECT_EQ(w->live.model, 87);
    // -5 is what the fresh profile's live state started with; the golden file's 20 here would mean
    // the live part was taken.
    EXPECT_EQ(w->live.mainVolume, -5);
}

struct FileCase {
    const char* file;
    bool whole;
    ProfileResult result;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.file; }
class BrokenFiles : public testing::TestWithParam<FileCase> {};
TEST_P(BrokenFiles, Refused) {
    const FileCase& c = GetParam();
    // Files under profiles/broken; the missing ones are absent, so opening them fails.
    const std::string path = (kProfiles / "broken" / c.file).string();
    if (c.whole) {
        auto w = std::make_unique<WholeProfile>();
        EXPECT_EQ(ReadWholeProfile(path, *w), c.result);
    } else {
        DspState s;
        EXPECT_EQ(ReadSceneProfile(path, s), c.result);
    }
}
INSTANTIATE_TEST_SUITE_P(Files, BrokenFiles,
                         testing::Values(FileCase{"truncated.spf", false, ProfileResult::OpenError},
                                         FileCase{"not-json.wpf", true, ProfileResult::LoadError},
                                         FileCase{"model-as-text.spf", false,
                                                  ProfileResult::LoadError},
                                         FileCase{"missing.spf", false, ProfileResult::OpenError},
                                         FileCase{"missing.wpf", true, ProfileResult::OpenError}));

TEST(ProfileFilesIo, OversizedFileRefusedUnread) {
    TempDir dir;
    const auto path = dir.path() / "big.spf";
    {
        std::ofstream out(path, std::ios::binary);
        // Seeking to kMaxProfileBytes and writing one byte makes the file one byte over the limit
        // without filling its contents.
        out.seekp(static_cast<std::streamoff>(kMaxProfileBytes));
        out.put(' ');
    }
    DspState s;
    // Refused on size alone, as an open error.
    EXPECT_EQ(ReadSceneProfile(path.string(), s), ProfileResult::OpenError);
}

TEST(ProfileFilesIo, FailedSaveKeepsTheOldFile) {
    TempDir dir;
    const auto path = dir.path() / "keep.spf";
    ASSERT_EQ(WriteSceneProfile(FixedLive(), path.string()), ProfileResult::Ok);
    const std::string before = ReadWholeFile(path);
    // A folder that cannot be written into stands for a save that fails
    // before the rename; running as root may bypass permissions, so a missing
    // folder is used as well.
    EXPECT_EQ(WriteSceneProfile(DspState(), (dir.path() / "no" / "x.spf").string()),
              ProfileResult::CreateError);
    // The target path is an existing file, so nothing can be created under it, and the atomic
    // write reports failure.
    EXPECT_FALSE(WriteFileAtomically(path.string() + "/sub", "x"));
    // Neither failed save touched the old file.
    EXPECT_EQ(ReadWholeFile(path), before);
    // Overwriting replaces the whole file and leaves no temporary behind.
    ASSERT_EQ(WriteSceneProfile(DspState(), path.string()), ProfileResult::Ok);
    EXPECT_EQ(ReadWholeFile(path), SceneProfileText(DspState()));
    // Only the profile itself is left in the folder: no temporary file remains.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(ProfileFilesIo, RenameFailureRemovesTheTemporaryFile) {
    TempDir dir;
    // A non-empty folder cannot be replaced by a file: the last step fails.
    const auto target = dir.path() / "taken.spf";
    // The target name is taken by a folder holding a file, so renaming onto it fails at the last
    // step.
    std::filesystem::create_directory(target);
    std::ofstream(target / "inside") << "kept";
    EXPECT_EQ(WriteSceneProfile(FixedLive(), target.string()), ProfileResult::CreateError);
    EXPECT_EQ(ReadWholeFile(target / "inside"), "kept");
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    // The folder is the only entry, so the temporary file written before the rename was removed.
    EXPECT_EQ(entries, 1);
}

TEST(ProfileFilesIo, MessageKeys) {
    // Each result maps to its own message key; true is passed for the two save results here.
    EXPECT_STREQ(ProfileMessageKey(ProfileResult::Ok, true), "${profile_save_ok}");
    EXPECT_STREQ(ProfileMessageKey(ProfileResult::OpenError, false), "${profile_open_error}");
    EXPECT_STREQ(ProfileMessageKey(ProfileResult::ModelMismatch, false), "${software_not_match}");
    EXPECT_STREQ(ProfileMessageKey(ProfileResult::LoadError, false), "${profile_load_error}");
    EXPECT_STREQ(ProfileMessageKey(ProfileResult::CreateError, true), "${profile_create_error}");
}

}  // namespace
}  // namespace kavelo

namespace kavelo {
namespace {

// Inputs the fuzzer found (fuzz/) and the broken files it is seeded with
// (broken/): both readers must answer them by the fuzzer's rules, into
// targets that hold settings of their own (a refusal must keep them all).
TEST(ProfileFuzzRegressions, EveryKeptInputIsHandled) {
    // Every file in fuzz/ and broken/ except the README is taken as an input.
    std::vector<std::filesystem::path> inputs;
    for (const char* folder : {"fuzz", "broken"})
        for (const auto& e : std::filesystem::directory_iterator(kProfiles / folder))
            if (e.path().filename() != "README.md") inputs.push_back(e.path());
    // An empty list would let the loop pass without checking anything.
    ASSERT_FALSE(inputs.empty());
    // Both targets' before-states carry settings of their own, so a refusal that changed any of
    // them would be visible to the judge.
    const DspState sceneBefore = test::StateWithOwnSettings(0);
    auto wholeBefore = std::make_unique<WholeProfile>();
    test::FillWithOwnSettings(*wholeBefore);
    auto scene = std::make_unique<DspState>();
    auto whole = std::make_unique<WholeProfile>();
    for (const std::filesystem::path& input : inputs) {
        SCOPED_TRACE(input.string());
        const std::string text = ReadWholeFile(input);
        // Each input goes through both readers; JudgeProfileRead gets the reader and writer that
        // belong to each kind.
        EXPECT_TRUE(test::Sound(test::JudgeProfileRead(
            text.data(), text.size(), sceneBefore, *scene, &ParseSceneProfile, &SceneProfileText)));
        EXPECT_TRUE(
            test::Sound(test::JudgeProfileRead(text.data(), text.size(), *wholeBefore, *whole,
                                               &ParseWholeProfile, &WholeProfileText)));
    }
}

}  // namespace
}  // namespace kavelo
