// Edits of whole outputs: the model they leave and the commands they send, in order.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ModelStates.h"
#include "control/DspOperations.h"
#include "control/OutputOperations.h"
#include "control/ParseNumber.h"
#include "control/RoleOperations.h"
#include "control/SpeakerRoles.h"
#include "device/DspEncoding.h"

namespace kavelo {
namespace {

// What the volume controls of `s` show when they mirror the model.
VolumeControls Mirror(const DspState& s) {
    // The minimum compared below comes from a default VolumeControls; each output's slider
    // position is derived from its gain alone.
    VolumeControls c;
    for (int n = 0; n < kOutputChannels; ++n) {
        c.slider[n] = OutputGainToSlider(s.channels[n].gain);
        // An edit box shows -60 once the slider is at or below its minimum; otherwise it shows the
        // gain cut toward zero to a whole number, so -3.7 dB shows as -3, not -4.
        c.edit[n] = c.slider[n] <= c.minimum
                        ? -60.0f
                        : static_cast<float>(static_cast<int>(s.channels[n].gain));
    }
    return c;
}

// A trim command for output n alone: the range runs from n to n, and only gainDb[n] is set, so
// every other entry stays value-initialised.
TrimCmd Trim(int n, float gain) {
    TrimCmd c{n, n, {}};
    c.gainDb[n] = gain;
    return c;
}

// Same shape as Trim: a delay command for output n only, with ms[n] set.
DelayCmd Delay(int n, float ms) {
    DelayCmd c{n, n, {}};
    c.ms[n] = ms;
    return c;
}

void ExpectCommands(const DspCommands& got, const DspCommands& want) {
    // Sizes are asserted first so the loop below can index both lists; on a mismatch the whole
    // received list is printed.
    ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "command " << i << ": " << got[i] << " vs " << want[i];
}

// ---- volume

struct TypedVolume {
    // The whole number typed into the edit box.
    int typed;
    // Gain in dB the model should hold afterwards.
    float stored;
    // Text VolumeText gives for that gain.
    const char* shown;
};

TEST(OutputVolume, TypedNumbersAreClampedToTheSliderRange) {
    for (const TypedVolume& c : {TypedVolume{5, 0.0f, "0dB"}, TypedVolume{-70, -60.0f, "off"},
                                 TypedVolume{-12, -12.0f, "-12dB"}}) {
        SCOPED_TRACE(c.typed);
        DspState s = test::FactoryState();
        // Output 2 starts at -3 dB, which no case ends on, so every case changes the gain and must
        // send exactly one trim.
        s.channels[2].gain = -3.0f;
        bool clamped = false;
        const OutputEdit e = SetChVolumeEdit(s, 2, c.typed, Mirror(s), &clamped);
        // The flag is set exactly when the typed value lies outside -60..0: 5 is clamped to 0 dB,
        // -70 to -60 (shown as off), and -12 passes unchanged.
        EXPECT_EQ(clamped, c.typed > 0 || c.typed < -60);
        EXPECT_FLOAT_EQ(s.channels[2].gain, c.stored);
        EXPECT_EQ(VolumeText(s.channels[2].gain, -600, "off", "dB"), c.shown);
        ExpectCommands(e.commands, {Trim(2, c.stored)});
    }
}

// The amplifier takes output gains in whole dB: a slider dragged between two of
// them gives the nearer one, in the model as on the wire and in the edit.
TEST(OutputVolume, SliderPositionsGoToTheNearestWholeDb) {
    struct Case {
        int position;
        float stored;
        const char* shown;
    };
    for (const Case& c :
         {Case{-123, -12.0f, "-12dB"}, Case{-127, -13.0f, "-13dB"}, Case{-125, -13.0f, "-13dB"},
          Case{-4, 0.0f, "0dB"}, Case{-596, -60.0f, "off"}}) {
        SCOPED_TRACE(c.position);
        DspState s = test::FactoryState();
        // From -30 dB every case ends somewhere else, so each sends exactly one trim.
        s.channels[2].gain = -30.0f;
        const OutputEdit e = SetChVolumeSlider(s, 2, c.position, Mirror(s));
        // This is an exact float comparison: the stored gain must be a whole dB, not merely close
        // to one. The positions fit tenths of a dB: -123 gives -12, -127 gives -13, and the tie
        // -125 goes to -13.
        EXPECT_EQ(s.channels[2].gain, c.stored);
        EXPECT_EQ(VolumeText(s.channels[2].gain, -600, "off", "dB"), c.shown);
        ExpectCommands(e.commands, {Trim(2, c.stored)});
    }
}

TEST(OutputVolume, UnchangedGainSendsNothing) {
    DspState s = test::FactoryState();
    s.channels[1].gain = -4.0f;
    // Slider -40 and typed -4 both land on the -4 dB that output 1 already has, so neither sends a
    // command.
    EXPECT_TRUE(SetChVolumeSlider(s, 1, -40, Mirror(s)).commands.empty());
    EXPECT_TRUE(SetChVolumeEdit(s, 1, -4, Mirror(s)).commands.empty());
}

TEST(OutputVolume, SynchronisedOutputFollowsOnlyWhenItRemembered) {
    DspState s = test::FactoryState();
    s.channels[1].gain = -10.0f;
    s.channels[2].gain = -1.0f;
    // Both outputs are synchronised, but output 2 has not remembered a volume yet.
    s.syncFlags[1] = s.syncFlags[2] = 1;
    // Not remembered: output 2 keeps its volume.
    OutputEdit e = SetChVolumeSlider(s, 1, -70, Mirror(s));
    // Slider -70 sets output 1 to -7 dB; output 2 is left out of the commands.
    ExpectCommands(e.commands, {Trim(1, -7.0f)});
    EXPECT_FLOAT_EQ(s.channels[2].gain, -1.0f);

    // Remembered: +3 dB on output 1 moves output 2 by +3 dB, stopped at 0 dB.
    RememberSyncVolume(s, 2, true, Mirror(s));
    // Output 1 goes from -7 to -4 dB; output 2, at -1, would pass the top.
    e = SetChVolumeSlider(s, 1, -40, Mirror(s));
    ExpectCommands(e.commands, {Trim(1, -4.0f), Trim(2, 0.0f)});
    // One bit for each output whose volume changed: bits 1 and 2.
    EXPECT_EQ(e.volumeShown, 0b110);
    // The edited output's own remembered volume is refreshed on the way.
    EXPECT_EQ(s.syncVolumePos[1], -40);
    EXPECT_FLOAT_EQ(s.syncVolumeValue[1], -4.0f);
}

TEST(OutputVolume, TypedVolumeMovesFollowersFromTheirEdits) {
    DspState s = test::FactoryState();
    s.channels[0].gain = -20.0f;
    s.channels[3].gain = -30.0f;
    s.syncFlags[0] = s.syncFlags[3] = 1;
    // Kept and altered rather than mirrored again, so the edit sees an edit box that differs from
    // the model.
    VolumeControls shown = Mirror(s);
    RememberSyncVolume(s, 3, true, shown);
    shown.edit[3] = -25.0f;  // typed, not yet committed
    const OutputEdit e = SetChVolumeEdit(s, 0, -18, shown);
    // Output 0 moves +2 dB (-20 to -18). Output 3 moves from its edit box's -25 to -23, not from
    // the model's -30, which would give -28.
    ExpectCommands(e.commands, {Trim(0, -18.0f), Trim(3, -23.0f)});
}

TEST(OutputVolume, LinkPartnerFollowsFromItsSlider) {
    DspState s = test::FactoryState();
    s.outputs[0] = 6;
    s.outputs[1] = 12;
    s.linkMode = s.lockMode = 1;
    // With roles 6 and 12 and link mode on, ComputeLinkPairs pairs outputs 0 and 1, as the link
    // tests below also find for these roles.
    ComputeLinkPairs(s);
    s.channels[1].gain = -59.0f;
    const OutputEdit e = SetChVolumeSlider(s, 0, -50, Mirror(s));
    // Slider -50 puts output 0 at -5 dB. Its partner, at -59, ends at -60, the bottom of the range
    // the typed edit clamps to.
    ExpectCommands(e.commands, {Trim(0, -5.0f), Trim(1, -60.0f)});
}

// ---- delay

TEST(OutputDelay, TypedDistanceIsLimitedToFifteenMilliseconds) {
    DspState s = test::FactoryState();
    // 600 cm is more than the 519 cm that 15 ms shows as, so the delay stops at 15 ms; the two
    // figures give 34.6 cm per millisecond.
    const OutputEdit e = SetChDelayEdit(s, 4, 600.0, DelayUnit::Cm);
    EXPECT_FLOAT_EQ(s.channels[4].delay, 15.0f);
    EXPECT_EQ(DelayText(s.channels[4].delay, DelayUnit::Cm), "519.00 cm");
    ExpectCommands(e.commands, {Delay(4, 15.0f)});
    // A negative distance, here in inches, is held at 0 ms.
    SetChDelayEdit(s, 4, -3.0, DelayUnit::In);
    EXPECT_FLOAT_EQ(s.channels[4].delay, 0.0f);
}

struct SliderDelay {
    // Slider position in microseconds.
    int us;
    DelayUnit unit;
    // Text the slider's edit box shows.
    const char* shown;
    // Delay in ms the model should hold.
    float stored;
};

// The unit comes as the caller's language spells it, separator included; the
// number is the display's whatever the spelling.
TEST(OutputDelay, TextTakesTheUnitAsTheLanguageSpellsIt) {
    EXPECT_EQ(DelayText(15.0f, DelayUnit::Cm, " см"), "519.00 см");
    // 15 ms shows as 204.00 in, which is 13.6 inches per millisecond.
    EXPECT_EQ(DelayText(15.0f, DelayUnit::In, "″"), "204.00″");
    EXPECT_EQ(DelayText(1.25f, DelayUnit::Ms), "1.250 ms");
    DspState s = test::FactoryState();
    std::string shown;
    // The spelling passed to the slider setter reaches the shown text unchanged.
    SetChDelaySlider(s, 2, 15000, DelayUnit::In, &shown, "″");
    EXPECT_EQ(shown, "204.00″");
    EXPECT_NEAR(s.channels[2].delay, 15.0f, 1e-5);
}

TEST(OutputDelay, SliderValueIsStoredAsTheEditShowsIt) {
    // 1000 µs in centimetres shows 34.60 cm, and the stored value is that text converted back
    // (34.60 × 15 / 519), so model and edit box agree. 20000 µs is past the 15 ms limit and is
    // stored as 15.
    for (const SliderDelay& c : {SliderDelay{1234, DelayUnit::Ms, "1.234 ms", 1.234f},
                                 SliderDelay{15000, DelayUnit::Cm, "519.00 cm", 15.0f},
                                 SliderDelay{1000, DelayUnit::Cm, "34.60 cm", 34.60f * 15 / 519},
                                 SliderDelay{20000, DelayUnit::In, "204.00 in", 15.0f}}) {
        SCOPED_TRACE(c.shown);
        DspState s = test::FactoryState();
        std::string shown;
        SetChDelaySlider(s, 2, c.us, c.unit, &shown);
        EXPECT_EQ(shown, c.shown);
        EXPECT_NEAR(s.channels[2].delay, c.stored, 1e-5);
    }
}

// The edit shows the microseconds the amplifier gets, and committing what it shows
// gives the same microseconds back: leaving a delay edit never moves the delay.
TEST(OutputDelay, EveryShownDelayCommitsToItself) {
    // Walks every microsecond from 0 to 15 ms in each unit, 3 × 15001 cases; ASSERT stops at the
    // first failure instead of reporting thousands.
    for (DelayUnit unit : {DelayUnit::Ms, DelayUnit::Cm, DelayUnit::In}) {
        for (int us = 0; us <= 15000; ++us) {
            const float ms = static_cast<float>(us / 1000.0);
            const std::string text = DelayText(ms, unit);
            // The text goes back through the same reader a typed field uses, with all three unit
            // spellings accepted.
            const std::optional<double> typed = ReadTypedNumber(text, {"ms", "cm", "in"});
            ASSERT_TRUE(typed) << text;
            const float back = DelayFromTyped(*typed, unit);
            // DelayToSlider counts whole microseconds, so the round trip must land on the exact
            // step it started from.
            ASSERT_EQ(DelayToSlider(back), us) << text;
            ASSERT_EQ(DelayText(back, unit), text);
            const auto wire = EncodeDelay(back);
            // The first wire byte holds whole milliseconds; the next two hold the remaining
            // microseconds, high byte first.
            ASSERT_EQ(wire[0] * 1000 + (wire[1] << 8 | wire[2]), us) << text;
        }
    }
}

// What the screen shows is what the amplifier gets, from the same microseconds: read
// back, typed or slid, whatever single precision makes of the number.
TEST(OutputDelay, ScreenAndWireShowTheSameMicroseconds) {
    struct Case {
        float ms;
        DelayUnit unit;
        const char* shown;
        std::array<std::uint8_t, 3> wire;
    };
    // A delay as a read-back reports it: whole milliseconds and microseconds beyond.
    const auto reported = [](int ms, int us) { return static_cast<float>(ms + us / 1000.0); };
    // Each row's text and wire bytes come from the same microsecond count; 0.0005 ms, half a
    // microsecond, shows and encodes as one.
    const Case cases[] = {
        {5.1f, DelayUnit::Cm, "176.46 cm", {5, 0x00, 0x64}},
        {reported(0, 183), DelayUnit::In, "2.49 in", {0, 0x00, 0xB7}},  // a preset read back
        {DelayFromTyped(2.49, DelayUnit::In), DelayUnit::In, "2.49 in", {0, 0x00, 0xB7}},
        {reported(14, 999), DelayUnit::Ms, "14.999 ms", {14, 0x03, 0xE7}},
        {0.0005f, DelayUnit::Ms, "0.001 ms", {0, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(DelayText(c.ms, c.unit), c.shown);
        EXPECT_EQ(EncodeDelay(c.ms), c.wire);
    }
    // A delay entering the model is already what the amplifier holds.
    EXPECT_EQ(DelayFromTyped(2.49, DelayUnit::In), 0.183f);
    DspState s = test::FactoryState();
    SetChDelaySlider(s, 3, 5100, DelayUnit::Cm, nullptr);
    // Slider position 5100 µs is stored as exactly the float 5.1f.
    EXPECT_EQ(s.channels[3].delay, 5.1f);
}

TEST(OutputDelay, FollowersMoveByTheDifferenceAndTheEditedOutputGoesLast) {
    DspState s = test::FactoryState();
    // Outputs 1, 2 and 5 are synchronised; editing output 1 from 2 to 3 ms moves each follower by
    // +1 ms.
    s.syncFlags[1] = s.syncFlags[2] = s.syncFlags[5] = 1;
    s.channels[1].delay = 2.0f;
    s.channels[2].delay = 14.0f;
    s.channels[5].delay = 0.5f;
    const OutputEdit e = SetChDelayEdit(s, 1, 3.0, DelayUnit::Ms);
    // Output 2 goes from 14 to exactly the 15 ms limit, so nothing stops. The followers' commands
    // come in output order, and the edited output's comes last.
    ExpectCommands(e.commands, {Delay(2, 15.0f), Delay(5, 1.5f), Delay(1, 3.0f)});
    // One bit for each moved output: 1, 2 and 5.
    EXPECT_EQ(e.delayShown, 0b100110);
    // -1 means no follower limited the edit.
    EXPECT_EQ(e.delayStoppedBy, -1);
}

// Declared here and defined further down, beside the link tests that also use it.
DspState FrontPair();

// Outputs that follow a delay keep their difference to it: where one of them
// would pass 0 or 15 ms, the edit stops at that limit and says which one.
TEST(OutputDelay, FollowersKeepTheirDifferenceAndStopTheEditAtTheirLimit) {
    struct Case {
        const char* name;
        bool linked;     // outputs 0 and 1 as link partners, else synchronised
        float edited;    // output 0's delay before
        float follower;  // output 1's delay before
        double typed;    // new delay of output 0
        float stored;    // where output 0 ends
        // Output that limited the edit, or -1.
        int stoppedBy;
    };
    // Example: linked with delays 5 and 12 ms, typing 10 would take the partner to 17, so it stops
    // at 15 and output 0 ends at 8. A partner already at 0 keeps output 0 at 3 however low the
    // typed value.
    const Case cases[] = {
        {"linked, partner already at 0", true, 3.0f, 0.0f, 1.5, 3.0f, 1},
        {"linked, moved within range", true, 5.0f, 2.0f, 4.0, 4.0f, -1},
        {"linked, partner reaches 0 first", true, 5.0f, 2.0f, 1.0, 3.0f, 1},
        {"linked, partner reaches 15 first", true, 5.0f, 12.0f, 10.0, 8.0f, 1},
        {"synchronised, follower reaches 0 first", false, 5.0f, 2.0f, 0.0, 3.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DspState s = FrontPair();
        if (c.linked) {
            // Link is switched on before the delays are set, so the case's own delays, not what
            // link-on leaves, are the starting point.
            SwitchOutputLinkOn(s, 1, Mirror(s), DelayUnit::Ms);
        } else {
            s.syncFlags[0] = s.syncFlags[1] = 1;
        }
        s.channels[0].delay = c.edited;
        s.channels[1].delay = c.follower;
        // The follower must keep this difference, within 0.0015 ms, whether or not the edit was
        // stopped.
        const float offset = c.edited - c.follower;
        const OutputEdit e = SetChDelayEdit(s, 0, c.typed, DelayUnit::Ms);
        EXPECT_FLOAT_EQ(s.channels[0].delay, c.stored);
        EXPECT_NEAR(s.channels[0].delay - s.channels[1].delay, offset, 0.0015f);
        EXPECT_EQ(e.delayStoppedBy, c.stoppedBy);
        // Whatever stopped, the edited output's own delay is the last command.
        EXPECT_EQ(e.commands.back(), DspCommand(Delay(0, c.stored)));
    }
}

// ---- synchronisation, link and lock

TEST(OutputSync, JoiningResendsFiltersAndTakesTheCurrentBypass) {
    DspState s = test::FactoryState();
    // Output 0 is current and synchronised with bypass 0; output 3, still apart, has bypass 1.
    s.currChannel = 0;
    s.syncFlags[0] = 1;
    s.channels[0].bypass = 0;
    s.channels[3].bypass = 1;
    // FilterOf in the expectation below runs after joining, so the expected filters are output 3's
    // as they stand after the call.
    const OutputEdit e = SetChSynchronize(s, 3, true, Mirror(s));
    // The joining output remembers its volume and is sent it again.
    ExpectCommands(e.commands, {FilterOf(s, 3, kLowPassFilter), FilterOf(s, 3, kHighPassFilter),
                                PeqBypassCmd{3, 0}, Trim(3, 0.0f)});
    EXPECT_EQ(s.syncFlags[3], 1);
    // Joining remembers output 3's current gain, 0 dB, which is also what the trim resends.
    EXPECT_EQ(s.syncVolumeValue[3], 0.0f);
    // With outputs synchronised, the link switch is disabled.
    EXPECT_FALSE(ModeControlsOf(s).linkEnabled);

    const OutputEdit leave = SetChSynchronize(s, 3, false, Mirror(s));
    EXPECT_TRUE(leave.commands.empty());
    EXPECT_EQ(s.syncFlags[3], 0);
    // Leaving sends no command and sets the remembered value to 1.0, above the 0 dB top gain.
    EXPECT_EQ(s.syncVolumeValue[3], 1.0f);
}

// Outputs 0 and 1 get roles 6 and 12 and differ in band 3 gain, high-pass frequency and delay, so
// a link copy shows which side it took.
DspState FrontPair() {
    DspState s = test::FactoryState();
    s.outputs[0] = 6;
    s.outputs[1] = 12;
    s.channels[0].bands[3].eqGain = 4.0f;
    s.channels[1].bands[3].eqGain = -2.0f;
    SetFilterFs(s.channels[0].crossover.hp, 100);
    SetFilterFs(s.channels[1].crossover.hp, 300);
    s.channels[0].delay = 1.0f;
    s.channels[1].delay = 3.0f;
    return s;
}

TEST(OutputLink, OnCopiesTheChosenSideAndSendsThePairs) {
    struct Case {
        int choice;
        int from;
        int to;
        std::vector<std::array<int, 2>> pairs;  // the default rear and subwoofer pairs too
    };
    // Choice 1 copies output 0 onto 1, and choice 2 copies 1 onto 0; each pair is sent with the
    // copied-from output first.
    for (const Case& c :
         {Case{1, 0, 1, {{0, 1}, {2, 3}, {6, 7}}}, Case{2, 1, 0, {{1, 0}, {3, 2}, {7, 6}}}}) {
        SCOPED_TRACE(c.choice);
        DspState s = FrontPair();
        const DspState before = s;
        // Before linking, the switch offers On.
        ASSERT_EQ(LinkSwitchFor(s), LinkSwitch::On);
        const OutputEdit e = SwitchOutputLinkOn(s, c.choice, Mirror(s), DelayUnit::Ms);
        EXPECT_EQ(s.linkMode, 1);
        EXPECT_EQ(s.lockMode, 1);
        EXPECT_EQ(s.linkOutputs[0], 1);
        // Partners are recorded in both directions.
        EXPECT_EQ(s.linkOutputs[1], 0);
        // Band 3 gain and high-pass frequency move from the chosen side. The delays stay 1 and 3
        // ms in both cases and are sent partner first, as in a delay edit.
        EXPECT_FLOAT_EQ(s.channels[c.to].bands[3].eqGain, before.channels[c.from].bands[3].eqGain);
        EXPECT_EQ(s.channels[c.to].crossover.hp.fs, before.channels[c.from].crossover.hp.fs);
        // The current output's delay is applied again, its partner follows by 0 ms.
        ExpectCommands(e.commands,
                       {LockCmd{1}, Delay(1, 3.0f), Delay(0, 1.0f), LinkCmd{1, c.pairs}});
        const ModeControls m = ModeControlsOf(s);
        // Link disables the sync switch and the role buttons.
        EXPECT_FALSE(m.syncEnabled);
        EXPECT_FALSE(m.roleButtonsEnabled);
    }
}

TEST(OutputLink, OffEndsLockAndRefusalSendsLinkOff) {
    DspState s = FrontPair();
    SwitchOutputLinkOn(s, 1, Mirror(s), DelayUnit::Ms);
    // Once linked, the switch offers Off.
    ASSERT_EQ(LinkSwitchFor(s), LinkSwitch::Off);
    // Switching off ends lock before link, the reverse of the order that unlocking uses below.
    ExpectCommands(SwitchOutputLinkOff(s).commands, {LockCmd{0}, LinkCmd{0, {}}});
    EXPECT_EQ(s.lockMode, 0);
    EXPECT_EQ(s.linkOutputs[0], -1);

    DspState lone = test::FactoryState();
    lone.outputs = {6, 0, 0, 0, 19, 0, 12, 24};  // 6's mirror sits in the other group
    // This layout cannot be linked, yet refusing still sends link off.
    ASSERT_EQ(LinkSwitchFor(lone), LinkSwitch::Refused);
    ExpectCommands(RefuseOutputLink(lone).commands, {LinkCmd{0, {}}});
}

TEST(OutputLock, AnsweredQuestionTogglesAndUnlockEndsLinkFirst) {
    DspState s = FrontPair();
    SwitchOutputLinkOn(s, 1, Mirror(s), DelayUnit::Ms);
    // Declining to unlock keeps everything and sends the lock again.
    ExpectCommands(SetOutputLock(s, false).commands, {LockCmd{1}});
    EXPECT_EQ(s.linkMode, 1);
    // Agreeing to unlock ends link first, then lock.
    ExpectCommands(SetOutputLock(s, true).commands, {LinkCmd{0, {}}, LockCmd{0}});
    EXPECT_EQ(s.linkMode, 0);
    EXPECT_EQ(s.linkOutputs[1], -1);
    // The same answer on an unlocked state locks again; lock alone, without link, still disables
    // the role buttons.
    ExpectCommands(SetOutputLock(s, true).commands, {LockCmd{1}});
    EXPECT_FALSE(ModeControlsOf(s).roleButtonsEnabled);
}

TEST(OutputSelection, ChannelButtonsAndSpeakersOfTheCurrentOutput) {
    DspState s = FrontPair();
    s.syncFlags[4] = 1;
    // Output 2 is current and output 4 synchronised, giving bits 2 and 4.
    EXPECT_EQ(SelectedChannelButtons(s, 2), 0b10100);
    // One bit per role of the current output: role 6.
    EXPECT_EQ(SelectedSpeakers(s, 0), 1u << 6);
    SwitchOutputLinkOn(s, 1, Mirror(s), DelayUnit::Ms);
    // Once linked, output 0 selects itself, its partner 1 and the synchronised 4.
    EXPECT_EQ(SelectedChannelButtons(s, 0), 0b10011);
    // The partner's role 12 joins the current output's role 6.
    EXPECT_EQ(SelectedSpeakers(s, 0), (1u << 6) | (1u << 12));
    s.outputs[0] = 0;
    // With output 0's role cleared the set is empty, even though its partner still has role 12.
    EXPECT_EQ(SelectedSpeakers(s, 0), 0u);
}

// ---- reset, main volume, power

TEST(OutputReset, DefaultOrEmptyRolesThenLockLinkAndAllGains) {
    // Result 1 resets the roles to kDefaultRoles and result 2 empties them; result 0, checked at
    // the end, does nothing.
    for (int result : {1, 2}) {
        SCOPED_TRACE(result);
        DspState s = FrontPair();
        // A gain on output 3 that the final trim over all outputs must carry.
        s.channels[3].gain = -7.0f;
        SwitchOutputLinkOn(s, 1, Mirror(s), DelayUnit::Ms);
        // Locked (link locks): the roles are promised to stay.
        EXPECT_FALSE(OutputResetAllowed(s));
        EXPECT_TRUE(SetOutputReset(s, result).commands.empty());
        EXPECT_EQ(s.outputs[0], 6);
        EXPECT_EQ(s.linkMode, 1);
        SetOutputLock(s, true);  // unlocked, which ends link too
        s.linkMode = 1;          // as a report could leave it: reset still ends it
        ASSERT_TRUE(OutputResetAllowed(s));
        const OutputEdit e = SetOutputReset(s, result);
        // Four commands per output, the first being its role, then three closing ones: lock off,
        // link off, and one trim over outputs 0 to 7.
        ASSERT_EQ(e.commands.size(), 8u * 4 + 3);
        for (int n = 0; n < kOutputChannels; ++n) {
            const int role = result == 1 ? kDefaultRoles[n] : 0;
            EXPECT_EQ(s.outputs[n], role);
            EXPECT_EQ(e.commands[4 * n], DspCommand(ChannelTypeCmd{n, role}));
        }
        TrimCmd all{0, 7, {}};
        // Only output 3 is non-zero: the reset resends the gains as they stand and does not zero
        // them.
        all.gainDb[3] = -7.0f;
        ExpectCommands({e.commands.end() - 3, e.commands.end()}, {LockCmd{0}, LinkCmd{0, {}}, all});
        EXPECT_EQ(s.linkMode, 0);
        EXPECT_EQ(s.lockMode, 0);
    }
    DspState untouched = FrontPair();
    // Result 0 sends nothing and keeps the roles.
    EXPECT_TRUE(SetOutputReset(untouched, 0).commands.empty());
    EXPECT_EQ(untouched.outputs[0], 6);
}

TEST(MainVolume, PositionIsLimitedAndSent) {
    DspState s = test::FactoryState();
    // 0 and 40 are accepted as the ends of the range; each position is stored and sent.
    for (int p : {40, 0, 1, 20}) {
        ExpectCommands(SetMainVolume(s, p).commands, {MainVolumeCmd{p}});
        EXPECT_EQ(s.mainVolume, p);
    }
    // 55 is above the range and is stored as 40.
    SetMainVolume(s, 55);
    EXPECT_EQ(s.mainVolume, 40);
    ExpectCommands(SetMainMute(s, true).commands, {MainMuteCmd{1}});
    // Power 0 goes out as amplifier mute on.
    ExpectCommands(SetAmpPower(s, 0).commands, {AmpMuteCmd{1}});
    EXPECT_EQ(s.ampPower, 0);
}

// ---- roles and routing

TEST(Roles, MenuItemGivesTheRoleWithItsDefaultCrossover) {
    DspState s = test::FactoryState();
    s.channels[5].gain = -2.0f;
    // The empty-output menu item maps to role 0.
    const int role = RoleFromMenuItem("output_item_empty");
    ASSERT_EQ(role, 0);
    // Setting a role resets the output's crossover to 20 Hz–20 kHz with slope 0 and resends the
    // unchanged -2 dB gain after the filters.
    const OutputEdit e = SetOutputValue(s, 5, role);
    EXPECT_EQ(s.outputs[5], 0);
    const Crossover& x = s.channels[5].crossover;
    EXPECT_EQ(x.hp.fs, 20);
    EXPECT_EQ(x.lp.fs, 20000);
    EXPECT_EQ(x.hp.slope, 0);
    EXPECT_EQ(x.lp.slope, 0);
    ExpectCommands(e.commands, {ChannelTypeCmd{5, 0}, FilterCmd{5, kHighPassFilter, 2, 20, 0},
                                FilterCmd{5, kLowPassFilter, 2, 20000, 0}, Trim(5, -2.0f)});
    EXPECT_EQ(RoleFromMenuItem("output_menu_subwoof_low"), 24);
    EXPECT_EQ(RoleFromMenuItem("output_menu_front"), -1);  // a heading, no role
}

TEST(Routing, SelectingAnInputAtLevelZeroRaisesItToFull) {
    DspState s = test::FactoryState();
    // Routing masks and levels are indexed by input source first; source 5 here.
    s.inputSource = 5;
    s.inputs[5][2] = 0;
    s.inputMixVolume[5][1][2] = 0;
    OutputEdit e = SetChInput(s, 2, 2, true);
    // Input 2 is bit 1 of output 2's mask, and input 1 is bit 0.
    EXPECT_EQ(s.inputs[5][2], 0b10);
    // Its level was 0, so selecting the input raises it to 100, and a level command follows the
    // mix.
    EXPECT_EQ(s.inputMixVolume[5][1][2], 100);
    ExpectCommands(e.commands, {MixCmd{5, 2, 0b10}, InputMixTrimCmd{5, 1, 2, 100}});

    // Input 1 already has level 40, so selecting it sends only the mix.
    s.inputMixVolume[5][0][2] = 40;
    e = SetChInput(s, 2, 1, true);
    ExpectCommands(e.commands, {MixCmd{5, 2, 0b11}});
    e = SetChInput(s, 2, 2, false);  // clearing keeps the level
    ExpectCommands(e.commands, {MixCmd{5, 2, 0b01}});
    EXPECT_EQ(s.inputMixVolume[5][1][2], 100);
}

TEST(Routing, SourceSwitchAndOptionLooks) {
    DspState s = test::FactoryState();
    const auto cmd = SetInputSource(s, 3);
    // Source 3 is accepted and yields one device command.
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->deviceCode, 0x54);
    EXPECT_EQ(s.inputSource, 3);
    // Source 9 is refused: no command is returned and the source stays 3.
    EXPECT_FALSE(SetInputSource(s, 9));
    EXPECT_EQ(s.inputSource, 3);

    const InputOptionLooks two = InputOptionLooksFor(3);
    ASSERT_TRUE(two.changes);
    // With source 3 only the first two of six options show, and the third is disabled.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(two.option[k].visible, k < 2) << k;
    EXPECT_FALSE(two.option[2].enabled);
    const InputOptionLooks six = InputOptionLooksFor(5);
    for (const InputOptionLook& o : six.option) EXPECT_TRUE(o.enabled && o.visible);
    // Source 1 brings no change of look.
    EXPECT_FALSE(InputOptionLooksFor(1).changes);
}

}  // namespace
}  // namespace kavelo
