// What people read on the windows in every language: the title (window manager, task
// switcher, screen reader) is a translated text while the name the program knows a
// window by stays its object name, and every control of a tool window says what it does.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QStyle>
#include <QStyleOptionButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ToolWindowFixture.h"
#include "app/PromptWindows.h"
#include "device/LinkClock.h"
#include "ui/LanguageService.h"
#include "ui/LoadingWnd.h"
#include "windows/AutoCalWnd.h"
#include "windows/AutoEqWnd.h"
#include "windows/ForceUpdateWnd.h"
#include "windows/MemWrWnd.h"
#include "windows/MixerWnd.h"
#include "windows/SceneWnd.h"
#include "windows/UpdateFwWnd.h"

namespace kavelo {
namespace {

class WindowTexts : public test::ToolWindowFixture {
protected:
    struct Row {
        const char* name;  // as the openers create it
        const char* titleKey;
        bool tool;  // a tool window (not a prompt)
        std::function<WindowImplBase*()> make;
    };
    RealLinkClock clock;
    QString nameBuffer;

    // Every window of the program, made as its opener makes it (not shown).
    std::vector<Row> Windows() {
        DeviceLink& link = Controller().Link();
        QWidget* owner = window.get();
        return {
            {"msgwnd", "${tips}", false, [=] { return new CMsgWnd(owner); }},
            {"msgcbwnd", "${tips}", false, [=] { return new CMsgCheckBoxWnd(owner); }},
            {"namemsgwnd", "${tips}", false, [=] { return new CNameMsgWnd(owner, &nameBuffer); }},
            {"msgwnd", "${about}", false, [=] { return new CAboutWnd(owner, AboutDeviceInfo{}); }},
            {"loadingwnd", "${loading}", false, [=] { return new CLoadingWnd(owner); }},
            {"memwrwnd", "${mem_title}", true,
             [=, &link] { return new CMemWrWnd(owner, link, SettingKeys{}); }},
            {"MixerWnd", "${input_mixer}", true,
             [=, &link] { return new CMixerWnd(owner, Controller().Live(), link, 0); }},
            {"scenewnd", "${save_as_scene}", true,
             [=] { return new CSceneWnd(owner, Controller(), SceneWindowMode::Save); }},
            {"updatefwwnd", "${ui_update_title}", true,
             [=, &link] { return new CUpdateFwWnd(owner, link); }},
            {"updatefwwnd", "${ui_force_update_title}", true,
             [=, &link] { return new CForceUpdateWnd(owner, link, QString(), QString(), {}); }},
            {"autoeqwnd", "${auto_eq_title}", true,
             [=] { return new CAutoEqWnd(owner, Controller(), SettingKeys{}); }},
            {"updatefwwnd", "${ui_auto_eq}", true,
             [=, &link] { return new CAutoCalWnd(owner, Controller().Live(), link, clock); }},
        };
    }
    // Makes each tool window (shown when `show`) and runs `check` on it in each
    // language.
    void ForEachToolWindowInEachLanguage(
        bool show, const std::function<void(WindowImplBase*, const char*)>& check) {
        for (const Row& row : Windows()) {
            if (!row.tool) continue;
            SCOPED_TRACE(row.titleKey);
            std::unique_ptr<WindowImplBase> window(row.make());
            ASSERT_TRUE(window->Create(QLatin1String(row.name)));
            if (show) window->show();
            for (const char* language : {"en", "cn_zh", "ru"}) {
                LanguageService::Instance().SetLanguage(QLatin1String(language));
                QApplication::processEvents();
                check(window.get(), language);
            }
        }
        LanguageService::Instance().SetLanguage("en");
    }
};

TEST_F(WindowTexts, EveryWindowShowsItsTranslatedTitleAndKeepsItsName) {
    OpenWith(Defaults(0));
    for (const Row& row : Windows()) {
        LanguageService& language = LanguageService::Instance();
        SCOPED_TRACE(row.titleKey);
        language.SetLanguage("en");
        std::unique_ptr<WindowImplBase> shown(row.make());
        ASSERT_TRUE(shown->Create(QLatin1String(row.name)));
        EXPECT_EQ(shown->objectName(), QLatin1String(row.name));
        const QString english = language.GetText(QLatin1String(row.titleKey));
        EXPECT_EQ(shown->windowTitle(), english);
        EXPECT_FALSE(english.startsWith(QLatin1String("${")));  // a key of the tables
        for (const char* other : {"ru", "cn_zh"}) {
            language.SetLanguage(QLatin1String(other));
            EXPECT_EQ(shown->windowTitle(), language.GetText(QLatin1String(row.titleKey))) << other;
            EXPECT_NE(shown->windowTitle(), english) << other;
        }
        EXPECT_EQ(shown->objectName(), QLatin1String(row.name));
    }
    LanguageService::Instance().SetLanguage("en");
}

// A walk over the tool windows' controls: a forgotten tooltip fails here.
TEST_F(WindowTexts, EveryControlOfAToolWindowSaysWhatItDoesInEachLanguage) {
    OpenWith(Defaults(0));
    ForEachToolWindowInEachLanguage(false, [](WindowImplBase* window, const char* language) {
        // The walk reached the layout's controls.
        EXPECT_GT(test::ExpectEveryControlHasATip(window, language), 0) << language;
    });
}

// Shown at its size in each language, no button of a tool window cuts its text.
TEST_F(WindowTexts, EveryToolWindowButtonShowsItsWholeTextInEachLanguage) {
    OpenWith(Defaults(0));
    ForEachToolWindowInEachLanguage(true, [](WindowImplBase* window, const char* language) {
        for (auto* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || button->text().isEmpty()) continue;
            QStyleOptionButton option;
            option.initFrom(button);
            const int room = button->style()
                                 ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
                                 .width() -
                             (button->icon().isNull() ? 0 : button->iconSize().width());
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), room)
                << language << " " << button->objectName().toStdString() << " \""
                << button->text().toStdString() << "\"";
        }
    });
}

// Texts made after the window was laid out (rows, cells) take its scaled size as the
// layout's own controls do.
TEST_F(WindowTexts, EveryTextOfAToolWindowHasTheWindowsScaledSize) {
    OpenWith(Defaults(0));
    ForEachToolWindowInEachLanguage(true, [](WindowImplBase* window, const char* language) {
        int checked = 0;
        for (QWidget* control : window->findChildren<QWidget*>()) {
            const bool hasText = qobject_cast<QLabel*>(control) ||
                                 qobject_cast<QAbstractButton*>(control) ||
                                 qobject_cast<QLineEdit*>(control);
            if (!hasText || !control->isVisible()) continue;
            const QVariant scaled = control->property(kScaledFontPixels);
            ASSERT_TRUE(scaled.isValid())
                << language << " " << control->objectName().toStdString() << " in "
                << window->objectName().toStdString() << " was not scaled";
            EXPECT_EQ(control->font().pixelSize(), scaled.toInt())
                << language << " " << control->objectName().toStdString();
            ++checked;
        }
        EXPECT_GT(checked, 0) << language;
    });
}

}  // namespace
}  // namespace kavelo
