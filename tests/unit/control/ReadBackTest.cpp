/*
 * Tests the code that turns amplifier reports into the controller model, and the sequence that
 * asks for those reports. Table cases pass one report code and payload to ApplyDspValue,
 * ApplyMcuValue or ApplySceneValue on a fresh model, which may be prepared first, then check the
 * model and the returned update. Scene-name cases check how raw name bytes become UTF-16 in a slot
 * under the chosen legacy code page. The sequence tests run RunStatusInit through a DeviceLink on
 * a scripted HID port that answers each request, fails writes on cue and records every report, so
 * order, counts and give-up rules can be checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "control/DspOperations.h"
#include "control/ReadBack.h"
#include "device/DeviceLink.h"
#include "device/PacketCodec.h"

namespace kavelo {
namespace {

// ---------------------------------------------------------------- callbacks

struct DspCase {
    const char* name;
    int code;
    Payload value;
    // Optional setup run on the fresh model before the report is applied; a null value leaves the
    // default-constructed model, so expected values such as mainVolume -5, outputs[1] 12 and
    // outputs[2] 15 in the cases below are that model's untouched defaults.
    std::function<void(ControllerModel&)> arrange;
    std::function<void(const ControllerModel&, const ValueUpdate&)> check;
};
// Lets gtest print a failing case by its name instead of dumping the callbacks and payload bytes.
void PrintTo(const DspCase& c, std::ostream* os) { *os << c.name; }

class DspValueTest : public ::testing::TestWithParam<DspCase> {};

TEST_P(DspValueTest, WritesModelAndNamesControls) {
    const DspCase& c = GetParam();
    ControllerModel model;
    if (c.arrange) c.arrange(model);
    // The code selects how the payload is read. A payload of the wrong kind for the code must
    // leave the model alone.
    const ValueUpdate u = ApplyDspValue(model, c.code, c.value);
    c.check(model, u);
}

// Link on with the lock that goes with it, as the amplifier reports them.
void LinkedAndLocked(ControllerModel& m) {
    // Sets both flags as the amplifier reports them, then derives the pairs from them. Without
    // ComputeLinkPairs the link-off and unlock cases would start with no pairs to clear.
    m.live.linkMode = 1;
    m.live.lockMode = 1;
    ComputeLinkPairs(m.live);
}

// Each entry is name, report code, payload, optional setup and check; the code is passed through
// as given.
const DspCase kDspCases[] = {
    {"VolumeZeroIsPosition28", 2, Payload{std::int64_t{0}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate& u) {
         // A main volume of 0 maps to slider position 28 and -60 maps to 1. A value below the
         // range, such as -128, clamps to position 0 rather than going negative.
         EXPECT_EQ(m.live.mainVolume, 28);
         EXPECT_EQ(u.kind, UpdateKind::MainVolume);
     }},
    {"VolumeMinus60IsPosition1", 2, Payload{std::int64_t{-60}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate&) { EXPECT_EQ(m.live.mainVolume, 1); }},
    {"VolumeBelowRangeIsPosition0", 2, Payload{std::int64_t{-128}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate&) { EXPECT_EQ(m.live.mainVolume, 0); }},
    {"SourceCode55IsIndex4", 1, Payload{std::int64_t{0x55}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate& u) {
         // Codes 0x55 and 0x59 give indices 4 and 8. An unknown code also yields 4; its case
         // presets index 5 first, so reading 4 proves a write and not a leftover.
         EXPECT_EQ(m.live.inputSource, 4);
         EXPECT_EQ(u.kind, UpdateKind::SourceSelector);
     }},
    {"UnknownSourceCodeIsIndex4", 1, Payload{std::int64_t{0x20}},
     [](ControllerModel& m) { m.live.inputSource = 5; },
     [](const ControllerModel& m, const ValueUpdate&) { EXPECT_EQ(m.live.inputSource, 4); }},
    {"SourceCode59IsIndex8", 1, Payload{std::int64_t{0x59}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate&) { EXPECT_EQ(m.live.inputSource, 8); }},
    {"Scene3RoleChangesSlot3Only", 13, Payload{DspChannelValueRecord{3, 2, 9}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate& u) {
         // The record's scene number is 1-based into scenes, so scene 3 lands in scenes[2], and 0
         // addresses the live state. A scene write leaves live alone and reports no control kind,
         // only the scene number.
         EXPECT_EQ(m.scenes[2].outputs[2], 9);
         EXPECT_EQ(m.live.outputs[2], 15);
         EXPECT_EQ(u.kind, UpdateKind::None);
         EXPECT_EQ(u.scene, 3);
     }},
    {"LiveRoleNamesRoles", 13, Payload{DspChannelValueRecord{0, 5, 24}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate& u) {
         // A live role change reports Roles. A role value outside the known table, such as 77 in
         // the next case, stores 0.
         EXPECT_EQ(m.live.outputs[5], 24);
         EXPECT_EQ(u.kind, UpdateKind::Roles);
     }},
    {"RoleOutsideTableIsEmpty", 13, Payload{DspChannelValueRecord{0, 1, 77}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate&) { EXPECT_EQ(m.live.outputs[1], 0); }},
    {"RecordForScene11IsIgnored", 13, Payload{DspChannelValueRecord{11, 1, 3}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate& u) {
         EXPECT_EQ(u.kind, UpdateKind::None);
         // Scene 11 lies past the stored scenes, so nothing changes and outputs[1] keeps its
         // default of 12.
         EXPECT_EQ(m.live.outputs[1], 12);
     }},
    {"ChannelBeyondOutputsIsIgnored", 9, Payload{DspChannelValueRecord{0, 9, 1}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate& u) {
         EXPECT_EQ(u.kind, UpdateKind::None);
         // Channel 9 is past the last output, so every channel's mute stays at 0.
         for (const ChannelState& ch : m.live.channels) EXPECT_EQ(ch.mute, 0);
     }},
    {"LinkOnSetsLockAndPairs", 14, Payload{DspLinkRecord{0, 1}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate& u) {
         EXPECT_EQ(m.live.linkMode, 1);
         EXPECT_EQ(m.live.lockMode, 1);
         // Link on also sets the lock and pairs outputs both ways (0 with 1, 6 with 7). Output 4
         // gets -1 because it has no partner.
         EXPECT_EQ(m.live.linkOutputs[0], 1);  // front left full <-> front right full
         EXPECT_EQ(m.live.linkOutputs[1], 0);
         EXPECT_EQ(m.live.linkOutputs[6], 7);   // the two subwoofers
         EXPECT_EQ(m.live.linkOutputs[4], -1);  // centre has no partner
         EXPECT_EQ(u.kind, UpdateKind::Link);
     }},
    {"LinkOffClearsPairsKeepsLock", 14, Payload{DspLinkRecord{0, 0}}, LinkedAndLocked,
     [](const ControllerModel& m, const ValueUpdate&) {
         EXPECT_EQ(m.live.linkMode, 0);
         EXPECT_EQ(m.live.lockMode, 1);
         // Link off clears every pair to -1 but leaves the lock as it was.
         for (int o : m.live.linkOutputs) EXPECT_EQ(o, -1);
     }},
    {"LinkForSceneSetsOnlyItsLinkMode", 14, Payload{DspLinkRecord{4, 1}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate& u) {
         // Scene 4 is scenes[3]. Only its link flag is set: the scene's lock stays 0 and live is
         // untouched, unlike the live case where link on also locks.
         EXPECT_EQ(m.scenes[3].linkMode, 1);
         EXPECT_EQ(m.scenes[3].lockMode, 0);
         EXPECT_EQ(m.live.linkMode, 0);
         EXPECT_EQ(u.kind, UpdateKind::None);
     }},
    {"UnlockWhileLinkedEndsLink", 15, Payload{DspLockRecord{0, 0}}, LinkedAndLocked,
     [](const ControllerModel& m, const ValueUpdate& u) {
         // Unlocking while linked ends the link too and flags unlinked. The next case shows the
         // flag stays false when there was no link to end.
         EXPECT_EQ(m.live.lockMode, 0);
         EXPECT_EQ(m.live.linkMode, 0);
         EXPECT_EQ(m.live.linkOutputs[0], -1);
         EXPECT_TRUE(u.unlinked);
     }},
    {"UnlockWithoutLinkSendsNothing", 15, Payload{DspLockRecord{0, 0}},
     [](ControllerModel& m) { m.live.lockMode = 1; },
     [](const ControllerModel& m, const ValueUpdate& u) {
         EXPECT_EQ(m.live.lockMode, 0);
         EXPECT_FALSE(u.unlinked);
     }},
    {"LockValue2IsUnlocked", 15, Payload{DspLockRecord{0, 2}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate&) { EXPECT_EQ(m.live.lockMode, 0); }},
    {"MixTrimZeroRoutedIs100UnroutedIs0", 36,
     // source 0 row A: outputs 0, 2, 4, 5, 6 take in1 (bit 0)
     Payload{DspInputMixTrimRecord{0, 0, 0, 0, 3, {0, 0, 0xF6, 40}}},
     [](ControllerModel& m) { m.live.inputMixVolume[0][0].fill(55); },
     [](const ControllerModel& m, const ValueUpdate&) {
         // The row was preset to 55 so untouched entries stand out. The routed outputs 0 and 2
         // read 100 whether their trim is 0 or -10. Unrouted output 1 with 0 reads 0, output 3
         // keeps the 40 sent, and output 4 lies past the record's last output 3.
         const auto& row = m.live.inputMixVolume[0][0];
         EXPECT_EQ(row[0], 100);  // routed, 0
         EXPECT_EQ(row[1], 0);    // not routed
         EXPECT_EQ(row[2], 100);  // routed, -10
         EXPECT_EQ(row[3], 40);
         EXPECT_EQ(row[4], 55);  // outside the record's range
     }},
    {"MixTrimRangeCutAtLastOutput", 36,
     Payload{DspInputMixTrimRecord{0, 5, 2, 6, 12, {7, 8, 9, 10}}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate&) {
         // The record spans outputs 6 to 12, but the row ends at output 7, so only the first two
         // values (7 and 8) are stored and the rest are dropped.
         EXPECT_EQ(m.live.inputMixVolume[5][2][6], 7);
         EXPECT_EQ(m.live.inputMixVolume[5][2][7], 8);
     }},
    {"MixTrimBadSourceIgnored", 36, Payload{DspInputMixTrimRecord{0, 9, 0, 0, 7, {5}}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate& u) {
         EXPECT_EQ(u.kind, UpdateKind::None);
         // Source 9 is out of range, so the default of 100 at source 8 stays as it was.
         EXPECT_EQ(m.live.inputMixVolume[8][0][0], 100);
     }},
    {"LiveEqBandEnablesIt", 6, Payload{DspEqBandRecord{0, 3, 30, 16000, 2.5f, -4.5f}},
     [](ControllerModel& m) { m.live.channels[3].bands[30].enable = 0; },
     [](const ControllerModel& m, const ValueUpdate& u) {
         const EqBand& b = m.live.channels[3].bands[30];
         EXPECT_EQ(b.freq, 16000);
         EXPECT_FLOAT_EQ(b.eqFactor, 2.5f);
         EXPECT_FLOAT_EQ(b.eqGain, -4.5f);
         // A live band report turns the band on even though setup cleared it. A scene band report,
         // as the next case shows, keeps the scene's enable as it was.
         EXPECT_EQ(b.enable, 1);
         EXPECT_EQ(u.kind, UpdateKind::EqBand);
         EXPECT_EQ(u.band, 30);
         EXPECT_EQ(u.channel, 3);
     }},
    {"SceneEqBandKeepsEnable", 6, Payload{DspEqBandRecord{2, 0, 1, 30, 1.0f, 3.0f}},
     [](ControllerModel& m) { m.scenes[1].channels[0].bands[1].enable = 0; },
     [](const ControllerModel& m, const ValueUpdate&) {
         // Only the gain and shape come from the report; this scene's enable stays 0.
         EXPECT_EQ(m.scenes[1].channels[0].bands[1].enable, 0);
         EXPECT_FLOAT_EQ(m.scenes[1].channels[0].bands[1].eqGain, 3.0f);
     }},
    {"EqBandBeyondSizeIgnored", 6, Payload{DspEqBandRecord{0, 0, 31, 30, 1.0f, 3.0f}}, nullptr,
     [](const ControllerModel&, const ValueUpdate& u) { EXPECT_EQ(u.kind, UpdateKind::None); }},
    {"FilterGoesThroughValidatingSetters", 5,
     Payload{DspFilterRecord{0, 2, 0, 25000, 3, 3, 8000, 0}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate& u) {
         const Crossover& x = m.live.channels[2].crossover;
         // The record goes through the same setters the controls use, so stored values show their
         // corrections: a high-pass type of 0 becomes 1 and a frequency of 25000 becomes 20.
         EXPECT_EQ(x.hp.type, 1);
         EXPECT_EQ(x.hp.fs, 20);
         EXPECT_EQ(x.hp.slope, 3);
         EXPECT_EQ(x.hp.bypass, 0);
         EXPECT_EQ(x.lp.type, 3);
         EXPECT_EQ(x.lp.fs, 8000);
         EXPECT_EQ(x.lp.bypass, 1);
         EXPECT_EQ(u.kind, UpdateKind::Filter);
     }},
    {"AmpMuteTurnsPowerOff", 63, Payload{std::int64_t{1}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate&) { EXPECT_EQ(m.live.ampPower, 0); }},
    {"DspStatusOffAsksForDisconnect", 70, Payload{std::int64_t{0}}, nullptr,
     [](const ControllerModel&, const ValueUpdate& u) {
         EXPECT_EQ(u.kind, UpdateKind::DspStatus);
         // The update only carries the zero status; what to do with it is left to the caller.
         EXPECT_EQ(u.value, 0);
     }},
    {"CompressorThresholdBecomesFloat", 62,
     Payload{DspCompressorRecord{0, 4, 0, -12, 4.5f, 200, 5000, 6.0f}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate&) {
         EXPECT_EQ(m.live.compBypass[4], 0);
         // The integer threshold -12 in the record is stored as the float -12.0.
         EXPECT_FLOAT_EQ(m.live.compThreshold[4], -12.0f);
         EXPECT_EQ(m.live.compRelease[4], 5000);
     }},
    {"WrongPayloadIgnored", 2, Payload{DspLinkRecord{0, 1}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate& u) {
         EXPECT_EQ(u.kind, UpdateKind::None);
         // The volume code with a link record payload is rejected, and mainVolume keeps its
         // default of -5.
         EXPECT_EQ(m.live.mainVolume, -5);
     }},
    {"SubwooferVolumeCodeIgnored", 3, Payload{std::int64_t{-7}}, nullptr,
     [](const ControllerModel& m, const ValueUpdate& u) {
         EXPECT_EQ(u.kind, UpdateKind::None);
         EXPECT_EQ(m.live.subVolume, 0);
     }},
};
// The test-name generator reuses each case's name, so each row appears as its own named test.
INSTANTIATE_TEST_SUITE_P(Reports, DspValueTest, ::testing::ValuesIn(kDspCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(McuValue, HandshakeMismatchOnlyInNormalMode) {
    ControllerModel model;
    const McuHandshakeRecord foreign{0, 88, 1, 20};
    // The last argument is true for normal mode. The model and slave version are stored whatever
    // the mode; only the mismatch flag depends on it.
    ValueUpdate u = ApplyMcuValue(model, 8, foreign, true);
    EXPECT_EQ(model.live.model, 88);
    EXPECT_EQ(model.live.slaveVersion, 20);
    EXPECT_TRUE(u.modelMismatch);
    EXPECT_FALSE(ApplyMcuValue(model, 8, foreign, false).modelMismatch);
    // Model 87 gives no mismatch in normal mode, so 87 is the model this controller expects.
    EXPECT_FALSE(ApplyMcuValue(model, 8, McuHandshakeRecord{0, 87, 1, 18}, true).modelMismatch);

    McuFlashVersionRecord flash;
    for (int i = 0; i < 4; ++i) flash.version[i] = 10 + i;
    EXPECT_EQ(ApplyMcuValue(model, 11, flash, true).kind, UpdateKind::FlashVersion);
    EXPECT_EQ(model.live.flashVersion[3], 13);
}

// ---------------------------------------------------------------- scene names

struct NameCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::u16string expected;
    // The chosen language's code page, for names that are not UTF-8.
    LegacyCodePage legacy = LegacyCodePage::Windows1252;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class SceneNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SceneNameTest, ConvertsWithinTheSlot) {
    const NameCase& c = GetParam();
    ControllerModel model;
    // Bytes that are not UTF-8 are read in this code page, so the same bytes can give different
    // text per case.
    model.nameCodePage = c.legacy;
    SceneNameRecord r;
    r.index = 9;
    // The copy is skipped for the erased case, whose vector has no bytes to copy.
    if (!c.bytes.empty()) std::memcpy(r.name, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(ApplySceneValue(model, 11, r).kind, UpdateKind::SceneName);
    std::u16string got;
    for (int k = 0; k < kSceneNameBytes; k += 2) {
        // The slot holds UTF-16 in little-endian order: low byte first, and the first zero unit
        // ends the name. Sixteen bytes give eight units, as the sixteen-letter case shows.
        const char16_t unit = model.names[9][k] | (model.names[9][k + 1] << 8);
        if (unit == 0) break;
        got.push_back(unit);
    }
    EXPECT_EQ(got, c.expected);
}

// Eight units fit. Seven letters plus a character that needs two units would take nine, so that
// character is dropped whole rather than split. A byte that fits neither UTF-8 nor the code page
// is kept as the character of the same number.
const NameCase kNameCases[] = {
    {"Plain", {'R', 'o', 'a', 'd', 0}, u"Road"},
    {"SixteenBytesWithoutTerminator",
     {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'},
     u"ABCDEFGH"},
    {"Utf8", {'S', 't', 'r', 'a', 0xC3, 0x9F, 'e', 0}, u"Stra\u00DFe"},
    {"SurrogatePairNotCut",
     {'1', '2', '3', '4', '5', '6', '7', 0xF0, 0x9F, 0x8E, 0xB5},
     u"1234567"},
    {"SurrogatePairFits", {'a', 0xF0, 0x9F, 0x8E, 0xB5, 0}, u"a\U0001F3B5"},
    {"MalformedByteKept", {'x', 0xFF, 'y', 0}, u"x\u00FFy"},
    {"TruncatedSequenceAtEnd",
     {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 0xE2},
     u"abcdefgh"},
    {"Erased", {}, u""},
    // Five Chinese characters fill 15 of the 16 bytes as UTF-8.
    {"Utf8Chinese",
     {0xE4, 0xBD, 0x8E, 0xE9, 0x9F, 0xB3, 0xE7, 0x82, 0xAE, 0xE4, 0xBD, 0x8E, 0xE9, 0x9F, 0xB3},
     u"低音炮低音",
     LegacyCodePage::Gbk},
    // Written by software on a system with a legacy code page: read in the chosen
    // language's, never as one Latin-1 letter per byte.
    {"GbkInChinese", {0xB5, 0xCD, 0xD2, 0xF4, 0xC5, 0xDA, 0}, u"低音炮", LegacyCodePage::Gbk},
    {"GbkEightCharacters",
     {0xB5, 0xCD, 0xD2, 0xF4, 0xC5, 0xDA, 0xB5, 0xCD, 0xD2, 0xF4, 0xC5, 0xDA, 0xB5, 0xCD, 0xD2,
      0xF4},
     u"低音炮低音炮低音",
     LegacyCodePage::Gbk},
    {"Windows1251InRussian", {0xC1, 0xE0, 0xF1, 0xFB, 0}, u"Басы", LegacyCodePage::Windows1251},
    {"Windows1252InEnglish", {'C', 'a', 'f', 0xE9, 0}, u"Caf\u00E9"},
    // The same bytes mean what the chosen language's code page says.
    {"Windows1251BytesInEnglish", {0xC1, 0xE0, 0xF1, 0xFB, 0}, u"\u00C1\u00E0\u00F1\u00FB"},
    // Not text of the code page either (a GBK lead byte without its partner): each
    // byte stands for itself, none is lost.
    {"NotGbkEither", {'a', 0x81, 0}, u"a\u0081", LegacyCodePage::Gbk},
};
// Named like the report cases, so each row can be run and reported on its own.
INSTANTIATE_TEST_SUITE_P(Names, SceneNameTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SceneValue, ValidSetAndBadIndex) {
    ControllerModel model;
    // The valid-scene value is stored as given and reported as SceneValid.
    EXPECT_EQ(ApplySceneValue(model, 15, SceneValidRecord{0x0205}).kind, UpdateKind::SceneValid);
    EXPECT_EQ(model.validScenes, 0x0205);
    SceneNameRecord r;
    r.index = 10;
    r.name[0] = 'x';
    // Name index 10 is refused while 9 is accepted in the table test. The direct conversion below
    // still turns the same bytes into "x".
    EXPECT_EQ(ApplySceneValue(model, 11, r).kind, UpdateKind::None);
    EXPECT_EQ(SceneNameToUtf8(SceneNameFromDeviceBytes(r.name, 16)), "x");
}

// ---------------------------------------------------------------- forced update

TEST(ForcedUpdate, FirmwareOlderThanExpected) {
    struct Row {
        int model, main, slave;
        bool normal, expected;
    };
    // Only model 87 in normal mode is forced to update, and only below version 1.18. The main
    // number is compared first, so 0.30 counts as older than 1.18 despite its larger slave number.
    const Row rows[] = {
        {87, 1, 17, true, true}, {87, 1, 18, true, false},  {87, 2, 0, true, false},
        {87, 0, 30, true, true}, {87, 1, 17, false, false}, {88, 1, 17, true, false},
    };
    for (const Row& r : rows) {
        DspState s;
        s.model = r.model;
        s.mainVersion = r.main;
        s.slaveVersion = r.slave;
        EXPECT_EQ(NeedsForcedUpdate(s, r.normal), r.expected)
            << r.model << " " << r.main << "." << r.slave << " normal " << r.normal;
    }
}

// ---------------------------------------------------------------- the sequence

// An amplifier that answers the handshake as told and every other request with a
// bare acknowledgement; records what the host wrote. Reads never wait.
class AnsweringPort : public HidPort {
public:
    // The model number the scripted handshake reports; 87 is the one that gets read back.
    int model = 87;
    // Makes the handshake's first payload byte 0xF0 instead of 0, which RunStatusInit treats as a
    // reason to read nothing.
    bool loader = false;
    bool silentHandshake = false;
    // Counted by accepted writes. Once the next accepted write would reach this number, every
    // later write fails without being recorded.
    int unplugAtWrite = 0;       // 1-based; 0 = never
    // Counted by attempts, failed ones included, so each listed attempt fails once and the ones
    // between succeed.
    std::set<int> failedWrites;  // single write attempts (1-based) that fail

    int Init() override { return 0; }
    std::unique_ptr<HidDevice> Open(std::uint16_t, std::uint16_t) override;

    std::vector<std::vector<std::uint8_t>> Writes() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mWrites;
    }
    // Every write tried, the failed ones included.
    int Attempts() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mAttempts;
    }

    int Write(const std::uint8_t* data, std::size_t length) {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mAttempts;
        // Once the unplug point is reached, this check fails every later attempt, since the
        // recorded count never grows again.
        if (unplugAtWrite != 0 && static_cast<int>(mWrites.size()) + 1 >= unplugAtWrite) return -1;
        if (failedWrites.count(mAttempts) != 0) return -1;
        mWrites.emplace_back(data, data + length);
        // Bytes 4 and 5 of a host report hold the command class and subcommand, as Describe also
        // reads them.
        const std::uint8_t cmd = data[4], subcmd = data[5];
        // PC_Connect gets no reply, so the read queue stays empty for it.
        if (cmd == CMD_MCU && subcmd == MCU_PC_CONNECT) return static_cast<int>(length);
        if (cmd == CMD_MCU && subcmd == MCU_HANDSHAKE) {
            if (!silentHandshake) {
                // Version 1.18 is not older than expected, so the sequence is never turned into a
                // forced update.
                const std::uint8_t payload[] = {static_cast<std::uint8_t>(loader ? 0xF0 : 0),
                                                static_cast<std::uint8_t>(model), 1, 18};
                Queue(CMD_MCU, MCU_HANDSHAKE, OP_UPDATE, payload, sizeof payload);
            }
        } else {
            const std::uint8_t payload[] = {ACK_READY};
            Queue(cmd, subcmd, OP_ACK, payload, 1);
        }
        return static_cast<int>(length);
    }
    int Read(std::uint8_t* data, std::size_t length) {
        std::lock_guard<std::mutex> lock(mMutex);
        // Once the writes fail nothing comes back: every read times out.
        if (mReplies.empty()) return 0;
        std::memset(data, 0, length);
        // The reply is zero-padded, or cut, to the length the caller asked for.
        std::memcpy(data, mReplies.front().data(), std::min(length, mReplies.front().size()));
        mReplies.pop_front();
        return static_cast<int>(length);
    }

private:
    void Queue(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype,
               const std::uint8_t* payload, std::size_t len) {
        std::vector<std::uint8_t> report(kInputReportSize, 0);
        FramePacket(cmd, subcmd, optype, payload, len, report.data(), report.size());
        mReplies.push_back(report);
    }
    std::mutex mMutex;
    int mAttempts = 0;
    std::vector<std::vector<std::uint8_t>> mWrites;
    std::deque<std::vector<std::uint8_t>> mReplies;
};

class AnsweringDevice : public HidDevice {
public:
    explicit AnsweringDevice(AnsweringPort& port) : mPort(port) {}
    int GetManufacturerString(wchar_t* b, std::size_t) override { return Empty(b); }
    int GetProductString(wchar_t* b, std::size_t) override { return Empty(b); }
    int GetSerialNumberString(wchar_t* b, std::size_t) override { return Empty(b); }
    int GetIndexedString(int, wchar_t* b, std::size_t) override { return Empty(b); }
    int SetNonblocking(int) override { return 0; }
    int Write(const std::uint8_t* d, std::size_t n) override { return mPort.Write(d, n); }
    // The timeout is ignored: a reply is either queued already or never comes.
    int ReadTimeout(std::uint8_t* d, std::size_t n, int) override { return mPort.Read(d, n); }
    std::wstring Error() override { return L"unplugged"; }

private:
    static int Empty(wchar_t* b) {
        b[0] = L'\0';
        return 0;
    }
    AnsweringPort& mPort;
};

std::unique_ptr<HidDevice> AnsweringPort::Open(std::uint16_t, std::uint16_t) {
    return std::make_unique<AnsweringDevice>(*this);
}

// (class, subcmd, first payload bytes) of each host report.
std::string Describe(const std::vector<std::uint8_t>& w) {
    // Describe gives the class, the subcommand and at most five payload bytes. For example,
    // PC_Connect has one payload byte, 1, and shows as "3:31,1".
    const int len = w[3] - 3;  // L counts subcmd, optype, the payload and the checksum
    std::string s = std::to_string(w[4]) + ":" + std::to_string(w[5]);
    for (int i = 0; i < len && i < 5; ++i) s += "," + std::to_string(w[7 + i]);
    return s;
}

class StatusInitTest : public ::testing::Test {
protected:
    AnsweringPort port;
    DeviceLink link{port};
    // Each test gets a fresh port and link. Reports the port records add up across several
    // RunStatusInit calls in one test.
    void SetUp() override {
        link.OpenHIDDevice();
        ASSERT_TRUE(link.IsDeviceOpen());
    }
    void TearDown() override { link.CloseHIDDevice(false); }
};

TEST_F(StatusInitTest, ReadsEverythingInOrder) {
    int timerRestarts = 0;
    ReadBackHooks hooks;
    // Called once, when only PC_Connect has gone out, so it comes before the handshake.
    hooks.afterPcConnect = [&] {
        ++timerRestarts;
        EXPECT_EQ(port.Writes().size(), 1u);  // after PC_Connect, before the handshake
    };
    EXPECT_EQ(RunStatusInit(link, hooks), 0);
    EXPECT_EQ(timerRestarts, 1);

    const auto writes = port.Writes();
    // One write per read-back exchange, plus PC_Connect, which is not counted as one. That gives
    // 85 writes in all.
    ASSERT_EQ(static_cast<int>(writes.size()), 1 + ReadBackExchangeCount());
    // 1 handshake + 7 singles + 5 ranges/links + 2 filters + bypass + 32 EQ + 3 + 9 mixes
    // + 14 mix trims (2+2+2+6+2 input channels) + 10 names
    EXPECT_EQ(ReadBackExchangeCount(), 84);
    std::vector<std::string> d;
    for (const auto& w : writes) d.push_back(Describe(w));
    EXPECT_EQ(d[0], "3:31,1");  // PC_Connect(1)
    EXPECT_EQ(d[1], "3:8");     // handshake
    const std::vector<std::string> head = {
        "1:1",         "1:2",         "1:3",          "1:4",           "1:63",          "1:53",
        "2:15",        "1:7,0,0,0,7", "1:13,0,0,0,7", "1:52,0,0,0,7",  "1:14,0",        "1:15,0",
        "1:5,0,0,0,3", "1:5,0,0,4,7", "1:18,0,0,0,7", "1:6,0,0,0,0,7", "1:6,0,0,0,8,15"};
    for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(d[2 + i], head[i]) << i;
    // The 32 EQ blocks start at sequence index 15 and end at 46, with four blocks per channel.
    // Channel 7's last block covers bands 24 to 30.
    EXPECT_EQ(d[2 + 15 + 31], "1:6,0,0,7,24,30");  // last EQ block: band 30, never 31
    EXPECT_EQ(d[2 + 47], "1:8,0,0,0,7");           // trims follow
    EXPECT_EQ(d[2 + 50], "1:11,0,0,0,7");          // mix of source 0
    EXPECT_EQ(d[2 + 58], "1:11,0,8,0,7");          // mix of source 8
    EXPECT_EQ(d[2 + 59], "1:36,0,0,0,0,7");        // trim: source 0, input 0
    // Source 0's two trim rows take indices 59 and 60. Source 1 is skipped, so source 2 comes next
    // at 61.
    EXPECT_EQ(d[2 + 61], "1:36,0,2,0,0,7");        // source 1 has no inputs
    EXPECT_EQ(d[2 + 72], "1:36,0,6,1,0,7");        // last: source 6, input 1
    EXPECT_EQ(d[2 + 73], "2:11,1");
    EXPECT_EQ(d.back(), "2:11,10");
}

TEST_F(StatusInitTest, HandshakeSilenceFails) {
    port.silentHandshake = true;
    EXPECT_EQ(RunStatusInit(link), -1);
    // Only PC_Connect and the unanswered handshake go out before it fails.
    EXPECT_EQ(port.Writes().size(), 2u);
}

TEST_F(StatusInitTest, ForeignModelOrLoaderReadsNothing) {
    port.model = 88;
    EXPECT_EQ(RunStatusInit(link), 0);
    EXPECT_EQ(port.Writes().size(), 2u);
    port.model = 87;
    port.loader = true;
    EXPECT_EQ(RunStatusInit(link), 0);
    // Writes add up across both runs: two for the foreign model, then two more for the loader.
    // Neither run reads any settings.
    EXPECT_EQ(port.Writes().size(), 4u);
}

TEST_F(StatusInitTest, GivesUpWhenTheAmplifierStopsAnswering) {
    port.unplugAtWrite = 20;
    EXPECT_EQ(RunStatusInit(link), -1);
    // 19 reports went out; three more were tried, failed, and the sequence stopped.
    EXPECT_EQ(port.Writes().size(), 19u);
    // Attempt 20 fails, then attempts 21 and 22 each try the next exchange and fail too. Three
    // misses in a row end the sequence: 19 sent and 3 failed make 22 attempts.
    EXPECT_EQ(port.Attempts(), 22);
}

TEST_F(StatusInitTest, IsolatedMissesDoNotEndTheReadBack) {
    // Two misses, an answer, two more misses: never three in a row.
    port.failedWrites = {20, 21, 23, 24};
    EXPECT_EQ(RunStatusInit(link), 0);
    // The attempts equal the full exchange count plus PC_Connect, so a failed exchange is skipped
    // and not retried. Four of the 85 reports are missing.
    EXPECT_EQ(port.Attempts(), ReadBackExchangeCount() + 1);  // PC_Connect too
    EXPECT_EQ(port.Writes().size(), static_cast<std::size_t>(ReadBackExchangeCount() + 1 - 4));
}

TEST_F(StatusInitTest, StopsWhenAsked) {
    std::atomic<int> polls{0};
    ReadBackHooks hooks;
    // Asks to stop from the sixth poll onward, long before the sequence could finish.
    hooks.stopRequested = [&] { return ++polls > 5; };
    EXPECT_EQ(RunStatusInit(link, hooks), -1);
    EXPECT_LT(port.Writes().size(), 10u);
}

}  // namespace
}  // namespace kavelo
