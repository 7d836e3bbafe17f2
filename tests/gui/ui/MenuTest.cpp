// Pop-up menus from the skin's menu layouts: their items, texts, images and placement.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include "control/SpeakerRoles.h"
#include "ui/LanguageService.h"
#include "ui/ProbeWindow.h"
#include "ui/WindowImplBase.h"

namespace kavelo {
namespace {

// Every item of `menu` depth first, sub-menu headings before their items.
QList<QAction*> AllItems(QMenu* menu) {
    // Recurses into each sub-menu right after its heading, so a heading's items follow it directly
    // in the list.
    QList<QAction*> items;
    for (QAction* item : menu->actions()) {
        items << item;
        if (item->menu()) items << AllItems(item->menu());
    }
    return items;
}

QStringList Names(const QList<QAction*>& items) {
    QStringList names;
    for (const QAction* item : items) names << item->objectName();
    return names;
}

// Menus are loaded by the probe window and parented to it, and menu commands reach the test
// through window.messages.
class Menus : public test::WindowLayer {
protected:
    void SetUp() override {
        WindowLayer::SetUp();
        window.move(20, 20);  // room for the pop-ups on the screen
    }

    QMenu* Load(const char* file) {
        // EXPECT rather than ASSERT because this function returns a value; callers ASSERT on the
        // result.
        QMenu* menu = window.LoadMenu(QString::fromLatin1(file), &window);
        EXPECT_NE(menu, nullptr) << file;
        return menu;
    }
    // Clicks an item of an open menu where the user sees it.
    static void ClickItem(QMenu* menu, QAction* item) {
        // Clicks at the centre of the item's on-screen rectangle, so the menu's own mouse handling
        // decides what happens.
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(item).center());
    }
    // The menu commands that reached the window since the last call.
    QStringList TakeCommands() {
        // Menu commands arrive as posted events and are not in messages until they are delivered.
        QCoreApplication::sendPostedEvents(&window);
        QStringList commands;
        // std::exchange empties the list so the next call sees only new commands; messages of
        // other kinds are dropped.
        for (const auto& message : std::exchange(window.messages, {}))
            if (message.id == WM_MENU_COMMAND) commands << message.text;
        return commands;
    }
};

TEST_F(Menus, EveryItemIsTranslatedInEveryLanguage) {
    struct Layout {
        const char* file;
        QStringList items;
    };
    // The output menu's item names are checked against the role tables in the next test, so only
    // its texts are checked here.
    const Layout layouts[] = {
        {"xml/option_menu.xml",
         {"option_item_firmware_upgrade", "option_item_reset_default", "option_item_language_menu",
          "option_item_language_en", "option_item_language_cn", "option_item_language_ru",
          "option_item_about"}},
        {"xml/scene_menu.xml",
         {"scene_item_load_scene", "scene_item_saveas_scene", "scene_item_delete_scene",
          "scene_item_load_file", "scene_item_save_file", "scene_item_load_whole",
          "scene_item_save_whole", "scene_item_measurement_menu", "scene_item_import_filters", "scene_item_export_rew",
          "scene_item_export_apo", "scene_item_load_measurement", "scene_item_measurement_offset",
          "scene_item_clear_measurement", "scene_item_auto_eq_fit"}},
        {"xml/advance_menu.xml",
         {"advance_item_autocal", "advance_item_mixer", "advance_item_noise_threshold",
          "advance_item_poweroff_delay", "advance_item_ktv"}},
        {"xml/output_menu.xml", {}},  // its items are checked against the role tables
    };
    for (const Layout& layout : layouts) {
        // Loaded under English so the texts captured below are the English ones.
        LanguageService::Instance().SetLanguage("en");
        QMenu* menu = Load(layout.file);
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> items = AllItems(menu);
        if (!layout.items.isEmpty()) {
            EXPECT_EQ(Names(items), layout.items) << layout.file;
        }
        QStringList english;
        for (const QAction* item : items) english << item->text();
        for (const char* language : {"en", "cn_zh", "ru"}) {
            // The language changes after the menu is built, so the texts must follow it without
            // reloading.
            LanguageService::Instance().SetLanguage(language);
            for (int i = 0; i < items.size(); ++i) {
                const QString text = items[i]->text();
                const std::string where =
                    std::string(layout.file) + " " + items[i]->objectName().toStdString();
                EXPECT_FALSE(text.trimmed().isEmpty()) << where << " " << language;
                EXPECT_FALSE(text.contains(QLatin1String("${"))) << where << " " << language;
                // For the other languages, a text equal to its English one counts as untranslated.
                if (qstrcmp(language, "en") != 0) {
                    EXPECT_NE(text, english[i]) << where << " untranslated in " << language;
                }
            }
        }
    }
}

TEST_F(Menus, OutputMenuHoldsEveryRoleOnceUnderItsHeadings) {
    QMenu* menu = Load("xml/output_menu.xml");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Names(menu->actions()),
              QStringList({"output_item_empty", "output_menu_front", "output_menu_rear",
                           "output_menu_center", "output_menu_subwoof"}));
    // Headings (indexes into the heading table) above each position group's roles.
    const QList<int> headingsOfGroup[6] = {{0, 1}, {0, 2}, {3, 4}, {3, 5}, {6}, {7}};

    // The heading path of every plain item.
    QHash<QString, QList<QAction*>> pathOf;
    QHash<QString, QAction*> itemOf;
    // std::function lets the lambda call itself; the path is passed by value so each branch
    // extends its own copy.
    std::function<void(QMenu*, QList<QAction*>)> walk = [&](QMenu* m, QList<QAction*> path) {
        for (QAction* item : m->actions()) {
            if (item->menu()) {
                walk(item->menu(), path + QList<QAction*>{item});
                continue;
            }
            // Each role must be offered once, so a name seen twice fails.
            EXPECT_FALSE(itemOf.contains(item->objectName()))
                << item->objectName().toStdString() << " appears twice";
            itemOf.insert(item->objectName(), item);
            pathOf.insert(item->objectName(), path);
        }
    };
    walk(menu, {});
    // Headings are not counted, only plain items.
    EXPECT_EQ(itemOf.size(), 25);  // role 0 and the 24 speaker roles, nothing else

    for (const char* language : {"en", "cn_zh", "ru"}) {
        LanguageService::Instance().SetLanguage(language);
        const SpeakerRoleInfo& empty = SpeakerRole(0);
        ASSERT_TRUE(itemOf.contains(empty.menuItem));
        // Role 0 sits on the top level, under no heading.
        EXPECT_TRUE(pathOf[empty.menuItem].isEmpty());
        EXPECT_EQ(itemOf[empty.menuItem]->text(), GetText(empty.shortText));
        for (int role = 1; role <= 24; ++role) {
            const SpeakerRoleInfo& info = SpeakerRole(role);
            ASSERT_TRUE(itemOf.contains(info.menuItem)) << info.menuItem;
            EXPECT_EQ(itemOf[info.menuItem]->text(), GetText(info.shortText)) << info.menuItem;
            const QList<int>& expected = headingsOfGroup[RolePositionGroup(role)];
            const QList<QAction*>& path = pathOf[info.menuItem];
            // ASSERT because the loop below indexes expected[i] up to path.size().
            ASSERT_EQ(path.size(), expected.size()) << info.menuItem;
            for (int i = 0; i < path.size(); ++i) {
                const MenuHeading& heading = OutputMenuHeading(expected[i]);
                EXPECT_EQ(path[i]->objectName(), heading.menuItem) << info.menuItem;
                EXPECT_EQ(path[i]->text(), GetText(heading.shortText)) << heading.menuItem;
            }
        }
    }
}

TEST_F(Menus, FindsNestedItemsAndPostsOnlyForPlainItems) {
    QMenu* menu = Load("xml/option_menu.xml");
    ASSERT_NE(menu, nullptr);
    // FindMenuItem searches sub-menus as well as the top level.
    QAction* heading = WindowImplBase::FindMenuItem(menu, "option_item_language_menu");
    QAction* russian = WindowImplBase::FindMenuItem(menu, "option_item_language_ru");
    ASSERT_NE(heading, nullptr);
    ASSERT_NE(russian, nullptr);
    ASSERT_NE(heading->menu(), nullptr);
    EXPECT_TRUE(heading->menu()->actions().contains(russian));
    // Only an exact name matches: a prefix of "option_item_language_menu" finds nothing.
    EXPECT_EQ(WindowImplBase::FindMenuItem(menu, "option_item_language"), nullptr);
    EXPECT_EQ(WindowImplBase::FindMenuItem(nullptr, "option_item_about"), nullptr);

    // Parented to the window, which deletes it.
    auto* anchor = new QPushButton(QStringLiteral("menu"), &window);
    anchor->setGeometry(10, 10, 80, 24);
    anchor->show();
    // The final false places the menu by the button's left edge (see the next test).
    window.PopupMenu(menu, anchor, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    ClickItem(menu, heading);  // opens the languages, posts nothing
    // The sub-menu opens on a timer of its own, so the check polls for up to 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(heading->menu()->isVisible(), 5000);
    ClickItem(heading->menu(), russian);
    // Only the plain item's name is posted, and choosing it closes the whole menu.
    EXPECT_EQ(TakeCommands(), QStringList({"option_item_language_ru"}));
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(Menus, PopupSitsBelowTheButtonAtEitherEdge) {
    QMenu* menu = Load("xml/scene_menu.xml");
    ASSERT_NE(menu, nullptr);
    auto* anchor = new QPushButton(QStringLiteral("menu"), &window);
    anchor->setGeometry(300, 40, 80, 24);
    anchor->show();
    // The button's rectangle in screen coordinates, matching the coordinates of the menu's
    // geometry.
    const QRect button(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    for (const bool alignRight : {false, true}) {
        window.PopupMenu(menu, anchor, alignRight);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QRect at = menu->geometry();
        // QRect::bottom() is top + height - 1, so a menu starting just under a 24-pixel button
        // whose top is at y sits at y + 24, which is bottom() + 1.
        EXPECT_EQ(at.top(), button.bottom() + 1) << alignRight;
        const int edge = alignRight ? at.right() : at.left();
        // Right alignment matches the right edges; left alignment matches the left edges.
        EXPECT_EQ(edge, alignRight ? button.right() : button.left()) << alignRight;
        EXPECT_TRUE(TakeCommands().isEmpty());  // showing is not choosing
        menu->hide();
    }
}

TEST_F(Menus, ItemImageIsShownAndRemoved) {
    QMenu* menu = Load("xml/output_menu.xml");
    ASSERT_NE(menu, nullptr);
    QAction* item = WindowImplBase::FindMenuItem(menu, "output_item_empty");
    ASSERT_NE(item, nullptr);
    menu->popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The menu as drawn without any item image, for later comparison.
    const QImage plain = menu->grab().toImage();

    // The name is resolved under the skin's image folder, as the pixmap loaded below shows.
    WindowImplBase::SetMenuItemImage(item, "right.png");
    EXPECT_EQ(WindowImplBase::MenuItemImage(item), "right.png");
    const QImage check = QPixmap(SkinRoot() + "/image/right.png").toImage();
    ASSERT_FALSE(check.isNull());
    // Compared at the file's own size so scaling cannot make equal images differ.
    const QImage shown = item->icon().pixmap(check.size()).toImage();
    EXPECT_EQ(shown, check);
    EXPECT_TRUE(item->isIconVisibleInMenu());
    EXPECT_NE(menu->grab().toImage(), plain);  // the mark is drawn

    // An empty name removes both the icon and the stored name, and the menu draws as before.
    WindowImplBase::SetMenuItemImage(item, "");
    EXPECT_TRUE(item->icon().isNull());
    EXPECT_TRUE(WindowImplBase::MenuItemImage(item).isEmpty());
    EXPECT_EQ(menu->grab().toImage(), plain);

    // A name with no file leaves the item without an icon.
    WindowImplBase::SetMenuItemImage(item, "no_such_image.png");
    EXPECT_TRUE(item->icon().isNull());
}

TEST_F(Menus, DisabledItemIgnoresClicksAndHiddenItemTakesNoRoom) {
    QMenu* menu = Load("xml/advance_menu.xml");
    ASSERT_NE(menu, nullptr);
    // Measured before hiding an item, as the reference height.
    const int fullHeight = menu->sizeHint().height();
    QAction* autocal = WindowImplBase::FindMenuItem(menu, "advance_item_autocal");
    QAction* mixer = WindowImplBase::FindMenuItem(menu, "advance_item_mixer");
    QAction* ktv = WindowImplBase::FindMenuItem(menu, "advance_item_ktv");
    ASSERT_TRUE(autocal && mixer && ktv);
    autocal->setEnabled(false);
    ktv->setVisible(false);
    menu->popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_LT(menu->height(), fullHeight);
    // A hidden item has an empty rectangle in the menu, so it takes no room.
    EXPECT_TRUE(menu->actionGeometry(ktv).isEmpty());
    for (QAction* shown : {autocal, mixer})
        EXPECT_NE(menu->actionAt(menu->actionGeometry(shown).center()), ktv);

    ClickItem(menu, autocal);
    EXPECT_TRUE(TakeCommands().isEmpty());
    // QAction::trigger does nothing on a disabled action, so no command is posted.
    autocal->trigger();  // not even from code
    EXPECT_TRUE(TakeCommands().isEmpty());
    // Clicking the disabled item may or may not close the menu, so it is reopened when needed.
    if (!menu->isVisible()) menu->popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    ClickItem(menu, mixer);
    EXPECT_EQ(TakeCommands(), QStringList({"advance_item_mixer"}));
}

TEST_F(Menus, LanguageSwitchSurvivesADeletedMenu) {
    QMenu* gone = Load("xml/scene_menu.xml");
    QMenu* kept = Load("xml/option_menu.xml");
    ASSERT_TRUE(gone && kept);
    // The language service must not reach into a menu that no longer exists when the language
    // changes.
    delete gone;  // as the owner does before opening the next menu of that kind
    LanguageService::Instance().SetLanguage("ru");
    // Only the surviving menu is checked; its texts switch to Russian.
    EXPECT_EQ(WindowImplBase::FindMenuItem(kept, "option_item_language_menu")->text(),
              QString::fromUtf8("Язык"));
    EXPECT_EQ(WindowImplBase::FindMenuItem(kept, "option_item_about")->text(),
              QString::fromUtf8("О программе"));
}

TEST_F(Menus, MenuTakesTheWindowsScale) {
    // 192 dpi is twice the usual 96.
    window.ApplyDpi(192);
    QMenu* menu = Load("xml/option_menu.xml");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->font().pixelSize(), 26);
    // The sub-menu gets the same pixel size as the top menu, so the scale reaches nested menus
    // too.
    EXPECT_EQ(
        WindowImplBase::FindMenuItem(menu, "option_item_language_menu")->menu()->font().pixelSize(),
        26);
}

}  // namespace
}  // namespace kavelo
