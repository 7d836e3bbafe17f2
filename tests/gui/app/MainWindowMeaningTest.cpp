// Every switch of the main window means what it says, and nothing a tuner
// did is lost to one: bypass, A/B, a factory reset, a profile's link and lock,
// the crossover type, the lock against Reset, the GEQ mode and linked delays.
// Real clicks, keys and typing on the application's layout against the virtual
// amplifier, asserting what the amplifier holds (and, where a restart could
// tell otherwise, what a fresh read-back shows).
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "ModelStates.h"
#include "app/VirtualAmplifierEvents.h"
#include "control/DspOperations.h"
#include "control/ProfileFiles.h"
#include "controller/ControlAccess.h"
#include "controller/MainMessages.h"
#include "device/DspEncoding.h"
#include "graph/UIEqualizer.h"
#include "ui/LanguageService.h"
#include "ui/WindowMessage.h"

namespace kavelo {
namespace {

// Fixture for these tests: it adds readers of what the virtual amplifier holds and helpers that
// act the way a user would.
class Meaning : public test::MainWindowFixture {
protected:
    // The settings are copied into the member `held` so the returned reference stays valid after
    // the call. Each call refreshes that copy, so a reference kept from an earlier call also shows
    // the newest read.
    const AmpSceneSettings& Held() {
        held = amp.LiveState().settings;
        return held;
    }
    // The gain the amplifier holds for band b of output c, in dB.
    double HeldGain(int c, int b) {
        const AmpEqBand& band = Held().channels[c].bands[b];
        // The amplifier keeps a gain as a whole step offset by 18, plus tenths whose sign follows
        // the step. For example, gainInteger 24 with tenths 0 gives 6.0 dB, gainInteger 14 with
        // tenths 5 gives -4 - 0.5 = -4.5 dB, and 18 with 0 is flat.
        return band.gainInteger - 18 + band.gainTenths / 10.0 * (band.gainInteger >= 18 ? 1 : -1);
    }
    // This is null when the control named "equalizer" is not a UIEqualizer; callers use it without
    // a check.
    UIEqualizer* Curve() { return dynamic_cast<UIEqualizer*>(Control("equalizer")); }
    void Menu(const char* item) {
        // The item's name travels as the message text, the same way a chosen menu item reaches the
        // window.
        PostWindowMessage(window.get(), WM_MENU_COMMAND, 0, {}, QLatin1String(item));
        QApplication::processEvents();
        // An ASSERT inside this void helper returns only from the helper, so after a timeout the
        // calling test carries on.
        ASSERT_TRUE(test::WaitUntil([&] { return Settled(); }));
        QApplication::processEvents();  // boxes queued by the workers
    }
    // A click into a field and out of it again, as a user leaves it.
    void VisitField(const char* name) {
        auto* field = Control<QLineEdit>(QLatin1String(name));
        ASSERT_NE(field, nullptr) << name;
        QTest::mouseClick(field, Qt::LeftButton);
        // Focus is given with a mouse reason, as the click would give it, and then moved on with a
        // tab reason to the Reset button. The field therefore goes through a real focus loss,
        // which is what a user leaving it causes.
        field->setFocus(Qt::MouseFocusReason);
        Control("btn_reset_output")->setFocus(Qt::TabFocusReason);
        // This lets the focus-out handling run before the test sends the queue or reads the model.
        QApplication::processEvents();
    }
    // Reads the amplifier back from scratch, as a restart would.
    void ReadBackAgain() {
        Controller().ReloadDevice();
        // Nothing is read back until the controller is connected again and settled.
        ASSERT_TRUE(test::WaitUntil([&] { return Controller().IsConnected() && Settled(); }));
    }
    // Holds the last copy made by Held().
    AmpSceneSettings held;
};

// ---- 1. a bypass round trip keeps the EQ

TEST_F(Meaning, BypassRoundTripKeepsEveryGain) {
    // Each case is something the user does while the EQ is bypassed, between the two bypass
    // clicks.
    struct Case {
        const char* name;
        std::function<void()> whileBypassed;
    };
    const std::vector<Case> cases = {
        {"nothing else", [] {}},
        {"gain field clicked and left", [this] { VisitField("eq_gain_5"); }},
        {"other band's field clicked and left", [this] { VisitField("eq_gain_9"); }},
        {"high-pass typed", [this] { Type("hp_freq", "60"); }},
    };
    // Each case opens its own window from the same defaults and drops it at the end, so no case
    // sees another case's tuning.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenActive(test::ConnectedDefaults());
        Type("eq_gain_5", "6");
        // The queued write has to reach the amplifier before HeldGain can read 6.0 from it.
        SendQueued();
        ASSERT_EQ(HeldGain(0, 5), 6.0);
        // The answer 1 confirms the question that the bypass click raises.
        prompts.answers = {1};
        Click("btn_bypass");
        SendQueued();
        ASSERT_EQ(Held().channels[0].eqBypass, 1);
        EXPECT_EQ(Key("btn_bypass"), "${restore_eq}");
        // While the EQ is off, the curve must draw every band as bypassed.
        EXPECT_TRUE(Curve()->IsAllBypass());
        c.whileBypassed();
        // The same answer confirms the restore question.
        prompts.answers = {1};
        Click("btn_bypass");
        SendQueued();
        EXPECT_EQ(Held().channels[0].eqBypass, 0);
        // The restored gain is checked in three places: the amplifier, the controller's model and
        // the field. The button label and the curve are checked after that.
        EXPECT_EQ(HeldGain(0, 5), 6.0);
        EXPECT_EQ(Controller().Live().channels[0].bands[5].eqGain, 6.0f);
        EXPECT_EQ(Text("eq_gain_5"), "6.0");
        EXPECT_EQ(Key("btn_bypass"), "${bypass_eq}");
        EXPECT_FALSE(Curve()->IsAllBypass());
        // Dropping the window lets the next case open a fresh one.
        window.reset();
    }
}

TEST_F(Meaning, SwitchedOffBandKeepsItsGainWhenItsFieldIsVisited) {
    DspState s = test::ConnectedDefaults();
    s.channels[0].bands[7].eqGain = 4.0f;
    s.channels[0].bands[2].eqGain = 1.0f;
    // The EQ is left on, so the band switch acts on a live EQ.
    s.channels[0].bypass = 0;
    OpenActive(s);
    // Switching band 7 off makes the amplifier hold 0 dB, while the model keeps 4.0 with enable
    // set to 0.
    Click("pt_enable_7");
    SendQueued();
    ASSERT_EQ(HeldGain(0, 7), 0.0);
    EXPECT_EQ(Text("eq_gain_7"), "0.0");
    // Visiting the field that now shows 0.0 must not commit 0.0 over the kept 4.0.
    VisitField("eq_gain_7");
    SendQueued();
    EXPECT_EQ(Controller().Live().channels[0].bands[7].eqGain, 4.0f);
    EXPECT_EQ(Controller().Live().channels[0].bands[7].enable, 0);
    EXPECT_EQ(HeldGain(0, 7), 0.0);
    // Switching the band on again sends the kept 4.0 back to the amplifier.
    Click("pt_enable_7");
    SendQueued();
    EXPECT_EQ(HeldGain(0, 7), 4.0);
    EXPECT_EQ(Text("eq_gain_7"), "4.0");
}

// A gain given to a band of a bypassed EQ brings the EQ back, kept gains and all.
TEST_F(Meaning, SliderMoveOnABypassedOutputBringsItsKeptGainsBack) {
    DspState s = test::ConnectedDefaults();
    ChannelState& ch = s.channels[1];
    ch.bands[0].eqGain = 3.0f;
    ch.bands[10].eqGain = -2.0f;
    // Output 1 starts bypassed, keeping +3 dB on band 0 and -2 dB on band 10.
    ch.bypass = 1;
    OpenWith(s);
    // This makes output 1 current, so the slider and the fields act on it.
    Click("ch_enable_1");
    EXPECT_EQ(Key("btn_bypass"), "${restore_eq}");
    auto* slider = Control<QAbstractSlider>("eq_slider_3");
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_PageUp);  // +1.0 dB
    EXPECT_EQ(Text("eq_gain_3"), "1.0");
    // The other bands show their kept gains rather than 0, and the label offers bypass again, so
    // the EQ is on.
    EXPECT_EQ(Text("eq_gain_0"), "3.0");
    EXPECT_EQ(Text("eq_gain_10"), "-2.0");
    EXPECT_EQ(Key("btn_bypass"), "${bypass_eq}");
    // One PageUp sends exactly these two setters, in this order.
    EXPECT_EQ(AllSetters(), (std::vector<std::string>{"01 12 BB | 00 00 01 01 00",
                                                      "01 06 BB | 00 00 01 03 00 28 05 08 13 00"}));
    EXPECT_EQ(HeldGain(1, 0), 3.0);
    EXPECT_EQ(Held().channels[1].eqBypass, 0);
}

// ---- 4. and 5. A/B

TEST_F(Meaning, AbLeavesTheListeningLevelAndPowerAlone) {
    OpenActive(test::ConnectedDefaults());
    // Slot B is chosen before the tuning, so band 3's +5 dB belongs to B while A keeps 0 dB.
    Click("btn_ab_b");
    Type("eq_gain_3", "5");
    auto* master = Control<QAbstractSlider>("slider_main_volume");
    master->setFocus();
    for (int i = 0; i < 18; ++i) QTest::keyClick(master, Qt::Key_Down);
    Click("main_mute");
    Click("btn_amp_onoff");
    SendQueued();
    // This snapshot is taken after the queue has been sent; every slot switch below is compared
    // with it.
    const AmpLiveState listening = amp.LiveState();
    ASSERT_EQ(listening.mute, 1);
    ASSERT_EQ(listening.ampMute, 1);
    ASSERT_EQ(HeldGain(0, 3), 5.0);
    // Going A, B, then A again also shows that coming back to A does not carry B's tuning.
    for (const char* slot : {"btn_ab_a", "btn_ab_b", "btn_ab_a"}) {
        SCOPED_TRACE(slot);
        Click(QLatin1String(slot));
        SendQueued();
        const AmpLiveState now = amp.LiveState();
        EXPECT_EQ(now.mainVolume, listening.mainVolume);
        EXPECT_EQ(now.mute, 1);
        EXPECT_EQ(now.ampMute, 1);
        // slot[7] is the letter after "btn_ab_": 'a' expects A's flat 0 dB and 'b' expects B's 5
        // dB.
        EXPECT_EQ(HeldGain(0, 3), slot[7] == 'a' ? 0.0 : 5.0);
        EXPECT_EQ(master->value(), 12);
        EXPECT_TRUE(Selected("main_mute"));
        // The amplifier stays off through every slot switch.
        EXPECT_FALSE(Selected("btn_amp_onoff"));
    }
}

TEST_F(Meaning, FactoryResetEmptiesAbAsItEmptiesUndo) {
    OpenWith(test::ConnectedDefaults());
    // Paired with DetachVirtualAmplifierEvents at the end of the test.
    ReportVirtualAmplifierEvents(amp, monitor);
    Type("eq_gain_2", "3");  // tuning A
    Click("btn_ab_b");
    Type("eq_gain_4", "-5");  // tuning B
    SendQueued();
    // The answer 1 confirms the factory reset.
    prompts.answers = {1};
    Menu("option_item_reset_default");
    // The reset reboots the amplifier, so the test first waits for the reboot notice and then for
    // a new connection with a settled controller.
    ASSERT_TRUE(test::WaitUntil([&] { return prompts.texts.contains("${device_reboot}"); }));
    ASSERT_TRUE(test::WaitUntil([&] { return Controller().IsConnected() && Settled(); }));
    ASSERT_EQ(HeldGain(0, 2), 0.0);
    EXPECT_EQ(Controller().ActiveAbSlot(), 0);
    EXPECT_TRUE(Selected("btn_ab_a"));
    EXPECT_EQ(Controller().UndoSteps(), 0u);
    // Neither slot writes a tuning from before the reset back.
    Mark();
    // Each slot is visited after the reset, B twice. Any setter sent here would be a tuning from
    // before the reset.
    for (const char* slot : {"btn_ab_b", "btn_ab_a", "btn_ab_b"}) Click(QLatin1String(slot));
    EXPECT_TRUE(AllSetters().empty()) << ::testing::PrintToString(Setters());
    EXPECT_EQ(HeldGain(0, 2), 0.0);
    EXPECT_EQ(HeldGain(0, 4), 0.0);
    DetachVirtualAmplifierEvents(amp);
}

// ---- 3. a profile's link and lock

TEST_F(Meaning, ProfileWithLinkAndLockLeavesTheAmplifierLinkedAndLocked) {
    OpenWith(test::ConnectedDefaults());
    QTemporaryDir dir;
    DspState file = test::ConnectedDefaults();
    file.linkMode = 1;
    file.lockMode = 1;
    file.channels[0].bands[6].eqGain = 2.0f;
    file.channels[1].bands[6].eqGain = 2.0f;
    // Both outputs get the same band 6 gain with the EQ on, so a read back can show that gain on
    // output 1.
    file.channels[0].bypass = file.channels[1].bypass = 0;
    const QString path = dir.filePath(QStringLiteral("linked.spf"));
    ASSERT_EQ(WriteSceneProfile(file, path.toStdString()), ProfileResult::Ok);
    // The file dialog that the menu item opens returns this path.
    prompts.files = {path};
    Menu("scene_item_load_file");
    SendQueued();
    EXPECT_EQ(Held().linkMode, 1);
    EXPECT_EQ(Held().lock, 1);
    EXPECT_EQ(Held().linkPairCount, 3);  // front, rear and subwoofer pairs
    EXPECT_TRUE(Selected("btn_link_output"));
    EXPECT_TRUE(Selected("btn_lock_output"));
    // With the lock on, the role buttons are disabled.
    EXPECT_FALSE(Control("ch_output_btn_0")->isEnabled());
    // A restart reads the same.
    ReadBackAgain();
    EXPECT_EQ(Controller().Live().linkMode, 1);
    EXPECT_EQ(Controller().Live().lockMode, 1);
    EXPECT_TRUE(Selected("btn_link_output"));
    EXPECT_TRUE(Selected("btn_lock_output"));
    EXPECT_EQ(HeldGain(1, 6), 2.0);
}

// ---- 6. the crossover type and its slopes

TEST_F(Meaning, LinkwitzWithAnOddSlopeTakesTheNearestEvenOne) {
    DspState s = test::ConnectedDefaults();
    SetFilterType(s.channels[0].crossover.hp, 1);  // Butterworth 18 dB
    SetFilterSlope(s.channels[0].crossover.hp, 3);
    SetFilterFs(s.channels[0].crossover.hp, 80);
    OpenActive(s);
    auto* type = Control<QComboBox>("hp_type");
    auto* slope = Control<QComboBox>("hp_slop");
    // The starting slope index is odd.
    ASSERT_EQ(slope->currentIndex(), 3);
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Down);  // Butterworth -> Linkwitz
    // One step down in the type box moves it from index 1 to index 2.
    ASSERT_EQ(type->currentIndex(), 2);
    SendQueued();
    // Slope 3 lies halfway between 2 and 4, and 4 is taken. The box, the model and the amplifier's
    // type and slope all agree on it.
    EXPECT_EQ(slope->currentIndex(), 4);
    EXPECT_EQ(Controller().Live().channels[0].crossover.hp.slope, 4);
    EXPECT_EQ(Held().channels[0].highPass.type, 2);
    EXPECT_EQ(Held().channels[0].highPass.slope, 4);
    ReadBackAgain();
    // After the read back the box still shows 4.
    EXPECT_EQ(slope->currentIndex(), 4);
}

// ---- 7. Reset and the lock

TEST_F(Meaning, ResetIsRefusedWhileTheOutputsAreLocked) {
    DspState s = test::ConnectedDefaults();
    // Output 4 gets role 1 and that role's default crossover, so a reset would have something to
    // change.
    s.outputs[4] = 1;  // a tweeter with its high-pass
    s.channels[4].crossover = DefaultCrossover(1);
    OpenWith(s);
    // The answer 1 confirms the lock.
    prompts.answers = {1};
    Click("btn_lock_output");
    SendQueued();
    ASSERT_EQ(Held().lock, 1);
    Mark();
    prompts.answers = {2};  // "cleared", were it asked
    Click("btn_reset_output");
    // The refusal box comes instead of the reset question. No setter goes out, and output 4's
    // type, slope and the lock all stay as they were.
    EXPECT_EQ(prompts.texts.back(), "${reset_locked_tips}");
    EXPECT_TRUE(AllSetters().empty()) << ::testing::PrintToString(Setters());
    EXPECT_EQ(Held().channels[4].type, 1);
    EXPECT_EQ(Held().channels[4].highPass.slope, 4);
    EXPECT_EQ(Held().lock, 1);
    EXPECT_TRUE(Selected("btn_lock_output"));
    // Unlocked, Reset does what it asks.
    prompts.answers = {1, 2};
    Click("btn_lock_output");
    Click("btn_reset_output");
    SendQueued();
    // With the lock off, the reset reaches the amplifier and output 4's type drops to 0.
    EXPECT_EQ(Held().channels[4].type, 0);
}

// ---- 8. the GEQ mode

TEST_F(Meaning, GraphicModeKeepsTheBandsAsItsQuestionSays) {
    OpenActive(test::ConnectedDefaults());
    // Confirms the switch from GEQ to PEQ.
    prompts.answers = {1};
    Click("btn_arg_eq");  // to PEQ
    // "1K2" is taken as 1200 Hz, as the later checks show.
    Type("eq_freq_5", "1K2");
    Type("eq_q_5", "2");
    SendQueued();
    prompts.answers = {1};
    Click("btn_arg_eq");  // back to GEQ
    // Going back to GEQ asks a question, and in GEQ mode the frequency fields are disabled.
    EXPECT_EQ(prompts.texts.back(), "${geq_mode_tips}");
    EXPECT_FALSE(Control("eq_freq_5")->isEnabled());
    SendQueued();
    // The band keeps its typed frequency and Q after the switch back to GEQ.
    EXPECT_EQ(Held().channels[0].bands[5].frequency, 1200);
    EXPECT_EQ(Text("eq_freq_5"), "1200");
    EXPECT_EQ(Text("eq_q_5"), "2.00");
}

// ---- 10. one meaning for the bypass, shown the same way always

TEST_F(Meaning, BypassReadsTheSameBeforeAndAfterARestart) {
    struct Case {
        const char* name;
        float gain;  // of band 3
        std::uint8_t bypass;
    };
    // The four combinations of a flat or tuned band 3 with the bypass on or off. The label and the
    // curve must follow the bypass flag alone.
    for (const Case& c : {Case{"flat, bypassed", 0.0f, 1}, Case{"flat, on", 0.0f, 0},
                          Case{"gains, on", 3.0f, 0}, Case{"gains, bypassed", 3.0f, 1}}) {
        SCOPED_TRACE(c.name);
        DspState s = test::ConnectedDefaults();
        s.channels[0].bands[3].eqGain = c.gain;
        s.channels[0].bypass = c.bypass;
        OpenWith(s);
        // Checks that the button label and the curve agree with the case's bypass flag; `when`
        // names the moment in a failure message.
        const auto expectShown = [&](const char* when) {
            const bool on = c.bypass == 0;
            EXPECT_EQ(Key("btn_bypass"), on ? "${bypass_eq}" : "${restore_eq}") << when;
            EXPECT_EQ(Curve()->IsAllBypass(), !on) << when;
        };
        expectShown("connected");
        // Choosing output 2 and then output 0 again redraws output 0 from the model.
        Click("ch_enable_2");
        Click("ch_enable_0");
        expectShown("output chosen again");
        ReadBackAgain();
        expectShown("read back");
        window.reset();
    }
}

TEST_F(Meaning, BypassQuestionNamesTheOutputsItSwitches) {
    DspState s = test::ConnectedDefaults();
    s.channels[0].bands[3].eqGain = 3.0f;
    s.channels[0].bypass = 0;
    s.linkMode = s.lockMode = 1;
    // Fills the link pairs, so the window opens with outputs 0 and 1 linked.
    ComputeLinkPairs(s);
    OpenWith(s);
    // The answer 0 declines: the question must name both linked outputs, and the label shows that
    // nothing switched.
    prompts.answers = {0};
    Click("btn_bypass");
    EXPECT_EQ(prompts.texts.back(), FormatText(QStringLiteral("${bypass_eq_outputs_tips}"),
                                               {QStringLiteral("CH1, CH2")}));
    EXPECT_EQ(Key("btn_bypass"), "${bypass_eq}");
    prompts.answers = {1};
    Click("btn_bypass");
    SendQueued();
    EXPECT_EQ(Held().channels[0].eqBypass, 1);
    EXPECT_EQ(Held().channels[1].eqBypass, 1);
    // Output 2 is not in the pair, so its bypass stays as the state gave it.
    EXPECT_EQ(Held().channels[2].eqBypass, s.channels[2].bypass);
    // Declined again; the restore question names the same two outputs.
    prompts.answers = {0};
    Click("btn_bypass");
    EXPECT_EQ(prompts.texts.back(), FormatText(QStringLiteral("${restore_eq_outputs_tips}"),
                                               {QStringLiteral("CH1, CH2")}));
}

// ---- 15. linked delays keep their difference

TEST_F(Meaning, LinkedDelaysKeepTheirDifference) {
    DspState s = test::ConnectedDefaults();
    s.linkMode = s.lockMode = 1;
    ComputeLinkPairs(s);
    s.channels[0].delay = 3.0f;
    // The linked pair starts 3 ms apart: 3 ms on output 0 and 0 ms on output 1.
    s.channels[1].delay = 0.0f;
    OpenActive(s);
    Type("edit_ch_delay_0", "1.5");  // the partner would need -1.5 ms
    SendQueued();
    // The refusal box names the kept 3 ms and the partner CH2. The field goes back to 3 ms and
    // neither delay is written.
    ASSERT_FALSE(prompts.texts.isEmpty());
    EXPECT_EQ(prompts.texts.back(),
              FormatText(QStringLiteral("${delay_link_limit_tips}"),
                         {controls::LocalDelayText(3.0f, DelayUnit::Ms), QStringLiteral("CH2")}));
    EXPECT_EQ(Text("edit_ch_delay_0"), controls::LocalDelayText(3.0f, DelayUnit::Ms));
    EXPECT_EQ(Held().channels[0].delay, EncodeDelay(3.0f));
    EXPECT_EQ(Held().channels[1].delay, EncodeDelay(0.0f));
    // At 5 ms the partner moves to 0 + 2 = 2 ms, so the pair stays 3 ms apart.
    Type("edit_ch_delay_0", "5");
    SendQueued();
    EXPECT_EQ(Held().channels[0].delay, EncodeDelay(5.0f));
    EXPECT_EQ(Held().channels[1].delay, EncodeDelay(2.0f));
    // Within reach nothing is said, and the partner follows by the same amount.
    const int said = static_cast<int>(prompts.texts.size());
    // Output 1 going from 2 ms to 0 ms moves output 0 from 5 ms to 3 ms, and no box is shown.
    Type("edit_ch_delay_1", "0");
    SendQueued();
    EXPECT_EQ(static_cast<int>(prompts.texts.size()), said);
    EXPECT_EQ(Held().channels[0].delay, EncodeDelay(3.0f));
    EXPECT_EQ(Held().channels[1].delay, EncodeDelay(0.0f));
}

}  // namespace
}  // namespace kavelo
