// The firmware update window from the option menu, against the virtual
// amplifier: what the user's clicks send, what the window shows, and that no
// way of closing cuts a transfer short.
#include <gtest/gtest-spi.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <chrono>

#include "windows/UpgradeWindowsFixture.h"

namespace kavelo {
namespace {

using test::Click;
using test::ControlKey;
using test::Enabled;
using test::TestMcuContainer;
using test::UpgradeWindowsFixture;
using test::WaitUntil;
using UpdateWindow = test::UpgradeWindowsFixture;

const char* const kControls[] = {"closebtn", "cancel_btn", "file_btn", "update_btn",
                                 "file_path_edt"};

// The harness itself: a window that shows after its watcher gave up is closed
// unanswered and the test fails, rather than waiting for a click for ever.
QDialog* gLateWindow = nullptr;

TEST(WindowWatcher, AWindowAfterTheWatcherGaveUpIsClosedAsAFailure) {
    bool gaveUp = false;
    test::WhenWindowShown<QDialog>([&](QDialog* shown) { gaveUp = shown == nullptr; }, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gaveUp; }, 5000));
    QDialog late;
    gLateWindow = &late;
    EXPECT_NONFATAL_FAILURE(gLateWindow->exec(), "showed after its watcher gave up");
}

TEST_F(UpdateWindow, UpdateWithoutAmplifierChangesNothing) {
    amp.Unplug();
    OpenWindow();
    ASSERT_FALSE(Controller().Link().IsDeviceOpen());
    WithUpdateWindow([&](CUpdateFwWnd* w) {
        EXPECT_TRUE(Controller().mManualUpdateFlag);
        const QString before = ControlKey(w, "update_tips");
        Click(w, "update_btn");
        EXPECT_EQ(ControlKey(w, "update_tips"), before);
        EXPECT_FALSE(w->Busy());
        // Nothing to write until a file is chosen.
        EXPECT_FALSE(Enabled(w, "update_btn"));
        for (const char* name : kControls) {
            if (std::string(name) != "update_btn") {
                EXPECT_TRUE(Enabled(w, name)) << name;
            }
        }
    });
    EXPECT_FALSE(Controller().mManualUpdateFlag);
    EXPECT_EQ(amp.WriteCount(), 0u);
}

// Clicking the empty path field opens the file dialog; cancelling it must not
// bring the dialog back when the focus returns to the field.
TEST_F(UpdateWindow, EmptyPathFieldOpensTheDialogOnClick) {
    OpenWindow();
    const QString file = WriteFile("TRQ5.40AMP_FLASH_UPG.bin", test::TestFlashContainer());
    WithUpdateWindow([&](CUpdateFwWnd* w) {
        int dialogs = 0;
        QTimer cancel;  // cancels every file dialog that shows, counting them
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible()) return;
            ++dialogs;
            d->reject();
        });
        cancel.start(5);
        Click(w, "file_path_edt");
        ASSERT_TRUE(WaitUntil([&] { return dialogs == 1; }));
        // The window manager hands the window its focus back.
        QApplication::setActiveWindow(w);
        // What would bring it back comes as posted events: let them all run.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        cancel.stop();
        EXPECT_EQ(dialogs, 1) << "the dialog came back by itself";
        EXPECT_TRUE(w->FilePath().isEmpty());

        test::WhenWindowShown<QFileDialog>([&](QFileDialog* d) {
            dialogs += d != nullptr;
            if (!d) return;
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
            QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open),
                              Qt::LeftButton);
        });
        Click(w, "file_path_edt");
        ASSERT_TRUE(WaitUntil([&] { return !w->FilePath().isEmpty(); }));
        EXPECT_EQ(dialogs, 2);
        EXPECT_EQ(w->FilePath(), file);
    });
}

TEST_F(UpdateWindow, UnrecognisedFileFailsAtOnceAndSendsNothing) {
    OpenWindow();
    ASSERT_TRUE(Controller().IsConnected());
    const QString notes = WriteFile("notes.txt", TestMcuContainer());
    amp.ClearWrittenReports();
    WithUpdateWindow([&](CUpdateFwWnd* w) {
        ChooseFile(w, notes);
        EXPECT_EQ(w->FindControl<QLineEdit>("file_path_edt")->text(),
                  QDir::toNativeSeparators(notes));
        // Checked when chosen: refused before the user commits to it.
        EXPECT_EQ(ControlKey(w, "update_tips"), "${upd_not_for_model}");
        EXPECT_FALSE(Enabled(w, "update_btn"));
        Click(w, "update_btn");
        EXPECT_FALSE(w->Busy());
        EXPECT_EQ(ControlKey(w, "update_tips"), "${upd_not_for_model}");
        for (const char* name : kControls) {
            if (std::string(name) != "update_btn") {
                EXPECT_TRUE(Enabled(w, name)) << name;
            }
        }
    });
    EXPECT_TRUE(amp.WrittenReports().empty());
    // Nothing was sent, so edits reach the amplifier again.
    EXPECT_TRUE(Controller().IsConnected());
}

// The amplifier restarts into the new firmware and is read back behind the
// window, which stays with the result at 100 % until the user closes it.
TEST_F(UpdateWindow, McuUpgradeShowsProgressAndTheAmplifierRunsTheNewFirmware) {
    OpenWindow();
    ASSERT_TRUE(Controller().IsConnected());
    const QString file = WriteFile("TRQ5.40AMP_MCU_UPG.bin", TestMcuContainer(1, 19, 200));
    std::vector<int> progress;
    WithUpdateWindow([&](CUpdateFwWnd* w) {
        ChooseFile(w, file);
        QObject::connect(w->FindControl<QProgressBar>("progress"), &QProgressBar::valueChanged,
                         [&](int value) { progress.push_back(value); });
        Click(w, "update_btn");
        EXPECT_EQ(ControlKey(w, "update_tips"), "${loading_fw}");
        // The x stays: it says why the window does not close, as Esc does.
        for (const char* name : kControls)
            EXPECT_EQ(Enabled(w, name), std::string(name) == "closebtn") << name;
        ASSERT_TRUE(WaitUntil([&] { return Controller().IsConnected() && Settled(); }));
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->Closing());
        EXPECT_EQ(ControlKey(w, "update_tips"), "${update_ok}");
        EXPECT_EQ(w->FindControl<QProgressBar>("progress")->value(), 100);
        // Written: Update waits for another file, and the other button closes.
        for (const char* name : kControls)
            EXPECT_EQ(Enabled(w, name), std::string(name) != "update_btn") << name;
        EXPECT_EQ(ControlKey(w, "cancel_btn"), "${close}");
        Click(w, "closebtn");
        EXPECT_TRUE(w->Closing());
    });
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(amp.UpgradeBlocks().size(), 7u);  // 8 bytes, then six blocks of 32
    ASSERT_TRUE(WaitUntil([&] { return Controller().IsConnected() && Settled(); }));
    EXPECT_EQ(Controller().Live().mainVersion, 1);
    EXPECT_EQ(Controller().Live().slaveVersion, 19);
    // Firmware newer than this software knows is said once the amplifier is back.
    ASSERT_TRUE(WaitUntil([&] {
        return std::any_of(prompts.texts.begin(), prompts.texts.end(), [](const QString& t) {
            return t.startsWith("The amplifier runs firmware v1.19, newer than the v1.18");
        });
    }));
}

TEST_F(UpdateWindow, TransferCutOffShowsTheFailureAndReenablesTheControls) {
    OpenWindow();
    amp.UnplugAtUpgradeBlock(3);
    const QString file = WriteFile("TRQ5.40AMP_MCU_UPG.bin", TestMcuContainer(1, 19, 200));
    WithUpdateWindow([&](CUpdateFwWnd* w) {
        ChooseFile(w, file);
        Click(w, "update_btn");
        ASSERT_TRUE(WaitUntil([&] { return !w->Busy(); }));
        EXPECT_EQ(ControlKey(w, "update_tips"), "${update_fail}");
        for (const char* name : kControls) EXPECT_TRUE(Enabled(w, name)) << name;
        EXPECT_FALSE(w->Closing()) << "no amplifier came back to close it";
        Click(w, "closebtn");
        EXPECT_TRUE(w->Closing());
    });
    EXPECT_EQ(Key("btnConnect"), "${btn_disconnected}");
    EXPECT_FALSE(prompts.texts.contains("${device_plugout}"));
}

// Esc, the window manager's close (Alt+F4), the disabled buttons, a close from
// code and the application's own close all leave the transfer running; the
// application asks, waits for the end, then closes.
TEST_F(UpdateWindow, NoCloseCutsATransferShort) {
    OpenWindow();
    amp.SetReplyDelay(std::chrono::milliseconds(10));
    const QString file = WriteFile("TRQ5.40AMP_MCU_UPG.bin", TestMcuContainer(1, 19, 32 * 40));
    bool mainClosed = false;
    QObject::connect(window.get(), &QDialog::finished, [&] { mainClosed = true; });
    WithUpdateWindow([&](CUpdateFwWnd* w) {
        ChooseFile(w, file);
        Click(w, "update_btn");
        ASSERT_TRUE(WaitUntil([&] { return !amp.UpgradeBlocks().empty(); }));
        // Nothing below runs the event loop: the transfer cannot have ended for the window.
        ASSERT_TRUE(w->Busy());
        QTest::keyClick(w, Qt::Key_Escape);
        QCloseEvent closing;
        QApplication::sendEvent(w, &closing);
        EXPECT_FALSE(closing.isAccepted());
        Click(w, "closebtn");
        Click(w, "cancel_btn");
        w->Close(0);
        window->Close(1);
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->Closing());
        EXPECT_FALSE(mainClosed);
        // The refusal is said in the window, not only in the log.
        QWidget* line = w->FindControl("close_refused_tips");
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(ControlKey(w, "close_refused_tips"), "${upd_close_refused}");
        // The Update button looks as disabled as it is.
        auto* update = w->FindControl<QPushButton>("update_btn");
        const QColor busy =
            update->grab().toImage().pixelColor(update->width() / 10, update->height() / 2);
        update->setEnabled(true);
        const QColor idle =
            update->grab().toImage().pixelColor(update->width() / 10, update->height() / 2);
        update->setEnabled(false);
        EXPECT_NE(busy, idle);
        EXPECT_TRUE(prompts.texts.contains("${update_running_close}"));
        ASSERT_TRUE(WaitUntil([&] { return mainClosed; }));
        EXPECT_TRUE(w->Closing());
    });
    EXPECT_EQ(amp.UpgradeBlocks().size(), 40u);
    EXPECT_EQ(amp.Snapshot().identity.slaveVersion, 19);
}

// A quit ends every modal loop; the update window stays up until its transfer
// has ended, and only then does the quit go on.
TEST_F(UpdateWindow, QuitWaitsForTheTransfer) {
    OpenWindow();
    amp.SetReplyDelay(std::chrono::milliseconds(10));
    const QString file = WriteFile("TRQ5.40AMP_MCU_UPG.bin", TestMcuContainer(1, 19, 32 * 40));
    int progress = 0;
    QString tipsWhenClosed;
    QTimer::singleShot(0, [&] {
        WithUpdateWindow([&](CUpdateFwWnd* w) {
            ChooseFile(w, file);
            QObject::connect(w->FindControl<QProgressBar>("progress"), &QProgressBar::valueChanged,
                             [&](int value) { progress = value; });
            QObject::connect(w, &QDialog::finished,
                             [&, w] { tipsWhenClosed = ControlKey(w, "update_tips"); });
            Click(w, "update_btn");
            ASSERT_TRUE(WaitUntil([&] { return !amp.UpgradeBlocks().empty(); }));
            QCoreApplication::exit(0);
        });
    });
    EXPECT_EQ(QApplication::exec(), 0);
    // The window kept showing the transfer after the quit, to its end.
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(tipsWhenClosed, "${update_ok}");
    EXPECT_EQ(amp.UpgradeBlocks().size(), 40u);
    EXPECT_EQ(amp.Snapshot().identity.slaveVersion, 19);
    EXPECT_EQ(OpenUpgradeWindow(), nullptr);
}

// However a manual update ends without the amplifier restarting (a loader
// image written, the start refused), the application ends connected with
// edits reaching the amplifier again, and the window shows the result.
TEST_F(UpdateWindow, UpdateWithoutRestartEndsConnected) {
    struct Row {
        const char* name;
        bool refuseStart;
        const char* tips;
    };
    const Row rows[] = {{"loader written", false, "${update_ok}"},
                        {"start refused", true, "${upd_amp_refused}"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        amp.SetRefuseUpgradeStart(r.refuseStart);
        OpenWindow();
        ASSERT_TRUE(Controller().IsConnected());
        const QString file = WriteFile("TRQ5.40AMP_BL_UPG.bin", TestMcuContainer(4, 2, 64));
        const int loaderBefore = amp.BootloaderVersion();
        WithUpdateWindow([&](CUpdateFwWnd* w) {
            ChooseFile(w, file);
            Click(w, "update_btn");
            ASSERT_TRUE(WaitUntil([&] { return !w->Busy(); }));
            EXPECT_EQ(ControlKey(w, "update_tips"), r.tips);
            ASSERT_TRUE(WaitUntil([&] { return Controller().IsConnected() && Settled(); }));
            EXPECT_TRUE(w->isVisible());
        });
        EXPECT_EQ(amp.BootloaderVersion(), r.refuseStart ? loaderBefore : 4);
        EXPECT_EQ(Key("btnConnect"), "${btn_connected}");
        // An edit reaches the amplifier: the queue is open.
        ASSERT_TRUE(Controller().Link().IsCmdQueueEnabled());
        CloseWindow();
    }
}

// Each refused file says what is wrong with it; nothing is sent and the
// amplifier stays usable.
TEST_F(UpdateWindow, RefusedFilesSayWhy) {
    OpenWindow();
    ContainerParts otherModel;
    otherModel.model = 0x56;
    otherModel.data = PatternBytes(40);
    ContainerParts big;
    big.data = PatternBytes(kMaxContainerFileSize);
    std::vector<std::uint8_t> damaged = test::TestFlashContainer();
    damaged[12] ^= 0x01;  // a bit of the image: the checksum no longer matches
    struct Row {
        const char* name;
        QString file;
        bool removeBeforeUpdate;
        const char* tips;
    };
    const Row rows[] = {
        {"not an upgrade file", WriteFile("readme.txt", TestMcuContainer()), false,
         "${upd_not_for_model}"},
        {"another model", WriteFile("TRQ5.40AMP_MCU_UPG.bin", MakeContainer(otherModel)), false,
         "${upd_not_for_model}"},
        {"too large", WriteFile("TRQ5.40AMP_FLASH_UPG.bin", MakeContainer(big)), false,
         "${upd_too_large}"},
        {"damaged", WriteFile("d_TRQ5.40AMP_FLASH_UPG.bin", damaged), false, "${upd_damaged}"},
        {"cannot be read", WriteFile("x_TRQ5.40AMP_MCU_UPG.bin", TestMcuContainer()), true,
         "${load_fw_fail}"},
    };
    amp.ClearWrittenReports();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WithUpdateWindow([&](CUpdateFwWnd* w) {
            ChooseFile(w, r.file);
            if (r.removeBeforeUpdate) {
                // It passed its check when chosen; it is gone when it is written.
                EXPECT_TRUE(Enabled(w, "update_btn"));
                QFile::remove(r.file);
                Click(w, "update_btn");
                ASSERT_TRUE(WaitUntil([&] { return !w->Busy(); }));
            } else {
                // Said when chosen; there is nothing to update with.
                EXPECT_FALSE(Enabled(w, "update_btn"));
            }
            EXPECT_EQ(ControlKey(w, "update_tips"), r.tips);
        });
        EXPECT_FALSE(test::UpgradeCommandWritten(amp));
        EXPECT_TRUE(Controller().IsConnected());
    }
}

// A chosen file is checked before anything is sent and the check is shown with
// the amplifier's firmware; newer firmware on the amplifier is warned about.
// After a successful update the same file is not written again by a second click.
TEST_F(UpdateWindow, ChosenFileIsCheckedAndTheFirmwareVersionsShown) {
    struct Row {
        const char* name;
        int major, minor;
        const char* amplifier;
    };
    const Row rows[] = {
        {"supported", 1, 18, "The amplifier runs firmware v1.18; this software supports v1.18."},
        {"newer", 167, 160,
         "Warning: the amplifier runs firmware v167.160, newer than the v1.18 this software "
         "supports; this file may be older than what it has."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        amp.SetVersions(r.major, r.minor);
        OpenWindow();
        ASSERT_TRUE(Controller().IsConnected());
        const QString file = WriteFile("TRQ5.40AMP_FLASH_UPG.bin", test::TestFlashContainer());
        WithUpdateWindow([&](CUpdateFwWnd* w) {
            ChooseFile(w, file);
            const QString tips = w->FindControl<QLabel>("update_tips")->text();
            EXPECT_TRUE(tips.startsWith("Checked: DSP flash image for the TRQ5.40AMP, "))
                << tips.toStdString();
            EXPECT_TRUE(tips.contains("bytes, checksum correct.")) << tips.toStdString();
            EXPECT_TRUE(tips.endsWith(QString::fromUtf8(r.amplifier))) << tips.toStdString();
            EXPECT_TRUE(Enabled(w, "update_btn"));
            EXPECT_EQ(ControlKey(w, "cancel_btn"), "${cancel}");
        });
        EXPECT_FALSE(test::UpgradeCommandWritten(amp));
        CloseWindow();
    }
}

// The x during a transfer says why nothing happens, as Esc does.
TEST_F(UpdateWindow, CloseButtonDuringATransferSaysWhy) {
    OpenWindow();
    amp.SetReplyDelay(std::chrono::milliseconds(10));
    const QString file = WriteFile("TRQ5.40AMP_MCU_UPG.bin", TestMcuContainer(1, 19, 32 * 20));
    WithUpdateWindow([&](CUpdateFwWnd* w) {
        ChooseFile(w, file);
        Click(w, "update_btn");
        ASSERT_TRUE(WaitUntil([&] { return !amp.UpgradeBlocks().empty(); }));
        ASSERT_TRUE(w->Busy());
        QWidget* line = w->FindControl("close_refused_tips");
        ASSERT_NE(line, nullptr);
        EXPECT_FALSE(line->isVisible());
        Click(w, "closebtn");
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(ControlKey(w, "close_refused_tips"), "${upd_close_refused}");
        EXPECT_TRUE(w->isVisible());
        ASSERT_TRUE(WaitUntil([&] { return !w->Busy(); }));
    });
    EXPECT_EQ(amp.UpgradeBlocks().size(), 20u);
}

// The dialog offers the expected names first, then every file: a download
// with a version in its name can be chosen, and the checks decide.
TEST_F(UpdateWindow, FileDialogOffersTheNamesThenAllFiles) {
    OpenWindow();
    const QString file = WriteFile("TRQ5.40AMP_MCU_UPG-v1.19.bin", TestMcuContainer());
    WithUpdateWindow([&](CUpdateFwWnd* w) {
        QStringList filters;
        test::WhenWindowShown<QFileDialog>([&](QFileDialog* d) {
            if (!d) return;
            filters = d->nameFilters();
            d->selectNameFilter(filters.value(1));
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
            QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open),
                              Qt::LeftButton);
        });
        Click(w, "file_btn");
        ASSERT_EQ(filters.size(), 2);
        EXPECT_EQ(filters[0],
                  "TRQ5.40AMP_MCU_UPG.bin,TRQ5.40AMP_FLASH_UPG.bin (TRQ5.40AMP_MCU_UPG.bin "
                  "TRQ5.40AMP_FLASH_UPG.bin)");
        EXPECT_EQ(filters[1], "All files (*)");
        EXPECT_EQ(w->FilePath(), file);
        // Chosen, then checked: the name is not one an update recognises.
        EXPECT_EQ(ControlKey(w, "update_tips"), "${upd_not_for_model}");
        EXPECT_FALSE(Enabled(w, "update_btn"));
    });
}

}  // namespace
}  // namespace kavelo
