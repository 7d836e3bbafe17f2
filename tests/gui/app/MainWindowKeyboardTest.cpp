// The main window worked by keyboard alone: Tab reaches every kind of control with
// a visible focus, Space, arrows and Enter operate them, Alt opens the menus, Ctrl+S
// saves a profile, Esc undoes typing, and Left/Right move the cursor inside a field.
// Every step is checked against what reached the virtual amplifier.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "ModelStates.h"
#include "control/Conversions.h"
#include "control/SpeakerRoles.h"
#include "device/DspEncoding.h"
#include "sim/AmplifierState.h"

namespace kavelo {
namespace {

using Strings = std::vector<std::string>;

class Keyboard : public test::MainWindowFixture {
protected:
    QWidget* Focused() { return QApplication::focusWidget(); }
    QString FocusedName() { return Focused() ? Focused()->objectName() : QString(); }
    // A key to whatever has the focus, as the keyboard would send it.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = Focused() ? Focused() : window.get();
        QTest::keyClick(target, key, modifiers);
    }
    // Tab (or Shift+Tab) until the named control has the focus; false when a whole
    // round of the window never reaches it.
    bool TabTo(const QString& name, bool back = false) {
        for (int i = 0; i < 400; ++i) {
            if (FocusedName() == name) return true;
            Press(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        }
        return FocusedName() == name;
    }
    void TypeHere(const QString& text) {
        Press(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Focused(), text);
    }
    AmpChannel AmpCh(int n) { return amp.LiveState().settings.channels[n]; }
};

// The whole tuning by keyboard: an output chosen, its mute, phase, level, delay,
// crossover type, slope and corner, a band gain, the delay unit, the source, a route,
// the lock and the master level; then Ctrl+S writes the profile. The amplifier ends
// up holding every value, and the focus was visible on each control on the way.
TEST_F(Keyboard, AWholeTuningWithoutTheMouse) {
    OpenActive(test::ConnectedDefaults());
    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("keys.spf"));
    prompts.files = {profile};

    ASSERT_TRUE(TabTo("ch_enable_2"));
    EXPECT_EQ(Focused()->focusPolicy() & Qt::ClickFocus, 0) << "a click leaves typing alone";
    Press(Qt::Key_Space);
    ASSERT_EQ(Controller().Live().currChannel, 2);

    ASSERT_TRUE(TabTo("ch_mute_2"));
    Press(Qt::Key_Space);
    ASSERT_TRUE(TabTo("ch_phase_2"));
    Press(Qt::Key_Space);
    ASSERT_TRUE(TabTo("edit_ch_volume_2"));
    TypeHere(QStringLiteral("-12"));
    Press(Qt::Key_Return);
    ASSERT_TRUE(TabTo("edit_ch_delay_2"));
    TypeHere(QStringLiteral("2,5"));
    Press(Qt::Key_Return);

    ASSERT_TRUE(TabTo("hp_type"));
    const int hpType = Control<QComboBox>("hp_type")->currentIndex();
    Press(Qt::Key_Down);
    ASSERT_TRUE(TabTo("hp_slop"));
    const int hpSlope = Control<QComboBox>("hp_slop")->currentIndex();
    Press(Qt::Key_Down);
    ASSERT_TRUE(TabTo("hp_freq"));
    TypeHere(QStringLiteral("85"));
    Press(Qt::Key_Return);
    ASSERT_TRUE(TabTo("eq_gain_4"));
    TypeHere(QStringLiteral("3,5"));
    Press(Qt::Key_Return);  // down the column: commits the band

    ASSERT_TRUE(TabTo("comb_ch_unit"));
    Press(Qt::Key_Down);  // centimetres
    ASSERT_TRUE(TabTo("btn_input_source"));
    const int source = Control<QComboBox>("btn_input_source")->currentIndex();
    Press(Qt::Key_Down);
    AllSetters();
    const int newSource = Controller().Live().inputSource;
    ASSERT_NE(newSource, source);
    ASSERT_TRUE(TabTo("option_ch_in2_2"));
    const bool routed = Selected("option_ch_in2_2");
    Press(Qt::Key_Space);
    prompts.answers = {1};
    ASSERT_TRUE(TabTo("btn_lock_output"));
    Press(Qt::Key_Space);
    ASSERT_TRUE(TabTo("edit_main_volume", true));
    TypeHere(QStringLiteral("-6"));
    Press(Qt::Key_Return);
    AllSetters();

    const AmpLiveState held = amp.LiveState();
    const AmpChannel ch = held.settings.channels[2];
    EXPECT_EQ(ch.mute, 1);
    EXPECT_EQ(ch.phase, 1);
    EXPECT_EQ(static_cast<std::int8_t>(ch.trim), -12);
    EXPECT_TRUE(ch.delay == EncodeDelay(2.5f));
    EXPECT_EQ(ch.highPass.type, Controller().Live().channels[2].crossover.hp.type);
    EXPECT_NE(Controller().Live().channels[2].crossover.hp.type, hpType);
    EXPECT_EQ(ch.highPass.slope, hpSlope + 1);
    EXPECT_EQ(ch.highPass.frequency, 85);
    EXPECT_EQ(ch.bands[4].gainInteger, 21);  // +3.5 dB
    EXPECT_EQ(ch.bands[4].gainTenths, 5);
    EXPECT_EQ(Text("edit_ch_delay_2"), "86.50 cm");
    EXPECT_EQ(held.source, InputSource(newSource)->deviceCode);
    EXPECT_EQ((held.settings.mix[newSource][2] & 0x2) != 0, !routed);
    EXPECT_EQ(held.settings.lock, 1);
    EXPECT_EQ(Controller().Live().mainVolume, MainVolumeFromDb(-6.0));
    EXPECT_EQ(Text("edit_main_volume"), "-6.3dB");

    // Ctrl+S saves the tuning to a profile file.
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QFile::exists(profile));
    EXPECT_EQ(prompts.filters.size(), 1);
}

// Alt and a menu's initial open it; the keyboard walks it and Enter takes an item.
// The file items show the keys that reach them directly.
TEST_F(Keyboard, AltOpensTheMenusAndArrowsWalkThem) {
    OpenActive(test::ConnectedDefaults());
    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("menu.wpf"));
    prompts.files = {profile};
    Press(Qt::Key_P, Qt::AltModifier);
    QMenu* menu = nullptr;
    ASSERT_TRUE(test::WaitUntil([&] { return (menu = VisibleMenu()) != nullptr; }, 2000));
    QAction* saveWhole =
        WindowImplBase::FindMenuItem(menu, QStringLiteral("scene_item_save_whole"));
    ASSERT_NE(saveWhole, nullptr);
    EXPECT_EQ(saveWhole->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    // Down until the item is active, then Enter.
    for (int i = 0; i < 20 && menu->activeAction() != saveWhole; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(menu->activeAction(), saveWhole);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(test::WaitUntil([&] { return QFile::exists(profile); }, 5000));
    for (const auto& [key, button] :
         {std::pair{Qt::Key_A, "btn_advance"}, std::pair{Qt::Key_S, "btn_option"}}) {
        SCOPED_TRACE(button);
        Press(key, Qt::AltModifier);
        ASSERT_TRUE(test::WaitUntil([&] { return (menu = VisibleMenu()) != nullptr; }, 2000));
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(test::WaitUntil([&] { return VisibleMenu() == nullptr; }, 2000));
    }
}

// Esc in a field gives back the value it had; leaving it afterwards sends nothing.
TEST_F(Keyboard, EscRestoresTheFieldAndCommitsNothing) {
    DspState s = test::ConnectedDefaults();
    s.channels[0].bands[3] = EqBand{4.0f, 5.8f, 630, 1};
    s.channels[0].bypass = 0;
    s.channels[1].gain = -20.0f;
    OpenActive(s);
    for (const char* field :
         {"eq_gain_3", "edit_ch_volume_1", "edit_ch_delay_1", "hp_freq", "edit_main_volume"}) {
        SCOPED_TRACE(field);
        const QString name = QLatin1String(field);
        auto* edit = Control<QLineEdit>(name);
        edit->setFocus();
        ASSERT_TRUE(test::WaitUntil([&] { return edit->hasFocus(); }, 2000));
        AllSetters();
        Mark();
        const QString before = edit->text();
        TypeHere(QStringLiteral("7"));
        Press(Qt::Key_Escape);
        EXPECT_EQ(edit->text(), before);
        EXPECT_TRUE(window->isVisible());
        Press(Qt::Key_Tab);  // leaving commits nothing
        EXPECT_NE(FocusedName(), name);
        EXPECT_EQ(AllSetters(), Strings{});
    }
    EXPECT_FLOAT_EQ(Controller().Live().channels[0].bands[3].eqGain, 4.0f);
    EXPECT_FLOAT_EQ(Controller().Live().channels[1].gain, -20.0f);
}

// Left and Right move the cursor inside a field; only from its ends do they go on
// to the neighbouring field, which gets what was typed committed on the way.
TEST_F(Keyboard, LeftAndRightMoveTheCursorUntilAnEnd) {
    OpenActive(test::ConnectedDefaults());
    auto* volume = Control<QLineEdit>("edit_ch_volume_3");
    volume->setFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return volume->hasFocus(); }, 2000));
    TypeHere(QStringLiteral("-15"));
    Press(Qt::Key_Left);
    Press(Qt::Key_Left);
    EXPECT_EQ(FocusedName(), "edit_ch_volume_3");
    EXPECT_EQ(volume->cursorPosition(), 1);
    Press(Qt::Key_Right);
    Press(Qt::Key_Right);
    EXPECT_EQ(FocusedName(), "edit_ch_volume_3");
    EXPECT_EQ(volume->cursorPosition(), 3);
    Press(Qt::Key_Right);  // at the end: on to the next field, committing
    EXPECT_EQ(FocusedName(), "edit_ch_volume_4");
    AllSetters();
    EXPECT_EQ(static_cast<std::int8_t>(AmpCh(3).trim), -15);
    Press(Qt::Key_Home);
    Press(Qt::Key_Left);  // at the start: back
    EXPECT_EQ(FocusedName(), "edit_ch_volume_3");
}

}  // namespace
}  // namespace kavelo
