// Drags end where the screen says: after a drag of a channel volume, an EQ slider
// or a band on the curve, the amplifier holds the value the window shows (not an
// earlier position of the drag), and the model (what a saved profile keeps) holds
// it too.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QLineEdit>
#include <QTest>

#include "MainWindowFixture.h"
#include "ModelStates.h"
#include "device/DspEncoding.h"
#include "graph/UIEqualizer.h"
#include "sim/AmplifierState.h"

namespace kavelo {
namespace {

class Drags : public test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        DspState s = test::ConnectedDefaults();
        // Both corners switched on, so both handles are on the curve.
        s.channels[0].crossover.hp = CrossoverFilter{99, 1, 2, 0};
        s.channels[0].crossover.lp = CrossoverFilter{5000, 1, 2, 0};
        OpenActive(s);
    }
    // The number at the start of an edit's text ("-23dB" -> -23).
    double Shown(const QString& edit) {
        const QString text = Text(edit);
        int end = 0;
        while (end < text.size() && (text[end].isDigit() || text[end] == '-' || text[end] == '.'))
            ++end;
        bool ok = false;
        const double value = text.left(end).toDouble(&ok);
        EXPECT_TRUE(ok) << edit.toStdString() << " shows " << text.toStdString();
        return value;
    }
    // Output n's level and band b's gain as the amplifier holds them, once every
    // queued setting reached it.
    AmpChannel Held(int n) {
        AllSetters();
        return amp.LiveState().settings.channels[n];
    }
    static double GainDb(const AmpEqBand& band) {
        return band.gainInteger + band.gainTenths / 10.0 - 18.0;
    }
};

TEST_F(Drags, ChannelVolumeEndsAtTheShownLevel) {
    auto* slider = Control<QAbstractSlider>("slider_ch_volume_2");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    test::DragHandle(slider, -300, 6);
    const double shown = Shown("edit_ch_volume_2");
    EXPECT_LT(shown, -20.0);
    EXPECT_EQ(static_cast<std::int8_t>(Held(2).trim), static_cast<int>(shown));
    EXPECT_EQ(Controller().Live().channels[2].gain, static_cast<float>(shown));
}

TEST_F(Drags, EqSliderEndsAtTheShownGain) {
    auto* slider = Control<QAbstractSlider>("eq_slider_7");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    test::DragHandle(slider, 90, 6);
    const double shown = Shown("eq_gain_7");
    EXPECT_GT(shown, 5.0);
    EXPECT_NEAR(GainDb(Held(0).bands[7]), shown, 0.01);
}

TEST_F(Drags, CurveBandEndsAtTheShownGain) {
    DragCurveMarker(12, 60);
    const double shown = Shown("eq_gain_12");
    EXPECT_GT(shown, 1.0);
    const AmpEqBand held = Held(0).bands[12];
    EXPECT_NEAR(GainDb(held), shown, 0.01);
    EXPECT_EQ(Controller().Live().channels[0].bands[12].eqGain,
              DecodeGain(held.gainInteger, held.gainTenths));
}

// The low-pass corner "L" dragged left past the high-pass corner stops at it,
// whether the pointer gets there in one jump or in many small moves; the
// high-pass corner "H" stops at "L" the same way. Where the drag ends wins.
TEST_F(Drags, ACornerDraggedPastTheOtherStopsAtIt) {
    auto* curve = dynamic_cast<UIEqualizer*>(Control("equalizer"));
    ASSERT_NE(curve, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const bool low : {true, false}) {
        for (const int moves : {1, 3, 40}) {
            SCOPED_TRACE((low ? "L in " : "H in ") + std::to_string(moves) + " moves");
            // Start from the same corners each time.
            Type("hp_freq", "99");
            Type("lp_freq", "5000");
            AllSetters();
            ASSERT_EQ(curve->GetHpFreq(), 99);
            ASSERT_EQ(curve->GetLpFreq(), 5000);
            const IntRect handle = low ? curve->GetLpRect() : curve->GetHpRect();
            const QPoint from((handle.left + handle.right) / 2, (handle.top + handle.bottom) / 2);
            // Far past the other corner, at the plot's edge on that side.
            const QPoint to(low ? 1 : curve->width() - 2, from.y());
            QTest::mousePress(curve, Qt::LeftButton, Qt::NoModifier, from);
            for (int i = 1; i <= moves; ++i)
                QTest::mouseMove(curve, from + (to - from) * i / moves);
            QTest::mouseRelease(curve, Qt::LeftButton, Qt::NoModifier, to);
            const AmpChannel held = Held(0);
            if (low) {
                EXPECT_EQ(Controller().Live().channels[0].crossover.lp.fs, 99);
                EXPECT_EQ(held.lowPass.frequency, 99);
                EXPECT_EQ(Text("lp_freq"), "99Hz");
            } else {
                EXPECT_EQ(Controller().Live().channels[0].crossover.hp.fs, 5000);
                EXPECT_EQ(held.highPass.frequency, 5000);
                EXPECT_EQ(Text("hp_freq"), "5000Hz");
            }
        }
    }
}

}  // namespace
}  // namespace kavelo
