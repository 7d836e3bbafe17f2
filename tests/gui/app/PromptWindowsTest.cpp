/*
 * Drives the application's modal prompts as a user would. Each test registers a callback with
 * WhenModalShown before the blocking Show call. The callback inspects and presses the box once it
 * is up, and the test then checks the number that call returned. The fixture selects English
 * before every test so that keys such as "${tips}" read as "Notice", and it clears the language
 * service afterwards. Click and Shown look up children by object name, so every test depends on
 * the prompts' object names. Later tests cover long text, keyboard confirmation, dragging, stacked
 * prompts, quitting from inside a prompt, and a PromptOpener that stands in for the windows.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "GuiTestSupport.h"
#include "app/MainWnd.h"
#include "ui/LanguageService.h"
#include "ui/Prompts.h"

namespace kavelo {
namespace {

using test::WhenModalShown;

class Prompts : public ::testing::Test {
protected:
    void SetUp() override {
        // Languages are registered before one is chosen, and English is chosen so that the
        // expected texts such as "Notice", "OK" and "Default" match.
        RegisterLanguages();
        LanguageService::Instance().SetLanguage("en");
    }
    // Clearing the language after each test keeps a chosen language from carrying over into the
    // next test.
    void TearDown() override { LanguageService::Instance().Clear(); }

    // A failed ASSERT here only returns from this helper, because gtest fatal assertions end the
    // current function; the calling callback or test goes on running.
    static void Click(QWidget* window, const char* name) {
        ASSERT_NE(window, nullptr);
        auto* button = window->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A child that is missing counts as not shown, so a box without a third button passes the same
    // check as one that hides it.
    static bool Shown(QWidget* window, const char* name) {
        auto* w = window->findChild<QWidget*>(name);
        return w && !w->isHidden();
    }
};

// One row of the button table: count is how many labels ShowMessage uses, press is the object name
// of the button to click, and expected is the result ShowMessage must return.
struct ButtonCase {
    const char* name;
    int count;
    const char* press;
    int expected;
    bool cancelShown;
    bool thirdShown;
};
// gtest prints a parameter through PrintTo in failure messages, so a failing instance is reported
// by its case name alone.
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class MessageButtons : public Prompts, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(MessageButtons, ShowsButtonsAndReturnsResult) {
    const ButtonCase& c = GetParam();
    // Only the first label is checked, as the confirm button's "Default"; the other two only fill
    // the three slots the call takes.
    const QString labels[3] = {"${default}", "${cancel}", "${emptied}"};
    // Set inside the callback, so the test fails if the box never appeared and none of the checks
    // above ran.
    bool checked = false;
    WhenModalShown([&](QWidget* box) {
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), "msgwnd");
        EXPECT_EQ(box->windowTitle(), "Notice");  // the prompt's own title
        EXPECT_EQ(Shown(box, "cancel_btn"), c.cancelShown);
        EXPECT_EQ(Shown(box, "third_btn"), c.thirdShown);
        EXPECT_EQ(box->findChild<QLabel*>("MessageText")->text(), "Notice");
        EXPECT_EQ(box->findChild<QAbstractButton*>("confirm_btn")->text(), "Default");
        checked = true;
        Click(box, c.press);
    });
    // Worked case three_buttons_third: count 3 shows cancel and third, a click on third_btn makes
    // ShowMessage return 2, while confirm_btn gives 1 and cancel or close give 0.
    EXPECT_EQ(ShowMessage(nullptr, "${tips}", "${tips}", labels, c.count), c.expected);
    EXPECT_TRUE(checked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageButtons,
    ::testing::Values(ButtonCase{"one_button_confirm", 1, "confirm_btn", 1, false, false},
                      ButtonCase{"one_button_closed", 1, "closebtn", 0, false, false},
                      ButtonCase{"two_buttons_cancel", 2, "cancel_btn", 0, true, false},
                      ButtonCase{"three_buttons_third", 3, "third_btn", 2, true, true},
                      ButtonCase{"three_buttons_confirm", 3, "confirm_btn", 1, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty title still shows "Notice" in MessageTitle, and the call without labels shows OK and
// cancel but no third button; cancel returns 0.
TEST_F(Prompts, PlainMessageAsksYesOrNoAndKeepsLayoutTitleForEmptyText) {
    WhenModalShown([&](QWidget* box) {
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->findChild<QLabel*>("MessageTitle")->text(), "Notice");
        EXPECT_TRUE(Shown(box, "confirm_btn"));
        EXPECT_TRUE(Shown(box, "cancel_btn"));
        EXPECT_FALSE(Shown(box, "third_btn"));
        EXPECT_EQ(box->findChild<QAbstractButton*>("confirm_btn")->text(), "OK");
        Click(box, "cancel_btn");
    });
    EXPECT_EQ(ShowMessage(nullptr, "", "${device_plugout}"), 0);
}

TEST_F(Prompts, ALongTextScrollsInsideABoxThatFitsTheScreenAndAShortOneDoesNot) {
    QString longText;
    // 300 numbered lines; trimmed() below drops the last newline, so the text compares equal to
    // what the label holds.
    for (int i = 1; i <= 300; ++i) longText += QStringLiteral("Line %1: skipped\n").arg(i);
    struct Case {
        QString text;
        bool scrolls;
    };
    // The long case must show the vertical scroll bar and the short one must not; in both the box
    // stays shorter than the screen's available height, and confirm stays visible.
    for (const Case& c : {Case{longText.trimmed(), true}, Case{"Preset saved.", false}}) {
        WhenModalShown([&](QWidget* box) {
            ASSERT_NE(box, nullptr);
            auto* text = box->findChild<QLabel*>("MessageText");
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), c.text);  // every line is there to scroll to
            auto* area = box->findChild<QScrollArea*>("MessageScroll");
            ASSERT_NE(area, nullptr);
            EXPECT_EQ(area->verticalScrollBar()->isVisible(), c.scrolls);
            EXPECT_LT(box->height(), box->screen()->availableGeometry().height());
            EXPECT_TRUE(box->findChild<QAbstractButton*>("confirm_btn")->isVisible());
            Click(box, "confirm_btn");
        });
        EXPECT_EQ(ShowMessage(nullptr, "${tips}", c.text), 1);
    }
}

// Return on the box itself confirms (1), while Return on a focused cancel button presses that
// button instead (0).
TEST_F(Prompts, EnterConfirmsOrPressesTheFocusedButton) {
    WhenModalShown([&](QWidget* box) {
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(ShowMessage(nullptr, "${tips}", "${device_plugout}"), 1);
    WhenModalShown([&](QWidget* box) {
        ASSERT_NE(box, nullptr);
        auto* cancel = box->findChild<QPushButton*>("cancel_btn");
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Return);
    });
    EXPECT_EQ(ShowMessage(nullptr, "${tips}", "${device_plugout}"), 0);
}

// Press at (5, 5), a move to (35, 25) with the left button held, then release: the box must move
// by the drag's delta of (30, 20).
TEST_F(Prompts, FramelessBoxMovesByItsTitleBar) {
    WhenModalShown([&](QWidget* box) {
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->windowFlags().testFlag(Qt::FramelessWindowHint));
        auto* bar = box->findChild<QWidget*>("title_bar");
        const QPoint before = box->pos();
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // The move event is built by hand so that it carries Qt::LeftButton in its buttons, which
        // marks the move as a drag of the bar.
        QMouseEvent move(QEvent::MouseMove, QPointF(35, 25), bar->mapToGlobal(QPointF(35, 25)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(35, 25));
        EXPECT_EQ(box->pos(), before + QPoint(30, 20));
        Click(box, "cancel_btn");
    });
    EXPECT_EQ(ShowMessage(nullptr, "${tips}", "${device_plugout}"), 0);
}

// The result is the chosen box's index plus one: check_box_1 gives 2, check_box_0 gives 1, and
// cancel gives 0; confirm without a choice leaves the box open.
TEST_F(Prompts, CheckBoxConfirmWithoutChoiceStaysOpen) {
    const QString options[2] = {"${copy_left_to_right}", "${copy_right_to_left}"};
    WhenModalShown([&](QWidget* box) {
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), "msgcbwnd");
        EXPECT_EQ(box->windowTitle(), "Notice");
        Click(box, "confirm_btn");
        EXPECT_TRUE(box->isVisible());  // nothing chosen yet
        Click(box, "check_box_1");
        Click(box, "confirm_btn");
    });
    EXPECT_EQ(ShowCheckBoxMessage(nullptr, "${tips}", "${link_tips}", options), 2);

    WhenModalShown([&](QWidget* box) {
        Click(box, "check_box_0");
        Click(box, "confirm_btn");
    });
    EXPECT_EQ(ShowCheckBoxMessage(nullptr, "${tips}", "${link_tips}", options), 1);

    WhenModalShown([&](QWidget* box) { Click(box, "cancel_btn"); });
    EXPECT_EQ(ShowCheckBoxMessage(nullptr, "${tips}", "${link_tips}", options), 0);
}

// Cancel returns 0 and leaves the caller's buffer as it was, although the edit's text was changed
// to "Other".
TEST_F(Prompts, NameEntryCancelLeavesBuffer) {
    QString buffer = "Stage";
    WhenModalShown([&](QWidget* box) {
        ASSERT_NE(box, nullptr);
        auto* edit = box->findChild<QLineEdit*>("name_edt");
        EXPECT_EQ(edit->text(), "Stage");
        edit->setText("Other");
        Click(box, "cancel_btn");
    });
    EXPECT_EQ(ShowNameEntry(nullptr, "${save_as_scene}", "", buffer), 0);
    EXPECT_EQ(buffer, "Stage");
}

// "Competition" has 11 characters; the edit keeps only the first seven, "Competi", and Return
// accepts the name with result 1.
TEST_F(Prompts, NameEntryReturnAcceptsAtMostSevenCharacters) {
    QString buffer;
    WhenModalShown([&](QWidget* box) {
        ASSERT_NE(box, nullptr);
        auto* edit = box->findChild<QLineEdit*>("name_edt");
        edit->setFocus();
        QTest::keyClicks(edit, "Competition");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(ShowNameEntry(nullptr, "${save_as_scene}", "", buffer), 1);
    EXPECT_EQ(buffer, "Competi");
}

// The preset name entry counts the bytes the amplifier keeps while the name is typed,
// and a refused name keeps it open with the name selected for correcting.
TEST_F(Prompts, NameEntryCountsBytesAndKeepsARefusedNameForCorrecting) {
    QString buffer;
    // The rule allows 16 bytes, and check returns a non-empty message only for a name whose UTF-8
    // form is longer than that.
    NameRule rule;
    rule.maxBytes = 16;
    rule.check = [](const QString& name) {
        return name.toUtf8().size() > 16 ? QStringLiteral("too long") : QString();
    };
    QStringList hints;
    bool stayedOpen = false;
    bool selected = false;
    WhenModalShown([&](QWidget* box) {
        ASSERT_NE(box, nullptr);
        auto* edit = box->findChild<QLineEdit*>("name_edt");
        auto* hint = box->findChild<QLabel*>("name_hint");
        ASSERT_NE(hint, nullptr);
        edit->setFocus();
        hints << hint->text();
        // As an input method commits them (key events carry Latin-1 only).
        edit->insert(QStringLiteral("低音炮"));
        // The three characters take 9 UTF-8 bytes, as the expected "9 of 16 bytes" shows; the
        // second insert brings the count to 18, over the limit.
        hints << hint->text();
        edit->insert(QStringLiteral("低音炮"));
        hints << hint->text();
        QTest::keyClick(edit, Qt::Key_Return);
        // Read right after Return: the refused 18-byte name keeps the box open, the hint shows
        // "too long" and the whole name is selected.
        stayedOpen = box->isVisible();
        selected = edit->selectedText() == QStringLiteral("低音炮低音炮");
        hints << hint->text();
        QTest::keyClick(edit, Qt::Key_Backspace);  // the selection goes
        QTest::keyClicks(edit, QStringLiteral("Bass"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(ShowNameEntry(nullptr, "${save_as_scene}", "", buffer, rule), 1);
    EXPECT_EQ(hints, (QStringList{"0 of 16 bytes", "9 of 16 bytes", "18 of 16 bytes", "too long"}));
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(selected);
    EXPECT_EQ(buffer, "Bass");
}

// Without a device the fw_version label holds only the model name and company_title is hidden;
// with device info it adds the firmware version. closebtn returns 0 and confirm returns 1.
TEST_F(Prompts, AboutWithAndWithoutDevice) {
    QString noDevice, withDevice;
    WhenModalShown([&](QWidget* box) {
        ASSERT_NE(box, nullptr);
        noDevice = box->findChild<QLabel*>("fw_version")->text();
        EXPECT_TRUE(box->findChild<QWidget*>("company_title")->isHidden());
        EXPECT_EQ(box->findChild<QLabel*>("soft_version")->text(), "Software v6.7.55");
        EXPECT_EQ(box->findChild<QLabel*>("inner_fw_version")->text(), "Supported firmware v1.18");
        Click(box, "closebtn");
    });
    EXPECT_EQ(ShowAboutWindow(nullptr, AboutDeviceInfo{}), 0);
    EXPECT_EQ(noDevice, "TRQ5.40AMP");

    WhenModalShown([&](QWidget* box) {
        withDevice = box->findChild<QLabel*>("fw_version")->text();
        Click(box, "confirm_btn");
    });
    EXPECT_EQ(ShowAboutWindow(nullptr, AboutDeviceInfo{87, 1, 20}), 1);
    EXPECT_EQ(withDevice, "TRQ5.40AMP Firmware v1.20");
}

TEST_F(Prompts, LoadingClosedByOwner) {
    WhenModalShown([&](QWidget* box) {
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), "loadingwnd");
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8("Please wait…"));
        // The loading box has no button to press, so the callback closes it through
        // WindowImplBase::Close, and ShowLoading returns the code passed, 1.
        static_cast<WindowImplBase*>(box)->Close(1);
    });
    EXPECT_EQ(ShowLoading(nullptr), 1);
}

TEST_F(Prompts, SecondPopupStacksOnTheFirst) {
    int inner = -1;
    QWidget* lower = nullptr;
    WhenModalShown([&](QWidget* first) {
        ASSERT_NE(first, nullptr);
        lower = first;
        // The second callback is registered from inside the first box, with that box passed as the
        // second argument, and it checks that the inner prompt is parented to the first.
        WhenModalShown(
            [&](QWidget* second) {
                ASSERT_NE(second, nullptr);
                EXPECT_EQ(second->parentWidget(), lower);
                Click(second, "confirm_btn");
            },
            first);
        inner = ShowMessage(first, "${tips}", "${device_reboot}");
        // Back in the lower box: it is still open and modal.
        EXPECT_EQ(QApplication::activeModalWidget(), first);
        Click(first, "cancel_btn");
    });
    EXPECT_EQ(ShowMessage(nullptr, "${tips}", "${device_plugout}"), 0);
    EXPECT_EQ(inner, 1);
}

TEST_F(Prompts, QuitEndsNestedLoops) {
    int result = -1;
    // The prompt is opened from a zero-delay timer so that it runs inside QApplication::exec, and
    // exit(0) from the callback must end both the prompt's loop and exec.
    QTimer::singleShot(0, [&] {
        WhenModalShown([](QWidget* box) {
            ASSERT_NE(box, nullptr);
            QCoreApplication::exit(0);
        });
        result = ShowMessage(nullptr, "${tips}", "${device_plugout}");
    });
    EXPECT_EQ(QApplication::exec(), 0);  // the outer loop ends too
    EXPECT_EQ(result, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A PromptOpener that opens no window: Message records the title and text it was given and always
// returns 2.
class ScriptedPrompts : public PromptOpener {
public:
    int Message(QWidget*, const QString& title, const QString& text, const QString[3],
                int) override {
        seen << title << text;
        return 2;
    }
    QStringList seen;
};

TEST_F(Prompts, SeamReplacesWindows) {
    ScriptedPrompts scripted;
    // SetPromptOpener returns the opener it replaces; it is put back before the checks, so the
    // real windows return for the tests that follow, and the keys reach the opener untranslated.
    PromptOpener* previous = SetPromptOpener(&scripted);
    EXPECT_EQ(ShowMessage(nullptr, "${tips}", "${mutex_tips}"), 2);
    SetPromptOpener(previous);
    EXPECT_EQ(scripted.seen, QStringList({"${tips}", "${mutex_tips}"}));
}

}  // namespace
}  // namespace kavelo
