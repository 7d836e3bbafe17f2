// Crossover and EQ editing from the main window on the application's layout:
// typing, keys, slider moves and drags on the curve, checked against the bytes
// that reached the virtual amplifier.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QComboBox>
#include <QListView>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "ModelStates.h"
#include "control/DspOperations.h"
#include "device/DspEncoding.h"
#include "graph/UIEqualizer.h"
#include "ui/LanguageService.h"

namespace kavelo {
namespace {

using Strings = std::vector<std::string>;

class Eq : public test::MainWindowFixture {
protected:
    // Switches the band editors to PEQ mode (frequency and Q editable).
    void PeqMode() {
        prompts.answers = {1};
        Click("btn_arg_eq");
        ASSERT_TRUE(Selected("btn_arg_eq"));
    }
    QWidget* Focused() { return QApplication::focusWidget(); }
    bool FocusOn(const char* name) {
        return test::WaitUntil(
            [&] { return Focused() && Focused()->objectName() == QLatin1String(name); }, 2000);
    }
};

TEST_F(Eq, TypedCornersAreLimited) {
    DspState s = test::ConnectedDefaults();
    s.channels[0].crossover.lp.fs = 4000;
    OpenWith(s);
    // Each value sent before the next is typed: the queue would keep only the last.
    Type("hp_freq", "5000");
    EXPECT_EQ(Text("hp_freq"), "4000Hz");
    SendQueued();
    Type("hp_freq", "10");
    EXPECT_EQ(Text("hp_freq"), "20Hz");
    SendQueued();
    Type("lp_freq", "30000");
    EXPECT_EQ(Text("lp_freq"), "20000Hz");
    SendQueued();
    Type("hp_freq", "30000");  // above the low-pass: takes it
    EXPECT_EQ(Text("hp_freq"), "20000Hz");
    EXPECT_EQ(
        AllSetters(),
        (Strings{"01 05 BB | 00 00 00 02 02 0F A0 04", "01 05 BB | 00 00 00 02 02 00 14 04",
                 "01 05 BB | 00 00 00 01 02 4E 20 00", "01 05 BB | 00 00 00 02 02 4E 20 04"}));
}

TEST_F(Eq, TypeTwoOffersOnlyEvenSlopes) {
    DspState s = test::ConnectedDefaults();
    SetFilterType(s.channels[0].crossover.hp, 1);
    OpenWith(s);
    auto* slope = qobject_cast<QListView*>(Control<QComboBox>("hp_slop")->view());
    ASSERT_NE(slope, nullptr);
    EXPECT_FALSE(slope->isRowHidden(3));
    // Each value sent before the next is chosen: the queue would keep only the last.
    Control<QComboBox>("hp_type")->setCurrentIndex(2);
    for (int item = 1; item <= 8; ++item)
        EXPECT_EQ(slope->isRowHidden(item), item % 2 == 1) << item;
    SendQueued();
    Control<QComboBox>("hp_type")->setCurrentIndex(1);
    EXPECT_FALSE(slope->isRowHidden(5));
    SendQueued();
    Control<QComboBox>("hp_slop")->setCurrentIndex(2);
    EXPECT_EQ(AllSetters(),
              (Strings{"01 05 BB | 00 00 00 02 02 00 14 04", "01 05 BB | 00 00 00 02 01 00 14 04",
                       "01 05 BB | 00 00 00 02 01 00 14 02"}));
}

TEST_F(Eq, TypedBandsInPeqModeAndTheLastGainBackToZero) {
    DspState s = test::ConnectedDefaults();
    s.channels[0].bands[5].eqGain = 4.0f;
    s.channels[0].bypass = 0;
    OpenWith(s);
    Activate();
    EXPECT_FALSE(Control("eq_freq_5")->isEnabled());  // GEQ mode at start
    PeqMode();
    ASSERT_TRUE(Control("eq_freq_5")->isEnabled());
    // Each value sent before the next is typed: the queue would keep only the last.
    Type("eq_freq_5", "1K2");  // Enter moves down the column; leaving commits
    ASSERT_TRUE(FocusOn("eq_q_5"));
    EXPECT_EQ(Controller().Live().channels[0].bands[5].freq, 1200);
    SendQueued();
    Type("eq_q_5", "25");  // Q is limited
    ASSERT_TRUE(FocusOn("eq_gain_6"));
    EXPECT_EQ(Text("eq_q_5"), "9.00");
    SendQueued();
    Type("eq_gain_5", "0");
    ASSERT_TRUE(FocusOn("eq_freq_5"));
    EXPECT_EQ(Key("btn_bypass"), "${restore_eq}");
    EXPECT_EQ(Controller().Live().channels[0].bypass, 1);
    SendQueued();
    Type("eq_freq_6", "25000");  // out of range: limited, and the field shows the limit
    ASSERT_TRUE(FocusOn("eq_q_6"));
    EXPECT_EQ(Text("eq_freq_6"), "20000");
    SendQueued();
    Type("eq_freq_7", "10");
    EXPECT_EQ(Text("eq_freq_7"), "20");
    EXPECT_EQ(AllSetters(),
              (Strings{"01 06 BB | 00 00 00 05 04 B0 05 08 16 00",
                       "01 06 BB | 00 00 00 05 04 B0 09 00 16 00", "01 12 BB | 00 00 00 00 01",
                       "01 06 BB | 00 00 00 05 04 B0 09 00 12 00",
                       "01 06 BB | 00 00 00 06 4E 20 05 08 12 00",
                       "01 06 BB | 00 00 00 07 00 14 05 08 12 00"}));
}

// Enter walks down a band's column as the screen shows it (gain above frequency
// above Q), then on to the next band: each value lands in the band it was typed in.
TEST_F(Eq, EnterWalksDownTheBandColumnAsShown) {
    OpenWith(test::ConnectedDefaults());
    Activate();
    PeqMode();
    const AmpEqBand band6Before = amp.LiveState().settings.channels[0].bands[6];
    auto* gain = Control<QLineEdit>("eq_gain_5");
    gain->setFocus();
    ASSERT_TRUE(FocusOn("eq_gain_5"));
    for (const char* typed : {"3", "1000", "2"}) {
        QWidget* field = Focused();
        ASSERT_NE(field, nullptr);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QLatin1String(typed));
        QTest::keyClick(field, Qt::Key_Return);
    }
    EXPECT_TRUE(FocusOn("eq_gain_6"));
    AllSetters();
    const AmpEqBand band5 = amp.LiveState().settings.channels[0].bands[5];
    EXPECT_EQ(band5.gainInteger, 21);  // +3 dB
    EXPECT_EQ(band5.frequency, 1000);
    EXPECT_EQ(band5.qInteger, 2);
    EXPECT_EQ(band5.qFraction, 0);
    const AmpEqBand band6 = amp.LiveState().settings.channels[0].bands[6];
    EXPECT_EQ(band6.frequency, band6Before.frequency);
    EXPECT_EQ(band6.qInteger, band6Before.qInteger);
    EXPECT_EQ(band6.gainInteger, band6Before.gainInteger);
    // The last band's Q goes round to the first band's gain.
    const int last = Controller().Live().channels[0].eqSize - 1;
    Control<QLineEdit>(QStringLiteral("eq_q_%1").arg(last))->setFocus();
    QTest::keyClick(Focused(), Qt::Key_Return);
    EXPECT_TRUE(FocusOn("eq_gain_0"));
}

TEST_F(Eq, KeyStepsOnTheBandEdits) {
    DspState s = test::ConnectedDefaults();
    s.channels[0].bands[2].eqFactor = 8.98f;
    OpenWith(s);
    PeqMode();
    auto* q = Control<QLineEdit>("eq_q_2");
    q->setFocus();
    // Each step sent before the next: the queue would keep only the last value.
    QTest::keyClick(q, Qt::Key_Up);
    EXPECT_EQ(Text("eq_q_2"), "9.00");
    SendQueued();
    auto* gain = Control<QLineEdit>("eq_gain_2");
    QTest::keyClick(gain, Qt::Key_Down);
    EXPECT_EQ(Text("eq_gain_2"), "-0.1");
    EXPECT_EQ(Control<QAbstractSlider>("eq_slider_2")->value(), -1);
    SendQueued();
    auto* freq = Control<QLineEdit>("eq_freq_2");
    QTest::keyClick(freq, Qt::Key_Up);
    EXPECT_EQ(Controller().Live().channels[0].bands[2].freq, 32);  // 31 Hz one step up
    // Q, the bypass going off with the first gain, gain -0.1, frequency 32 Hz
    EXPECT_EQ(AllSetters(),
              (Strings{"01 06 BB | 00 00 00 02 00 1F 09 00 12 00", "01 12 BB | 00 00 00 00 00",
                       "01 06 BB | 00 00 00 02 00 1F 09 00 11 09",
                       "01 06 BB | 00 00 00 02 00 20 09 00 11 09"}));
}

TEST_F(Eq, LinkedOutputsGetTheBandAndTheResetTogether) {
    DspState s = test::ConnectedDefaults();
    s.outputs[1] = 6;
    s.outputs[2] = 12;
    s.outputs[0] = 0;
    s.linkMode = s.lockMode = 1;
    ComputeLinkPairs(s);
    OpenWith(s);
    Activate();
    Click("ch_enable_1");
    Mark();
    Type("eq_gain_9", "-6");  // GEQ mode: Enter commits and goes on to the next gain
    ASSERT_TRUE(FocusOn("eq_gain_10"));
    EXPECT_EQ(AllSetters(), (Strings{"01 12 BB | 00 00 01 01 00", "01 12 BB | 00 00 02 02 00",
                                     "01 06 BB | 00 00 01 09 00 A0 05 08 0C 00",
                                     "01 06 BB | 00 00 02 09 00 A0 05 08 0C 00"}));
    Mark();
    prompts.answers = {1};
    Click("btn_reset_eq");
    EXPECT_EQ(AllSetters(), (Strings{"01 11 BB | 00 00 02 01 02"}));
    EXPECT_FLOAT_EQ(Controller().Live().channels[2].bands[9].eqGain, 0.0f);
}

// The EQ button names the current output's state, lit while its EQ is heard, with
// the click's effect as its tooltip; a declined question leaves all three as they were.
TEST_F(Eq, BypassButtonShowsTheStateAndADeclinedQuestionKeepsIt) {
    DspState s = test::ConnectedDefaults();
    s.channels[0].bands[4].eqGain = 3.0f;
    s.channels[0].bypass = 0;
    OpenActive(s);
    const auto expectShown = [&](bool active, const char* where) {
        EXPECT_EQ(Key("btn_bypass"), active ? "${bypass_eq}" : "${restore_eq}") << where;
        EXPECT_EQ(Selected("btn_bypass"), active) << where;
        EXPECT_EQ(Control("btn_bypass")->toolTip(),
                  GetText(active ? "${bypass_eq_tip}" : "${restore_eq_tip}"))
            << where;
    };
    expectShown(true, "at start");
    struct Row {
        const char* step;
        int answer;
        bool activeAfter;
        const char* sent;  // the bypass setter, or nothing
    };
    for (const Row& r : {Row{"bypass declined", 0, true, nullptr},
                         Row{"bypassed", 1, false, "01 12 BB | 00 00 00 00 01"},
                         Row{"restore declined", 0, false, nullptr},
                         Row{"restored", 1, true, "01 12 BB | 00 00 00 00 00"}}) {
        Mark();
        prompts.answers = {r.answer};
        Click("btn_bypass");
        expectShown(r.activeAfter, r.step);
        EXPECT_EQ(Controller().Live().channels[0].bypass, r.activeAfter ? 0 : 1) << r.step;
        EXPECT_EQ(AllSetters(), r.sent ? Strings{r.sent} : Strings{}) << r.step;
    }
}

TEST_F(Eq, RingAcrossTheRowsWithTheKeyboard) {
    OpenWith(test::ConnectedDefaults());
    Activate();
    auto* gain = Control<QLineEdit>("eq_gain_30");
    gain->setFocus();
    ASSERT_TRUE(FocusOn("eq_gain_30"));
    QTest::keyClick(gain, Qt::Key_Right);
    ASSERT_TRUE(FocusOn("edit_ch_volume_0"));
    QTest::keyClick(Focused(), Qt::Key_Home);  // Left leaves a field from its start
    QTest::keyClick(Focused(), Qt::Key_Left);
    ASSERT_TRUE(FocusOn("eq_gain_30"));
    Control<QLineEdit>("eq_gain_0")->setFocus();
    ASSERT_TRUE(FocusOn("eq_gain_0"));
    QTest::keyClick(Focused(), Qt::Key_Home);
    QTest::keyClick(Focused(), Qt::Key_Left);  // GEQ: the Q and frequency rows are skipped
    ASSERT_TRUE(FocusOn("edit_main_volume"));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Eq, DraggingABandOnTheCurve) {
    OpenActive(test::ConnectedDefaults());
    DragCurveMarker(12, 40);
    auto* curve = Control("equalizer");
    const EqBand& band = Controller().Live().channels[0].bands[12];
    EXPECT_GT(band.eqGain, 1.0f);
    EXPECT_EQ(Text("eq_gain_12"), QString::asprintf("%.1f", band.eqGain));
    const Strings sent = AllSetters();
    ASSERT_GE(sent.size(), 2u);
    // The band and the bypass going off with its first gain. Queued moves of the
    // band merge into the latest, which the amplifier ends up holding.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "01 12 BB | 00 00 00 00 00"), sent.end());
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const std::string& c) { return c.rfind("01 06 BB | ", 0) == 0; }),
              static_cast<long>(sent.size()) - 1);
    const AmpLiveState live = amp.LiveState();
    const AmpEqBand& held = live.settings.channels[0].bands[12];
    const auto gain = EncodeGain(band.eqGain);
    EXPECT_EQ(held.gainInteger, gain[0]);
    EXPECT_EQ(held.gainTenths, gain[1]);

    // A notification without a band only logs.
    Mark();
    curve->setProperty("userdata", QStringLiteral("-1"));
    window->SendNotify(curve, QStringLiteral("equalizer_eq"));
    EXPECT_TRUE(AllSetters().empty());
}

// What a hover must leave alone: every band value and flag, the bypass and
// the crossover of every output.
void ExpectSameTuning(const DspState& got, const DspState& want, const std::string& where) {
    for (int n = 0; n < kOutputChannels; ++n) {
        const ChannelState& g = got.channels[n];
        const ChannelState& w = want.channels[n];
        EXPECT_EQ(g.bypass, w.bypass) << where << " output " << n;
        EXPECT_EQ(g.crossover.hp.fs, w.crossover.hp.fs) << where << " output " << n;
        EXPECT_EQ(g.crossover.lp.fs, w.crossover.lp.fs) << where << " output " << n;
        for (int b = 0; b < kEqBands; ++b) {
            const EqBand& x = g.bands[b];
            const EqBand& y = w.bands[b];
            EXPECT_TRUE(x.eqGain == y.eqGain && x.eqFactor == y.eqFactor && x.freq == y.freq &&
                        x.enable == y.enable)
                << where << " output " << n << " band " << b;
        }
    }
}

// Hovering the curve only selects. Over every band's marker (with a gain,
// switched off with a kept gain, flat; on an output with its EQ on and on a
// bypassed one with hidden gains), over the Q handles and over "H" and "L":
// the model, the band editors (a value being typed stays) and the wire are
// left alone.
TEST_F(Eq, HoveringTheCurveChangesNothing) {
    DspState s = test::ConnectedDefaults();
    s.channels[0].bypass = 0;
    s.channels[0].bands[3].eqGain = 4.0f;
    s.channels[0].bands[6].eqGain = -5.0f;
    s.channels[0].bands[6].enable = 0;
    s.channels[1].bypass = 1;  // gains kept, hidden
    s.channels[1].bands[2].eqGain = 3.0f;
    s.channels[1].bands[5].eqGain = 2.0f;
    s.channels[1].bands[5].enable = 0;
    OpenActive(s);
    PeqMode();  // the Q handles are shown
    auto* curve = dynamic_cast<UIEqualizer*>(Control("equalizer"));
    ASSERT_NE(curve, nullptr);
    auto centre = [](const IntRect& r) {
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    for (int output : {0, 1}) {
        const std::string where = "output " + std::to_string(output);
        Click(QStringLiteral("ch_enable_%1").arg(output));
        ASSERT_EQ(Controller().Live().currChannel, output);
        QApplication::processEvents();
        auto* typing = Control<QLineEdit>("eq_gain_10");
        typing->setFocus();
        typing->setText(QStringLiteral("7.5"));  // not committed
        AllSetters();
        Mark();
        const DspState before = Controller().Live();
        for (int b = 0; b < curve->GetBandCount(); ++b) {
            QTest::mouseMove(curve, centre(curve->GetMarkerRect(b)));
            ASSERT_EQ(curve->GetCurrentControlIndex(), b) << where;
            QTest::mouseMove(curve, centre(curve->GetQLeftRect()));
            QTest::mouseMove(curve, centre(curve->GetQRightRect()));
        }
        QTest::mouseMove(curve, centre(curve->GetHpRect()));
        QTest::mouseMove(curve, centre(curve->GetLpRect()));
        ExpectSameTuning(Controller().Live(), before, where);
        EXPECT_EQ(Text("eq_gain_10"), "7.5") << where;
        EXPECT_TRUE(AllSetters().empty()) << where << ::testing::PrintToString(Setters());
        typing->setText(QStringLiteral("0.0"));  // as committed
    }
}

}  // namespace
}  // namespace kavelo
