// The scene window as a user meets it: opened from the scene menu of the
// connected main window, rows chosen with the mouse or the keyboard, and the
// amplifier's stored scenes loaded, saved and deleted through it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <cstring>

#include "ModelStates.h"
#include "QualityRows.h"
#include "ToolWindowFixture.h"
#include "TracePort.h"
#include "control/ReadBack.h"
#include "control/SceneNames.h"
#include "control/SpeakerRoles.h"
#include "device/DeviceMessage.h"
#include "ui/LanguageService.h"
#include "ui/WindowMessage.h"
#include "windows/SceneWnd.h"

namespace kavelo {
namespace {

constexpr std::uint8_t kFlashClass = 0x02;
constexpr std::uint8_t kSaveScene = 0x08, kReadScene = 0x09, kDeleteScene = 0x0A, kSceneName = 0x0B;

AmpStoredScene StoredScene(const char* name, int roleOfOutput1) {
    AmpStoredScene scene;
    scene.valid = true;
    std::memcpy(scene.name.data(), name, std::strlen(name));
    scene.settings.channels[1].type = static_cast<std::uint8_t>(roleOfOutput1);
    return scene;
}

class Scenes : public test::ToolWindowFixture {
protected:
    // A silent amplifier costs a second per unanswered command, not ten.
    cli::TracePort shortWaits{amp, nullptr, 1000};
    // Off for tests that hold a reply while they look at the windows.
    bool useShortWaits = true;

    void SetUp() override {
        ToolWindowFixture::SetUp();
        if (useShortWaits) port = &shortWaits;
        amp.SetStoredScene(3, StoredScene("Club", 9));
        amp.SetStoredScene(4, StoredScene("Bass", 2));
        OpenWith(test::ConnectedDefaults());
        LanguageService::Instance().SetLanguage(QStringLiteral("en"));
    }

    // Opens the scene window from the scene menu and runs `body` on it.
    void WithScenes(const char* menuItem, const std::function<void(CSceneWnd*)>& body) {
        WithModal<CSceneWnd>([&] { ClickMenuItem("btn_scene", menuItem); },
                             [&](CSceneWnd* scenes) {
                                 // The window asked which scene runs; let the answer arrive first.
                                 ASSERT_TRUE(test::WaitUntil([&] { return SceneSettled(scenes); }));
                                 Mark();
                                 body(scenes);
                             });
    }
    bool SceneSettled(CSceneWnd* scenes) {
        if (!Controller().WaitForWorkers(0)) return false;
        QCoreApplication::sendPostedEvents();
        return !scenes->LoadingWindowOpen();
    }
    void WaitSettled(CSceneWnd* scenes) {
        ASSERT_TRUE(test::WaitUntil([&] { return SceneSettled(scenes); }));
        QApplication::processEvents();  // boxes queued by the workers
    }
    static QListWidget* List(CSceneWnd* scenes) {
        return scenes->findChild<QListWidget*>(QStringLiteral("listview"));
    }
    static QString RowText(CSceneWnd* scenes, int row) {
        auto* item = scenes->findChild<QWidget*>(QStringLiteral("listitem_%1").arg(row));
        return item ? item->findChild<QLabel*>(QStringLiteral("value"))->text() : QString("?");
    }
    static void ClickRow(CSceneWnd* scenes, int row) {
        QListWidget* list = List(scenes);
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    static void Confirm(CSceneWnd* scenes) { ClickIn(scenes, "confirm_btn"); }
    // FLASH-class commands written since the mark: subcommand and payload in hex.
    std::vector<std::string> FlashCommands() {
        std::vector<std::string> out;
        const auto reports = amp.WrittenReports();
        for (std::size_t i = mark; i < reports.size(); ++i) {
            const auto& r = reports[i];
            if (r[4] != kFlashClass) continue;
            out.push_back(ToHex(&r[5], 1) + " | " + ToHex(r.data() + 7, r[3] - 3));
        }
        return out;
    }
    std::string FirstWritten() {
        const auto reports = amp.WrittenReports();
        return reports.size() > mark ? Describe(reports[mark]) : std::string();
    }
};

TEST_F(Scenes, EachMenuItemOpensItsMode) {
    struct Row {
        const char* item;
        const char* title;
        const char* confirm;
    };
    for (const Row& r : {Row{"scene_item_load_scene", "${load_scene}", "${load}"},
                         Row{"scene_item_saveas_scene", "${save_as_scene}", "${save}"},
                         Row{"scene_item_delete_scene", "${delete_scene}", "${delete}"}}) {
        WithScenes(r.item, [&](CSceneWnd* scenes) {
            EXPECT_EQ(scenes->objectName(), "scenewnd");
            EXPECT_EQ(scenes->windowTitle(), LanguageService::Instance().GetText(r.title));
            EXPECT_EQ(WindowImplBase::ControlTextKey(scenes->FindControl("MessageTitle")), r.title);
            EXPECT_EQ(WindowImplBase::ControlTextKey(scenes->FindControl("confirm_btn")),
                      r.confirm);
            EXPECT_EQ(WindowImplBase::ControlTextKey(scenes->FindControl("cancel_btn")), "${exit}");
            // The names read at connection, one row per scene.
            EXPECT_EQ(RowText(scenes, 2), "Club");
            EXPECT_EQ(RowText(scenes, 3), "Bass");
            EXPECT_EQ(RowText(scenes, 0), "");
            // No scene loaded since the amplifier started: nothing highlighted.
            EXPECT_EQ(scenes->HighlightedRow(), -1);
        });
    }
}

TEST_F(Scenes, ConfirmWithNoRowSelectedAsksForOne) {
    for (const char* item :
         {"scene_item_load_scene", "scene_item_saveas_scene", "scene_item_delete_scene"}) {
        prompts.texts.clear();
        WithScenes(item, [&](CSceneWnd* scenes) {
            Confirm(scenes);
            WaitSettled(scenes);
            EXPECT_EQ(prompts.texts, QStringList{"${choose_preset_first}"}) << item;
            EXPECT_EQ(amp.WrittenReports().size(), mark) << item;
            EXPECT_TRUE(scenes->isVisible());
        });
    }
}

TEST_F(Scenes, LoadingSceneThreeCopiesItAndReadsTheAmplifierBack) {
    Type("edit_ch_volume_2", "-9");
    ASSERT_EQ(Controller().UndoSteps(), 1u);
    WithScenes("scene_item_load_scene", [&](CSceneWnd* scenes) {
        prompts.answers = {0};
        ClickRow(scenes, 2);
        Confirm(scenes);  // declined: nothing sent, nothing highlighted
        EXPECT_EQ(prompts.texts.back(), "Load preset 3 \"Club\"?");
        WaitSettled(scenes);
        EXPECT_EQ(amp.WrittenReports().size(), mark);
        EXPECT_EQ(scenes->HighlightedRow(), -1);

        Confirm(scenes);
        WaitSettled(scenes);
        EXPECT_EQ(FirstWritten(), "02 09 BB | 03 00");
        // Then the whole read-back, which brings the scene's role onto the screen.
        EXPECT_GE(amp.WrittenReports().size(), mark + 1 + ReadBackExchangeCount());
        EXPECT_EQ(amp.CurrentSceneId(), 3);
        EXPECT_EQ(Key("ch_output_btn_1"), SpeakerRole(9).longText);
        EXPECT_EQ(Controller().CurrentScene(), 3);
        EXPECT_EQ(scenes->HighlightedRow(), 2);
        EXPECT_TRUE(Controller().Link().IsCmdQueueEnabled());
        // The settings came from the amplifier: nothing before them can be undone.
        EXPECT_EQ(Controller().UndoSteps(), 0u);
    });
}

TEST_F(Scenes, EmptySceneIsNotLoaded) {
    WithScenes("scene_item_load_scene", [&](CSceneWnd* scenes) {
        ClickRow(scenes, 6);
        Confirm(scenes);
        EXPECT_EQ(prompts.texts, QStringList{"Preset 7 is empty."});
        WaitSettled(scenes);
        EXPECT_EQ(amp.WrittenReports().size(), mark);
    });
}

TEST_F(Scenes, EnterOnARowChoosesIt) {
    WithScenes("scene_item_load_scene", [&](CSceneWnd* scenes) {
        QListWidget* list = List(scenes);
        list->setFocus();
        prompts.answers = {0};
        // The list starts on the first row (not selected); three steps down is scene 4.
        for (int i = 0; i < 3; ++i) QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(prompts.texts.back(), "Load preset 4 \"Bass\"?");
        // Declined: nothing was loaded, so no row becomes the current one.
        EXPECT_EQ(scenes->HighlightedRow(), -1);
        EXPECT_EQ(Controller().CurrentScene(), 0);
        EXPECT_EQ(amp.WrittenReports().size(), mark);
    });
}

TEST_F(Scenes, SavingIntoAnEmptySlotAsksOnlyForTheName) {
    WithScenes("scene_item_saveas_scene", [&](CSceneWnd* scenes) {
        prompts.names = {QStringLiteral("Stage")};
        ClickRow(scenes, 4);
        Confirm(scenes);
        WaitSettled(scenes);
        EXPECT_EQ(prompts.texts.first(), "${scene_name}");  // no overwrite question
        EXPECT_EQ(prompts.prefilled.first(), "");
        EXPECT_EQ(FlashCommands(),
                  (std::vector<std::string>{
                      "0B | 05 10 53 74 61 67 65 00 00 00 00 00 00 00 00 00 00 00", "08 | 05 00"}));
        EXPECT_EQ(prompts.texts.back(), "${save_scene_ok}");
        EXPECT_EQ(RowText(scenes, 4), "Stage");
        const AmpStoredScene stored = amp.StoredSceneState(5);
        EXPECT_TRUE(stored.valid);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.name.data()), 5), "Stage");
        EXPECT_EQ(Controller().CurrentScene(), 5);
    });
}

// Q typed into the band editors is stored with a preset and comes back with
// it exactly, on the screen, in the model and in the amplifier.
TEST_F(Scenes, QualityRoundTripsThroughAPreset) {
    using test::kQualityRows;
    Activate();           // leaving a band edit commits it
    Click("btn_arg_eq");  // PEQ mode: Q is editable (the question answered yes)
    for (int b = 0; b < test::kQualityRowCount; ++b)
        Type(QStringLiteral("eq_q_%1").arg(b), QLatin1String(kQualityRows[b].typed));
    const int last = test::kQualityRowCount - 1;
    ASSERT_TRUE(test::WaitUntil([&] {
        return test::HeldHundredths(amp.LiveState().settings.channels[0].bands[last]) ==
               kQualityRows[last].hundredths;
    }));
    WithScenes("scene_item_saveas_scene", [&](CSceneWnd* scenes) {
        prompts.names = {QStringLiteral("Q")};
        ClickRow(scenes, 4);
        Confirm(scenes);
        WaitSettled(scenes);
    });
    const AmpStoredScene stored = amp.StoredSceneState(5);
    ASSERT_TRUE(stored.valid);
    AmpLiveState factory = amp.LiveState();  // the live settings change meanwhile
    for (AmpEqBand& band : factory.settings.channels[0].bands)
        band.qInteger = 1, band.qFraction = 0;
    amp.SetLiveState(factory);

    WithScenes("scene_item_load_scene", [&](CSceneWnd* scenes) {
        ClickRow(scenes, 4);
        Confirm(scenes);
        WaitSettled(scenes);
    });
    for (int b = 0; b < test::kQualityRowCount; ++b) {
        const test::QualityRow& row = kQualityRows[b];
        EXPECT_EQ(test::HeldHundredths(stored.settings.channels[0].bands[b]), row.hundredths)
            << row.typed;
        EXPECT_EQ(test::HeldHundredths(amp.LiveState().settings.channels[0].bands[b]),
                  row.hundredths)
            << row.typed;
        EXPECT_EQ(Controller().Live().channels[0].bands[b].eqFactor, test::KeptQuality(row))
            << row.typed;
        EXPECT_EQ(Text(QStringLiteral("eq_q_%1").arg(b)), row.shown) << row.typed;
    }
}

TEST_F(Scenes, OverwritingAskedFirstAndTheOldNameIsOffered) {
    WithScenes("scene_item_saveas_scene", [&](CSceneWnd* scenes) {
        ClickRow(scenes, 2);
        prompts.answers = {0};
        Confirm(scenes);  // overwrite declined
        EXPECT_EQ(prompts.texts, QStringList{"Preset 3 already exists. Overwrite it?"});
        EXPECT_TRUE(prompts.prefilled.isEmpty());

        prompts.answers = {1};
        Confirm(scenes);  // accepted, then the name entry is cancelled
        EXPECT_EQ(prompts.prefilled.back(), "Club");
        WaitSettled(scenes);
        EXPECT_TRUE(FlashCommands().empty());
        EXPECT_EQ(RowText(scenes, 2), "Club");

        prompts.answers = {1};
        prompts.names = {QStringLiteral("Club2")};
        Confirm(scenes);
        WaitSettled(scenes);
        EXPECT_EQ(FlashCommands().back(), "08 | 03 00");
        EXPECT_EQ(RowText(scenes, 2), "Club2");
    });
}

TEST_F(Scenes, DuplicateNameIsRefusedAndNothingChanges) {
    WithScenes("scene_item_saveas_scene", [&](CSceneWnd* scenes) {
        prompts.names = {QStringLiteral("Bass")};
        ClickRow(scenes, 6);
        Confirm(scenes);
        WaitSettled(scenes);
        // Refused in the name entry, which comes back with the name to correct.
        EXPECT_EQ(prompts.texts,
                  (QStringList{"${scene_name}",
                               "The name \"Bass\" is already used by preset 4 (\"Bass\").",
                               "${scene_name}"}));
        EXPECT_EQ(prompts.prefilled.back(), "Bass");
        EXPECT_TRUE(FlashCommands().empty());
        EXPECT_EQ(RowText(scenes, 6), "");
        EXPECT_FALSE(amp.StoredSceneState(7).valid);
        // The refused slot keeps what the amplifier holds: an existing scene's
        // name does not vanish from the list.
        prompts.answers = {1};
        prompts.names = {QStringLiteral("Bass")};
        ClickRow(scenes, 2);
        Confirm(scenes);
        WaitSettled(scenes);
        EXPECT_EQ(RowText(scenes, 2), "Club");
        EXPECT_EQ(SceneNameUnits(Controller().Model().names[2]), u"Club");
    });
}

// The name entry's rules, each a refusal that keeps the entry open until a name
// fits: what the user is told and that the amplifier stays untouched.
TEST_F(Scenes, NameEntryRefusesNamesThatDoNotFit) {
    struct Case {
        QString typed;
        const char* refusal;
    };
    const Case cases[] = {
        {QString(), "Type a name for the preset (spaces alone are not a name)."},
        // Six Chinese characters take 18 bytes: more than the amplifier keeps.
        {QStringLiteral("低音炮低音炮"), "The name takes 18 bytes; the amplifier keeps 16."},
        {QStringLiteral("Competition"), "A preset name has at most 7 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        WithScenes("scene_item_saveas_scene", [&](CSceneWnd* scenes) {
            prompts.texts.clear();
            prompts.names = {c.typed};  // then the entry is cancelled
            ClickRow(scenes, 7);
            Confirm(scenes);
            WaitSettled(scenes);
            EXPECT_EQ(prompts.texts, (QStringList{"${scene_name}", c.refusal, "${scene_name}"}));
            EXPECT_EQ(prompts.prefilled.back(), c.typed);
            EXPECT_TRUE(FlashCommands().empty());
            EXPECT_EQ(RowText(scenes, 7), "");
        });
    }
    EXPECT_FALSE(amp.StoredSceneState(8).valid);
    // Five Chinese characters fit the 16 bytes whole and are stored as they were typed.
    WithScenes("scene_item_saveas_scene", [&](CSceneWnd* scenes) {
        prompts.names = {QStringLiteral("低音炮低音")};
        ClickRow(scenes, 7);
        Confirm(scenes);
        WaitSettled(scenes);
        EXPECT_EQ(RowText(scenes, 7), QStringLiteral("低音炮低音"));
    });
    const QByteArray stored(reinterpret_cast<const char*>(amp.StoredSceneState(8).name.data()), 15);
    EXPECT_EQ(QString::fromUtf8(stored), QStringLiteral("低音炮低音"));
}

// Which rows a load, save or delete can start from, and what the user hears.
TEST_F(Scenes, PresetWindowRules) {
    amp.SetStoredScene(6, StoredScene("", 3));  // stored, without a name
    Controller().ConnectDevice(true);           // disconnect, then read the new set
    Controller().ConnectDevice(true);
    ASSERT_TRUE(test::WaitUntil([&] { return Controller().IsConnected() && Settled(); }));
    struct Case {
        const char* item;
        int row;
        const char* firstText;  // what the user is told or asked first
        bool sends;
    };
    const Case cases[] = {
        {"scene_item_load_scene", 6, "Preset 7 is empty.", false},
        {"scene_item_load_scene", 5, "Load preset 6?", true},
        // A stored scene without a name is still a stored scene.
        {"scene_item_saveas_scene", 5, "Preset 6 already exists. Overwrite it?", false},
        {"scene_item_saveas_scene", 6, "${scene_name}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " row " + std::to_string(c.row));
        WithScenes(c.item, [&](CSceneWnd* scenes) {
            prompts.texts.clear();
            prompts.answers = {c.sends ? 1 : 0};
            ClickRow(scenes, c.row);
            Confirm(scenes);
            WaitSettled(scenes);
            ASSERT_FALSE(prompts.texts.isEmpty());
            EXPECT_EQ(prompts.texts.first(), c.firstText);
            EXPECT_EQ(FlashCommands().empty(), !c.sends);
        });
    }
    EXPECT_TRUE(amp.StoredSceneState(6).valid);
}

// A row chosen by itself whose load is declined leaves the current preset as it was;
// only a load that happened moves it.
TEST_F(Scenes, CurrentMarkerMovesOnlyWithALoadThatHappened) {
    amp.SetStoredScene(2, StoredScene("Road", 3));
    WithScenes("scene_item_load_scene", [&](CSceneWnd* scenes) {
        QListWidget* list = List(scenes);
        // Chosen by the row itself (Enter on it, as a double-click does).
        auto activate = [&](int row) {
            ClickRow(scenes, row);
            QTest::keyClick(list, Qt::Key_Return);
        };
        prompts.answers = {0};
        activate(3);
        WaitSettled(scenes);
        ASSERT_FALSE(prompts.texts.isEmpty());
        EXPECT_EQ(prompts.texts.back(), "Load preset 4 \"Bass\"?");
        EXPECT_EQ(scenes->HighlightedRow(), -1);
        // Refused by the amplifier (its slot was erased meanwhile): not current either.
        amp.SetStoredScene(2, AmpStoredScene{});
        Controller().Model().validScenes |= 1 << 1;
        prompts.answers = {1};
        ClickRow(scenes, 1);
        Confirm(scenes);
        WaitSettled(scenes);
        EXPECT_EQ(prompts.texts.back(),
                  "The amplifier refused to load preset 2; the settings are as they were.");
        EXPECT_EQ(scenes->HighlightedRow(), -1);
        EXPECT_EQ(Controller().CurrentScene(), 0);
        prompts.answers = {1};
        activate(3);
        WaitSettled(scenes);
        EXPECT_EQ(scenes->HighlightedRow(), 3);
        EXPECT_EQ(amp.CurrentSceneId(), 4);
    });
}

// The amplifier refuses to store: the loading window closes, the user is told, and the
// row and the name table keep what the amplifier holds.
TEST_F(Scenes, RefusedSaveIsAFailure) {
    for (int row : {4, 2}) {  // an empty slot, then the stored "Club"
        SCOPED_TRACE(row);
        WithScenes("scene_item_saveas_scene", [&](CSceneWnd* scenes) {
            const QString before = RowText(scenes, row);
            amp.RefuseSceneSaves(1);
            prompts.texts.clear();
            prompts.answers = {1};
            prompts.names = {QStringLiteral("Stage")};
            ClickRow(scenes, row);
            Confirm(scenes);
            WaitSettled(scenes);
            EXPECT_FALSE(scenes->LoadingWindowOpen());
            EXPECT_EQ(prompts.texts.back(),
                      QStringLiteral("The amplifier refused to store preset %1; nothing was saved.")
                          .arg(row + 1));
            EXPECT_FALSE(prompts.texts.contains("${save_scene_ok}"));
            EXPECT_EQ(RowText(scenes, row), before);
            EXPECT_EQ(QString::fromStdU16String(SceneNameUnits(Controller().Model().names[row])),
                      before);
            EXPECT_EQ(scenes->HighlightedRow(), -1);
        });
    }
    EXPECT_FALSE(amp.StoredSceneState(5).valid);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(amp.StoredSceneState(3).name.data()), 4),
              "Club");
}

// The amplifier refuses to delete: the loading window closes (it stayed open for good
// before), the user is told, and the row comes back.
TEST_F(Scenes, RefusedDeleteIsAFailure) {
    WithScenes("scene_item_delete_scene", [&](CSceneWnd* scenes) {
        amp.RefuseSceneDeletes(1);
        ClickRow(scenes, 2);
        Confirm(scenes);
        WaitSettled(scenes);
        EXPECT_FALSE(scenes->LoadingWindowOpen());
        EXPECT_EQ(prompts.texts.back(), "The amplifier refused to delete preset 3; it is kept.");
        EXPECT_EQ(RowText(scenes, 2), "Club");
        EXPECT_EQ(SceneNameUnits(Controller().Model().names[2]), u"Club");
        EXPECT_TRUE(SceneStored(Controller().Model().validScenes, 3));
    });
    EXPECT_TRUE(amp.StoredSceneState(3).valid);
}

// While a save waits for the amplifier, its loading window cannot be sent away (Esc,
// the window manager's close), and it closes by itself when the save ends.
class ScenesHeld : public Scenes {
protected:
    ScenesHeld() { useShortWaits = false; }
};

TEST_F(ScenesHeld, LoadingWindowStaysWhileTheWorkRuns) {
    WithScenes("scene_item_saveas_scene", [&](CSceneWnd* scenes) {
        amp.HoldReplies(true);
        prompts.names = {QStringLiteral("Stage")};
        bool checked = false;
        // Runs inside the loading window's own loop, while the save waits.
        test::WhenModalShown(
            [&](QWidget* loading) {
                ASSERT_NE(loading, nullptr);
                EXPECT_EQ(loading->metaObject()->className(), std::string("kavelo::CLoadingWnd"));
                QTest::keyClick(loading, Qt::Key_Escape);
                loading->close();
                QApplication::processEvents();
                EXPECT_TRUE(scenes->LoadingWindowOpen());
                EXPECT_TRUE(loading->isVisible());
                // A second long operation cannot start on top of it.
                Controller().Model().validScenes |= 1 << 2;
                EXPECT_FALSE(Controller().LoadSenceThread());
                EXPECT_EQ(prompts.texts.back(), "${operation_running}");
                checked = true;
                amp.HoldReplies(false);
            },
            scenes);
        ClickRow(scenes, 4);
        Confirm(scenes);
        WaitSettled(scenes);
        EXPECT_TRUE(checked);
        EXPECT_FALSE(scenes->LoadingWindowOpen());
        EXPECT_EQ(prompts.texts.back(), "${save_scene_ok}");
    });
    EXPECT_TRUE(amp.StoredSceneState(5).valid);
}

TEST_F(Scenes, DeletingClearsTheRowBeforeTheAmplifierAnswers) {
    WithScenes("scene_item_delete_scene", [&](CSceneWnd* scenes) {
        ClickRow(scenes, 2);
        Confirm(scenes);
        EXPECT_EQ(RowText(scenes, 2), "");  // before any event was handled
        EXPECT_EQ(prompts.texts, QStringList{"Delete preset 3 \"Club\"? It cannot be restored."});
        WaitSettled(scenes);
        EXPECT_EQ(FlashCommands(), std::vector<std::string>{"0A | 03"});
        EXPECT_FALSE(amp.StoredSceneState(3).valid);
        EXPECT_FALSE(scenes->LoadingWindowOpen());
        // Done is said, as a save says it.
        EXPECT_EQ(prompts.texts.back(), "Preset 3 deleted.");
    });
}

// Deleting asks first, naming the preset; declined, nothing is cleared or sent.
TEST_F(Scenes, DeletingAsksFirstAndADeclineKeepsThePreset) {
    struct Case {
        const char* gesture;
        int row;
        const char* question;
    };
    const Case cases[] = {{"confirm", 3, "Delete preset 4 \"Bass\"? It cannot be restored."},
                          {"enter", 2, "Delete preset 3 \"Club\"? It cannot be restored."},
                          {"confirm", 6, "Delete preset 7? It cannot be restored."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        const QString before =
            QString::fromStdU16String(SceneNameUnits(Controller().Model().names[c.row]));
        WithScenes("scene_item_delete_scene", [&](CSceneWnd* scenes) {
            prompts.texts.clear();
            prompts.answers = {0};
            ClickRow(scenes, c.row);
            if (QLatin1String(c.gesture) == QLatin1String("enter"))
                QTest::keyClick(List(scenes), Qt::Key_Return);
            else
                Confirm(scenes);
            EXPECT_EQ(prompts.texts, QStringList{c.question});
            EXPECT_EQ(RowText(scenes, c.row), before);
            EXPECT_FALSE(scenes->LoadingWindowOpen());
            WaitSettled(scenes);
            EXPECT_EQ(FlashCommands(), std::vector<std::string>{});
        });
        EXPECT_EQ(QString::fromStdU16String(SceneNameUnits(Controller().Model().names[c.row])),
                  before);
    }
    EXPECT_TRUE(amp.StoredSceneState(3).valid);
    EXPECT_TRUE(amp.StoredSceneState(4).valid);
}

TEST_F(Scenes, ReportedSceneNumberMovesTheHighlight) {
    WithScenes("scene_item_load_scene", [&](CSceneWnd* scenes) {
        PostWindowMessage(scenes, WM_SCENE_ID, 14, std::int64_t{6});
        QApplication::processEvents();
        EXPECT_EQ(scenes->HighlightedRow(), 5);
        EXPECT_EQ(Controller().CurrentScene(), 6);
        PostWindowMessage(scenes, WM_SCENE_ID, 14, std::int64_t{0});
        QApplication::processEvents();
        EXPECT_EQ(Controller().CurrentScene(), 0);
        EXPECT_EQ(scenes->HighlightedRow(), 5);  // as it was
    });
}

TEST_F(Scenes, HighlightFollowsTheAmplifierWhenTheWindowOpens) {
    amp.SetStoredScene(2, StoredScene("Road", 3));
    WithScenes("scene_item_load_scene", [&](CSceneWnd* scenes) {
        prompts.answers = {1};
        ClickRow(scenes, 1);
        Confirm(scenes);
        WaitSettled(scenes);
    });
    // Opened again: the amplifier's answer to "which scene" highlights scene 2.
    WithScenes("scene_item_delete_scene",
               [&](CSceneWnd* scenes) { EXPECT_EQ(scenes->HighlightedRow(), 1); });
    // Another program loaded scene 4 meanwhile: only the amplifier knows, and the next
    // opening shows it.
    AmplifierSnapshot moved = amp.Snapshot();
    moved.currentScene = 4;
    amp.Restore(moved);
    WithScenes("scene_item_load_scene",
               [&](CSceneWnd* scenes) { EXPECT_EQ(scenes->HighlightedRow(), 3); });
    EXPECT_EQ(Controller().CurrentScene(), 4);
}

TEST_F(Scenes, SilentAmplifierEndsTheLoadWithAMessage) {
    WithScenes("scene_item_load_scene", [&](CSceneWnd* scenes) {
        amp.SetSilent(true);
        ClickRow(scenes, 2);
        Confirm(scenes);
        WaitSettled(scenes);
        EXPECT_EQ(FirstWritten(), "02 09 BB | 03 00");
        EXPECT_FALSE(scenes->LoadingWindowOpen());
        EXPECT_EQ(prompts.texts.back(), "${device_connect_fail}");
        // The queue gate opens again: the window does not stay deaf to edits.
        EXPECT_TRUE(Controller().Link().IsCmdQueueEnabled());
    });
}

// The scene is copied into the live settings, then the read-back stops answering half
// way: the application renews the connection and reads everything from scratch instead
// of showing part new, part old settings as "Connected".
TEST_F(Scenes, LoadWhoseReadBackFailsReadsTheAmplifierAgain) {
    bool closedByItself = false;
    WithScenes("scene_item_load_scene", [&](CSceneWnd* scenes) {
        // The copy and the handshake are answered; three requests in a row are not.
        const std::size_t first = amp.WriteCount() + 1;
        for (std::size_t n = first + 10; n < first + 13; ++n) amp.DropReplyToWrite(n);
        ClickRow(scenes, 2);
        Confirm(scenes);
        ASSERT_TRUE(test::WaitUntil([&] { return !scenes->isVisible(); }));
        closedByItself = true;
    });
    EXPECT_TRUE(closedByItself);
    ASSERT_TRUE(test::WaitUntil([&] { return Controller().IsConnected() && Settled(); }));
    EXPECT_TRUE(prompts.texts.contains("${scene_load_reread}"));
    // Read from scratch: the scene's role is on the screen, the queue is open.
    EXPECT_EQ(Key("ch_output_btn_1"), SpeakerRole(9).longText);
    EXPECT_EQ(Controller().Live().outputs[1], 9);
    EXPECT_TRUE(Controller().Link().IsCmdQueueEnabled());
    EXPECT_EQ(amp.CurrentSceneId(), 3);
}

}  // namespace
}  // namespace kavelo
