// The Auto EQ window as a user meets it: opened from the Measurement submenu of
// the connected main window over a measurement, driven with clicks and keys,
// checked against what the virtual amplifier received and holds.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "AmpBands.h"
#include "ModelStates.h"
#include "ToolWindowFixture.h"
#include "acoustics/EqFit.h"
#include "sim/AmplifierState.h"
#include "ui/LanguageService.h"
#include "windows/AutoEqWnd.h"

namespace kavelo {
namespace {

// A loudspeaker's response at 85 dB with a broad boost, a dip and a rising
// treble: something a handful of bands can correct. `nanLine` > 0 puts a
// "nan" level on that data line.
std::string MeasurementText(double low, double high, int points, int nanLine = 0) {
    std::ostringstream out;
    out << "* Measurement data\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
    for (int k = 0; k < points; ++k) {
        // Points are spaced evenly on a log scale from low to high inclusive. For example, low 20,
        // high 20000 and 200 points give 20 Hz at k = 0, 20000 Hz at k = 199, and a ratio of
        // 1000^(1/199) between neighbours.
        const double f = low * std::pow(high / low, k / double(points - 1));
        // The shapes are built in octaves (log2 of frequency), so their widths are the same at
        // every frequency.
        const double x = std::log2(f);
        // The level is 85 dB plus three shapes: a Gaussian bump of +5 dB at 120 Hz, a narrower
        // Gaussian dip of −6 dB at 1500 Hz, and a logistic step that rises by 3 dB around 8 kHz.
        // At exactly 120 Hz the bump adds its full 5 dB.
        const double level = 85.0 + 5.0 * std::exp(-std::pow(x - std::log2(120.0), 2) / 0.5) -
                             6.0 * std::exp(-std::pow(x - std::log2(1500.0), 2) / 0.2) +
                             3.0 / (1.0 + std::exp(-(x - std::log2(8000.0)) * 2.0));
        // nanLine counts data lines from 1. With the default of 0 the test never matches, because
        // k + 1 is at least 1.
        if (k + 1 == nanLine)
            out << f << " nan 0\n";
        else
            out << f << " " << level << " 0\n";
    }
    return out.str();
}

// Holds a fit on its thread until the test lets it go (bounded, so a failing
// test never hangs).
class FitGate {
public:
    // Runs on the fit's thread. It records that the fit has reached the gate, then blocks until
    // Open is called or ten seconds pass, whichever comes first. Either way it returns and lets
    // the fit go on.
    void Wait() {
        std::unique_lock<std::mutex> lock(mMutex);
        mEntered = true;
        mChanged.notify_all();
        mChanged.wait_for(lock, std::chrono::seconds(10), [this] { return mOpen; });
    }
    // mOpen is set under the mutex so that the waiting predicate sees it. Once open, the gate
    // stays open, so any later Wait returns at once.
    void Open() {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }
    // Read under the mutex because mEntered is written from the fit's thread while the test polls
    // it from the GUI thread.
    bool Entered() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntered;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    // Set by the first Wait and never cleared.
    bool mEntered = false;
    bool mOpen = false;
};

// Fixture for every Auto EQ test. It opens the main window, loads measurements through the menu,
// drives the tool window and compares the model with the simulated amplifier.
class AutoEq : public test::ToolWindowFixture {
protected:
    // Gives each test its own scratch directory for measurement and target files; QTemporaryDir
    // removes it when the fixture is destroyed.
    QTemporaryDir dir;

    // Writes in binary mode so the text lands byte for byte. A second call with the same name
    // overwrites the file. The temporary stream is flushed and closed by the end of the statement,
    // before the path is returned.
    QString Write(const char* name, const std::string& text) {
        const QString path = dir.filePath(QLatin1String(name));
        std::ofstream(path.toStdString(), std::ios::binary) << text;
        return path;
    }
    // dynamic_cast yields nullptr if the "equalizer" control is not a UIEqualizer.
    UIEqualizer* Curve() { return dynamic_cast<UIEqualizer*>(Control("equalizer")); }
    // Reads what the simulated amplifier actually holds, as opposed to Bands, which reads the
    // controller's model.
    AmpChannel AmpOutput(int n) { return amp.LiveState().settings.channels[n]; }

    // Shows `text` as the current output's measurement, through the menu.
    void LoadMeasurement(const std::string& text) {
        // The queued file answer is what the load command's file prompt receives.
        prompts.files = {Write("measurement.txt", text)};
        ClickMeasurementItem("scene_item_load_measurement");
        // Loading is asynchronous, so every caller waits until the window has settled before
        // checking anything.
        ASSERT_TRUE(test::WaitUntil([&] { return Settled(); }));
    }
    // The Measurement submenu's item as the scene menu shows it now.
    QAction* MeasurementItem(const char* item) {
        // Flushes pending deferred deletions, so that menus closed earlier are gone before the
        // active popup is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::mouseClick(Control("btn_scene"), Qt::LeftButton);
        // The menu just opened, not one closed before it.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Returns nullptr when no popup opened; every caller asserts on the result.
        if (!menu) return nullptr;
        return WindowImplBase::FindMenuItem(menu, QLatin1String(item));
    }
    // Closes active popups first, then any menu that is still visible, and waits until no popup
    // remains, so the next menu opens from a clean state.
    void CloseMenus() {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        while (QMenu* m = VisibleMenu()) m->close();
        ASSERT_TRUE(test::WaitUntil([&] { return !QApplication::activePopupWidget(); }));
    }
    // Opens the scene menu, then the Measurement submenu, and clicks `item` in it.
    void ClickMeasurementItem(const char* item) {
        // Each step asserts, so a missing or disabled item stops the test at that item instead of
        // clicking nothing.
        QTest::mouseClick(Control("btn_scene"), Qt::LeftButton);
        QMenu* menu = VisibleMenu();
        ASSERT_NE(menu, nullptr);
        QAction* sub = WindowImplBase::FindMenuItem(menu, "scene_item_measurement_menu");
        ASSERT_NE(sub, nullptr);
        ASSERT_NE(sub->menu(), nullptr);
        // Clicks the centre of the submenu entry's rectangle, which opens the Measurement submenu.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(sub).center());
        QMenu* submenu = sub->menu();
        // The submenu appears asynchronously, so the test waits up to 3000 ms for it to show.
        ASSERT_TRUE(test::WaitUntil([&] { return submenu->isVisible(); }, 3000));
        QAction* action = WindowImplBase::FindMenuItem(submenu, QLatin1String(item));
        ASSERT_NE(action, nullptr) << item;
        // A disabled action would swallow the click silently, so this check names the item
        // instead.
        ASSERT_TRUE(action->isEnabled()) << item;
        QTest::mouseClick(submenu, Qt::LeftButton, {}, submenu->actionGeometry(action).center());
    }
    // Opens the Auto EQ window through the Measurement submenu and runs body with it, using the
    // fixture's modal helper.
    void WithAutoEq(const std::function<void(CAutoEqWnd*)>& body) {
        WithModal<CAutoEqWnd>([&] { ClickMeasurementItem("scene_item_auto_eq_fit"); }, body);
    }
    static QString Status(QWidget* tool) { return tool->findChild<QLabel*>("fit_status")->text(); }
    // Replaces a field's text by typing, without Enter (Enter previews).
    static void Fill(QWidget* tool, const char* name, const QString& text) {
        // Clicking focuses the field, and select-all plus Delete removes the old text before the
        // new text is typed. An empty text leaves the field blank.
        QLineEdit* edit = EditIn(tool, QLatin1String(name));
        ASSERT_NE(edit, nullptr);
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Polls FitRunning until the background fit ends. It returns false on timeout, so callers wrap
    // it in ASSERT_TRUE.
    static bool WaitIdle(CAutoEqWnd* tool) {
        return test::WaitUntil([tool] { return !tool->FitRunning(); });
    }
    // The model's bands of output n.
    std::array<EqBand, kEqBands> Bands(int n) { return Controller().Live().channels[n].bands; }
    // Converts each expected band to its wire form with WireEqBand and compares it with the
    // amplifier's band at the same index. Only the first bands.size() bands are checked, and
    // SCOPED_TRACE tags each failure with the output number.
    void ExpectAmpHolds(int n, const std::vector<EqBand>& bands) {
        SCOPED_TRACE(n);
        for (std::size_t b = 0; b < bands.size(); ++b)
            test::ExpectAmpBand(AmpOutput(n).bands[b],
                                WireEqBand(bands[b].freq, bands[b].eqFactor, bands[b].eqGain),
                                static_cast<int>(b));
    }
};

// The same menu item is inspected three times: with no measurement, after one is loaded, and after
// it is cleared.
TEST_F(AutoEq, MenuEntryIsEnabledOnlyWhileAMeasurementIsShown) {
    OpenWith(test::ConnectedDefaults());
    QAction* item = MeasurementItem("scene_item_auto_eq_fit");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled());
    // The item's label must be the resolved language text, not the raw key.
    EXPECT_EQ(item->text(), GetText("${auto_eq_fit}"));
    CloseMenus();

    LoadMeasurement(MeasurementText(20, 20000, 200));
    item = MeasurementItem("scene_item_auto_eq_fit");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    CloseMenus();

    ClickMeasurementItem("scene_item_clear_measurement");
    ASSERT_TRUE(test::WaitUntil([&] { return Settled(); }));
    // Confirms that clearing reached the model before the item state is checked again.
    ASSERT_FALSE(Controller().MeasurementOf(0).has_value());
    item = MeasurementItem("scene_item_auto_eq_fit");
    EXPECT_FALSE(item->isEnabled());
    CloseMenus();
}

TEST_F(AutoEq, PreviewDrawsTheFitAndSendsNothing) {
    OpenWith(test::ConnectedDefaults());
    LoadMeasurement(MeasurementText(20, 20000, 200));
    Mark();
    const std::array<EqBand, kEqBands> before = Bands(0);
    // The predicted curve before any fit, kept as the reference that the preview must change and
    // that closing must restore.
    const ResponseArray shown = Curve()->GetPredicted();
    WithAutoEq([&](CAutoEqWnd* tool) {
        EXPECT_EQ(tool->windowTitle(), GetText("${auto_eq_title}"));
        ClickIn(tool, "fit_preview");
        ASSERT_TRUE(WaitIdle(tool));
        ASSERT_TRUE(tool->LastFit().ok) << Status(tool).toStdString();
        EXPECT_GT(tool->LastFit().usedBands, 0);
        EXPECT_LT(tool->LastFit().after.rms, tool->LastFit().before.rms);
        EXPECT_TRUE(Status(tool).startsWith("Preview, nothing sent")) << Status(tool).toStdString();

        // The white curve is the measurement with the fitted bands...
        EXPECT_TRUE(Curve()->HasPreviewResponse());
        // Rebuilds the expected preview independently: a copy of output 0 gets the fitted bands
        // with bypass cleared, so the EQ counts in the computed response.
        ChannelState fitted = Controller().Live().channels[0];
        std::copy(tool->LastFit().bands.begin(), tool->LastFit().bands.end(), fitted.bands.begin());
        fitted.bypass = 0;
        ResponseCurve response;
        ComputeChannelResponse(fitted, response);
        // The chain it was measured through divided out, the fit applied.
        const ResponseArray want = PredictedResponse(
            Curve()->GetMeasurement(), Controller().MeasurementOf(0)->chainDb, response.db);
        const ResponseArray got = Curve()->GetPredicted();
        int differs = 0;
        for (int k = 0; k < kResponsePoints; ++k) {
            // Points where the expected curve is NaN have nothing to compare and are skipped.
            if (std::isnan(want[k])) continue;
            EXPECT_NEAR(got[k], want[k], 1e-9) << k;
            // Counts points the preview moved by more than 0.5 dB from the earlier curve.
            // Requiring more than 10 shows that the preview really changed the drawing.
            differs += std::fabs(got[k] - shown[k]) > 0.5;
        }
        EXPECT_GT(differs, 10);
        // ...and nothing else changed: not the model, not the amplifier.
        for (int b = 0; b < kEqBands; ++b) {
            EXPECT_EQ(Bands(0)[b].eqGain, before[b].eqGain) << b;
            EXPECT_EQ(Bands(0)[b].freq, before[b].freq) << b;
        }
        // A preview must neither send a payload nor add an undo step.
        EXPECT_TRUE(SentPayloads(0).empty());
        EXPECT_EQ(Controller().UndoSteps(), 0u);
        ClickIn(tool, "closebtn");
    });
    // Closed without applying: the curve predicts from the output again.
    EXPECT_FALSE(Curve()->HasPreviewResponse());
    const ResponseArray after = Curve()->GetPredicted();
    for (int k = 0; k < kResponsePoints; ++k)
        if (!std::isnan(shown[k])) EXPECT_DOUBLE_EQ(after[k], shown[k]) << k;
    EXPECT_TRUE(SentPayloads(0).empty());
}

// One parameter of the follower test: whether output 1 follows output 0 through linking or through
// synchronising.
struct FollowCase {
    const char* name;
    bool link;  // else synchronised
};

// Lets gtest print the parameter by its name in failure messages.
void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.name; }

class AutoEqFollowers : public AutoEq, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(AutoEqFollowers, ApplyWritesTheFitToTheOutputAndItsFollowersAsOneUndoStep) {
    DspState s = test::ConnectedDefaults();
    // Sets up the output routing that the linking and synchronising controls act on.
    s.outputs = {1, 7, 2, 8, 0, 0, 0, 0};
    // A non-zero gain on band 4 gives the undo step something real to bring back.
    s.channels[0].bands[4].eqGain = 3.0f;  // an older correction the fit replaces
    s.channels[0].bypass = 0;
    OpenActive(s);
    if (GetParam().link) {
        // Answers the link prompt with choice 1.
        prompts.answers = {1};  // copy output 1's side to its partner
        Click("btn_link_output");
        ASSERT_TRUE(Selected("btn_link_output"));
    } else {
        Click("ch_synchronize_0");
        Click("ch_synchronize_1");
    }
    Click("ch_enable_0");
    AllSetters();
    // Clears the edit history so UndoSteps afterwards counts only the Apply.
    Controller().ResetEditHistory();
    const std::array<EqBand, kEqBands> was = Bands(0), wasFollower = Bands(1);
    const std::vector<EqBand> old(was.begin(), was.end());
    const std::vector<EqBand> oldFollower(wasFollower.begin(), wasFollower.end());
    // Checks that the amplifier already holds the old bands, so the later comparison after undo
    // proves that something was restored.
    ExpectAmpHolds(0, old);
    ExpectAmpHolds(1, oldFollower);
    LoadMeasurement(MeasurementText(20, 20000, 200));
    Mark();

    EqFitResult fit;
    WithAutoEq([&](CAutoEqWnd* tool) {
        // A budget of 6 caps usedBands, which is checked after the window closes.
        Fill(tool, "fit_bands", "6");
        ClickIn(tool, "fit_apply");
        ASSERT_TRUE(WaitIdle(tool));
        fit = tool->LastFit();
        ASSERT_TRUE(fit.ok) << Status(tool).toStdString();
        EXPECT_TRUE(Status(tool).startsWith("Applied")) << Status(tool).toStdString();
        ClickIn(tool, "closebtn");
    });
    ASSERT_TRUE(fit.ok);
    EXPECT_LE(fit.usedBands, 6);
    EXPECT_GT(fit.usedBands, 0);
    AllSetters();
    EXPECT_FALSE(Setters().empty());
    // Read back from the amplifier: the fitted bands, on the output and its follower.
    ExpectAmpHolds(0, fit.bands);
    // The follower receives the same fitted bands as output 0 in both modes.
    ExpectAmpHolds(1, fit.bands);
    EXPECT_EQ(AmpOutput(0).eqBypass, 0);
    // Writing both outputs must form exactly one undo step.
    EXPECT_EQ(Controller().UndoSteps(), 1u);

    // One Ctrl+Z brings every band back, on both outputs.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                    Qt::Key_Z, Qt::ControlModifier);
    AllSetters();
    ExpectAmpHolds(0, old);
    ExpectAmpHolds(1, oldFollower);
    EXPECT_EQ(Controller().UndoSteps(), 0u);
}

// The name generator returns the parameter name, so the two instances are reported as Linked and
// Synchronised.
INSTANTIATE_TEST_SUITE_P(All, AutoEqFollowers,
                         ::testing::Values(FollowCase{"Linked", true},
                                           FollowCase{"Synchronised", false}),
                         [](const ::testing::TestParamInfo<FollowCase>& i) {
                             return i.param.name;
                         });

TEST_F(AutoEq, BadInputIsOneLineAndSendsNothing) {
    OpenWith(test::ConnectedDefaults());
    // Measured from 100 Hz to 10 kHz only.
    LoadMeasurement(MeasurementText(100, 10000, 150));
    // The empty file and the NaN file feed the file-target cases. none.txt is never written, so it
    // cannot be read.
    const QString empty = Write("empty.txt", "");
    const QString nan = Write("nan.txt", "100 0\n1000 nan\n10000 0\n");
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, QString>> fields;
        // A target of −1 selects combo index 0 (flat). A target of 2 selects the file target,
        // whose path field these cases fill.
        int target;  // -1: flat
        const char* says;
    };
    const Case cases[] = {
        {"budget 0", {{"fit_bands", "0"}}, -1, "the band budget must be 1 ... 31"},
        {"budget 32", {{"fit_bands", "32"}}, -1, "the band budget must be 1 ... 31"},
        {"boost below 0", {{"fit_boost", "-0.5"}}, -1, "the boost limit must be 0 dB or more"},
        {"boost not a number", {{"fit_boost", "inf"}}, -1, "the boost limit"},
        {"range outside the data",
         {{"fit_low", "20"}, {"fit_high", "60"}},
         -1,
         "the fit range 20 ... 60 Hz lies outside the measured data"},
        {"fewer than 10 points",
         {{"fit_low", "1000"}, {"fit_high", "1040"}},
         -1,
         "at least 10 are needed"},
        {"range reversed",
         {{"fit_low", "900"}, {"fit_high", "300"}},
         -1,
         "the fit range must lie within 20 ... 20000 Hz"},
        {"empty target file", {{"fit_target_file", empty}}, 2, "the target file "},
        {"unreadable target file",
         {{"fit_target_file", dir.filePath("none.txt")}},
         2,
         "cannot be read"},
        {"target with nan", {{"fit_target_file", nan}}, 2, "a value is not a finite number"},
    };
    Mark();
    const std::array<EqBand, kEqBands> before = Bands(0);
    WithAutoEq([&](CAutoEqWnd* tool) {
        auto* target = tool->findChild<QComboBox*>("fit_target");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The target index is set on every pass, so a file case cannot leak its target into
            // the next case.
            target->setCurrentIndex(c.target < 0 ? 0 : c.target);
            for (const auto& [field, text] : c.fields) Fill(tool, field, text);
            ClickIn(tool, "fit_apply");
            ASSERT_TRUE(WaitIdle(tool));
            const QString status = Status(tool);
            // Each refusal must start with the fixed prefix, contain the case's phrase, and stay
            // on a single line.
            EXPECT_TRUE(status.startsWith("Not fitted: ")) << status.toStdString();
            EXPECT_TRUE(status.contains(QLatin1String(c.says))) << status.toStdString();
            EXPECT_FALSE(status.contains('\n')) << status.toStdString();
            // Back to a good form for the next case.
            Fill(tool, "fit_bands", "10");
            Fill(tool, "fit_boost", "6");
            Fill(tool, "fit_low", "");
            Fill(tool, "fit_high", "");
        }
        // No refused fit may send a payload or leave a preview on the curve.
        EXPECT_TRUE(SentPayloads(0).empty());
        EXPECT_FALSE(Curve()->HasPreviewResponse());
    });
    // The model's gains and the undo history stay untouched after every case.
    for (int b = 0; b < kEqBands; ++b) EXPECT_EQ(Bands(0)[b].eqGain, before[b].eqGain) << b;
    EXPECT_EQ(Controller().UndoSteps(), 0u);
}

TEST_F(AutoEq, AMeasurementWithANonFiniteLineIsRefused) {
    OpenWith(test::ConnectedDefaults());
    // The overlay shows what it can; a fit would silently miss the line.
    LoadMeasurement(MeasurementText(20, 20000, 120, 40));
    // The measurement still loads despite the NaN line; only the fit refuses it.
    ASSERT_TRUE(Controller().MeasurementOf(0).has_value());
    Mark();
    WithAutoEq([&](CAutoEqWnd* tool) {
        ClickIn(tool, "fit_apply");
        ASSERT_TRUE(WaitIdle(tool));
        EXPECT_EQ(Status(tool),
                  "Not fitted: the measurement's line 42 holds a value that is not a "
                  "finite number.");
        EXPECT_TRUE(SentPayloads(0).empty());
    });
}

TEST_F(AutoEq, CancelDuringAFitLeavesEverythingAsItWas) {
    OpenWith(test::ConnectedDefaults());
    LoadMeasurement(MeasurementText(20, 20000, 200));
    FitGate gate;
    // The fit calls this hook, so gate.Wait holds it until the test opens the gate.
    window->SetFitGate([&gate] { gate.Wait(); });
    Mark();
    const std::array<EqBand, kEqBands> before = Bands(0);
    WithAutoEq([&](CAutoEqWnd* tool) {
        auto* progress = tool->findChild<QProgressBar*>("fit_progress");
        auto* cancel = tool->findChild<QAbstractButton*>("fit_cancel");
        // Cancel stays disabled while no fit is running.
        EXPECT_FALSE(cancel->isEnabled());
        ClickIn(tool, "fit_apply");
        // From this point the fit is known to be blocked inside the gate.
        ASSERT_TRUE(test::WaitUntil([&] { return gate.Entered(); }));
        EXPECT_TRUE(tool->FitRunning());
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_FALSE(tool->findChild<QWidget*>("fit_apply")->isEnabled());
        // Still running after the delay: the window shows that it works, and
        // keeps answering meanwhile.
        ASSERT_TRUE(test::WaitUntil([&] { return progress->isVisible(); }));
        EXPECT_EQ(Status(tool), GetText("${fit_running}"));
        // Cancel is clicked before the gate opens, so when the held fit resumes it is already
        // cancelled. Opening the gate first could let the fit finish before the cancel arrives.
        ClickIn(tool, "fit_cancel");
        gate.Open();
        ASSERT_TRUE(WaitIdle(tool));
        EXPECT_EQ(Status(tool), GetText("${fit_cancelled}"));
        EXPECT_FALSE(progress->isVisible());
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_TRUE(SentPayloads(0).empty());
        for (int b = 0; b < kEqBands; ++b) EXPECT_EQ(Bands(0)[b].eqGain, before[b].eqGain) << b;
        EXPECT_FALSE(Curve()->HasPreviewResponse());

        // The window goes on working: the next fit runs to its end.
        ClickIn(tool, "fit_preview");
        ASSERT_TRUE(WaitIdle(tool));
        EXPECT_TRUE(tool->LastFit().ok);
        EXPECT_TRUE(Curve()->HasPreviewResponse());
    });
    EXPECT_EQ(Controller().UndoSteps(), 0u);
    EXPECT_TRUE(SentPayloads(0).empty());
}

TEST_F(AutoEq, ClosingDuringAFitStopsIt) {
    OpenWith(test::ConnectedDefaults());
    LoadMeasurement(MeasurementText(20, 20000, 200));
    FitGate gate;
    window->SetFitGate([&gate] { gate.Wait(); });
    Mark();
    WithAutoEq([&](CAutoEqWnd* tool) {
        ClickIn(tool, "fit_apply");
        ASSERT_TRUE(test::WaitUntil([&] { return gate.Entered(); }));
        // Opened before Escape, so the fit is running, not held, when the window is closed.
        gate.Open();  // the fit is under way when the window goes
        QTest::keyClick(tool, Qt::Key_Escape);
        EXPECT_FALSE(tool->isVisible());
        // Closing must stop the fit, not leave it running after the window has gone.
        EXPECT_FALSE(tool->FitRunning());
    });
    EXPECT_TRUE(SentPayloads(0).empty());
    EXPECT_EQ(Controller().UndoSteps(), 0u);
}

TEST_F(AutoEq, TheChoicesComeBackAtTheNextOpening) {
    OpenWith(test::ConnectedDefaults());
    LoadMeasurement(MeasurementText(20, 20000, 200));
    // A three-point target file for the file-target choice.
    const QString target = Write("target.txt", "20 2\n1000 0\n20000 -2\n");
    WithAutoEq([&](CAutoEqWnd* tool) {
        tool->findChild<QComboBox*>("fit_target")->setCurrentIndex(2);
        tool->findChild<QComboBox*>("fit_smoothing")->setCurrentIndex(3);
        Fill(tool, "fit_target_file", target);
        Fill(tool, "fit_low", "50");
        Fill(tool, "fit_high", "12000");
        Fill(tool, "fit_bands", "7");
        // Typed with a comma as the decimal separator. The later check that every gain is at most
        // 2.5 dB shows the comma is read as 2.5.
        Fill(tool, "fit_boost", "2,5");
        ClickIn(tool, "closebtn");
    });
    WithAutoEq([&](CAutoEqWnd* tool) {
        EXPECT_EQ(tool->findChild<QComboBox*>("fit_target")->currentIndex(), 2);
        EXPECT_EQ(tool->findChild<QComboBox*>("fit_smoothing")->currentIndex(), 3);
        EXPECT_EQ(EditIn(tool, "fit_target_file")->text(), target);
        // With target index 2, the file field is enabled and the tilt field is disabled.
        EXPECT_TRUE(EditIn(tool, "fit_target_file")->isEnabled());
        EXPECT_FALSE(EditIn(tool, "fit_tilt")->isEnabled());
        EXPECT_EQ(EditIn(tool, "fit_low")->text(), "50");
        EXPECT_EQ(EditIn(tool, "fit_high")->text(), "12000");
        EXPECT_EQ(EditIn(tool, "fit_bands")->text(), "7");
        EXPECT_EQ(EditIn(tool, "fit_boost")->text(), "2,5");
        // And they are what the fit uses.
        ClickIn(tool, "fit_preview");
        ASSERT_TRUE(WaitIdle(tool));
        ASSERT_TRUE(tool->LastFit().ok) << Status(tool).toStdString();
        EXPECT_LE(tool->LastFit().usedBands, 7);
        // The restored range is the one the fit actually used, not only the text shown in the
        // fields.
        EXPECT_DOUBLE_EQ(tool->LastFit().low, 50.0);
        EXPECT_DOUBLE_EQ(tool->LastFit().high, 12000.0);
        for (const EqBand& b : tool->LastFit().bands) EXPECT_LE(b.eqGain, 2.5f);
    });
}

// After Apply the band editors show the fit the amplifier holds, so that an
// edit typed into one starts from the fit, not from the bands it replaced.
TEST_F(AutoEq, AfterApplyTheEditorsShowTheFitAndTypingEditsIt) {
    DspState s = test::ConnectedDefaults();
    s.channels[0].bands[7] = {1.0f, 1.0f, 630, 1};  // an older boost the fit replaces
    s.channels[0].bypass = 0;
    OpenActive(s);
    // The parametric mode opens every band editor, so each band's fields can be read.
    if (!Selected("btn_arg_eq")) Click("btn_arg_eq");  // parametric: every editor is open
    ASSERT_TRUE(Selected("btn_arg_eq"));
    LoadMeasurement(MeasurementText(20, 20000, 200));
    EqFitResult fit;
    WithAutoEq([&](CAutoEqWnd* tool) {
        Fill(tool, "fit_bands", "4");
        ClickIn(tool, "fit_apply");
        ASSERT_TRUE(WaitIdle(tool));
        fit = tool->LastFit();
        ClickIn(tool, "closebtn");
    });
    ASSERT_TRUE(fit.ok);
    ASSERT_GT(fit.usedBands, 0);
    AllSetters();
    // Each band's editors must show the fit with the same formatting: gain to one decimal,
    // frequency as a whole number and Q to two decimals.
    for (int b = 0; b < kEqBands; ++b) {
        SCOPED_TRACE(b);
        const EqBand& band = fit.bands[static_cast<std::size_t>(b)];
        EXPECT_EQ(Text(QStringLiteral("eq_gain_%1").arg(b)),
                  QString::asprintf("%.1f", static_cast<double>(band.eqGain)));
        EXPECT_EQ(Text(QStringLiteral("eq_freq_%1").arg(b)), QString::number(band.freq));
        EXPECT_EQ(Text(QStringLiteral("eq_q_%1").arg(b)),
                  QString::asprintf("%.2f", static_cast<double>(band.eqFactor)));
    }
    // What the amplifier holds is the fit the editors show.
    ExpectAmpHolds(0, fit.bands);
}

// The window says what it will do before it does it: the mode, and after a
// preview the bands and the largest deviation; it stands clear of the curve
// it previews on. A measurement already on target gives no band and says so.
TEST_F(AutoEq, ShowsModeBandsAndDeviationBesideTheCurve) {
    OpenWith(test::ConnectedDefaults());
    LoadMeasurement(MeasurementText(20, 20000, 200));
    QWidget* curve = Control("equalizer");
    // The curve's rectangle in global coordinates, compared with the tool window's frame.
    const QRect curveRect(curve->mapToGlobal(QPoint(0, 0)), curve->size());
    // The expected mode text depends on whether the parametric button is selected.
    const bool peq = Selected("btn_arg_eq");
    WithAutoEq([&](CAutoEqWnd* tool) {
        EXPECT_FALSE(tool->frameGeometry().intersects(curveRect))
            << "window at " << tool->frameGeometry().x() << "," << tool->frameGeometry().y();
        auto* mode = tool->findChild<QLabel*>("fit_mode");
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->text(), GetText(peq ? "${fit_mode_peq}" : "${fit_mode_geq}"));
        auto* result = tool->findChild<QLabel*>("fit_result");
        ASSERT_NE(result, nullptr);
        // The result label stays hidden until a fit has run.
        EXPECT_FALSE(result->isVisible());
        ClickIn(tool, "fit_preview");
        ASSERT_TRUE(WaitIdle(tool));
        ASSERT_TRUE(tool->LastFit().ok) << Status(tool).toStdString();
        EXPECT_TRUE(result->isVisible());
        const QStringList lines = result->text().split('\n');
        // One line per used band, plus a final line giving the largest deviation.
        EXPECT_EQ(lines.size(), tool->LastFit().usedBands + 1) << result->text().toStdString();
        EXPECT_TRUE(lines.front().startsWith("Band ")) << result->text().toStdString();
        EXPECT_TRUE(lines.back().startsWith("Largest deviation from the target: "))
            << result->text().toStdString();
        // The deviation is printed with two decimals, matching after.max.
        EXPECT_TRUE(lines.back().contains(QString::number(tool->LastFit().after.max, 'f', 2)));
        ClickIn(tool, "closebtn");
    });

    // Flat, and taken as the raw driver: nothing to do, nothing sent.
    std::string flat;
    // A flat 85 dB response without header lines. The frequency grows by about 10 percent per step
    // (20, 23, 26, 29, …) up to 20000 Hz.
    for (int f = 20; f <= 20000; f = f * 11 / 10 + 1) flat += std::to_string(f) + " 85\n";
    LoadMeasurement(flat);
    Mark();
    WithAutoEq([&](CAutoEqWnd* tool) {
        auto* raw = tool->findChild<QAbstractButton*>("fit_raw");
        ASSERT_NE(raw, nullptr);
        EXPECT_FALSE(raw->isChecked());
        // Checking "raw" writes rawDriver into the loaded measurement in the model at once.
        QTest::mouseClick(raw, Qt::LeftButton);
        EXPECT_TRUE(Controller().MeasurementOf(0)->rawDriver);
        ClickIn(tool, "fit_apply");
        ASSERT_TRUE(WaitIdle(tool));
        ASSERT_TRUE(tool->LastFit().ok) << Status(tool).toStdString();
        // A flat response already meets the target, so Apply fits no band and sends nothing.
        EXPECT_TRUE(tool->LastFit().withinTolerance);
        EXPECT_TRUE(Status(tool).startsWith("Already within tolerance"))
            << Status(tool).toStdString();
        ClickIn(tool, "closebtn");
    });
    EXPECT_TRUE(SentPayloads(0).empty());
    EXPECT_EQ(Controller().UndoSteps(), 0u);
}

TEST_F(AutoEq, EveryControlHasATooltipInEachLanguage) {
    OpenWith(test::ConnectedDefaults());
    LoadMeasurement(MeasurementText(20, 20000, 200));
    WithAutoEq([&](CAutoEqWnd* tool) {
        for (const char* language : {"en", "cn_zh", "ru"}) {
            LanguageService::Instance().SetLanguage(language);
            QStringList titles;
            for (QWidget* w : tool->findChildren<QWidget*>()) {
                // Only buttons, combo boxes and line edits need tooltips; every other widget is
                // skipped.
                if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w) &&
                    !qobject_cast<QLineEdit*>(w))
                    continue;
                // Widgets owned by a combo box belong to it, so they are skipped.
                if (w->parent() && qobject_cast<QComboBox*>(w->parent())) continue;
                const QString tip = w->toolTip().trimmed();
                EXPECT_FALSE(tip.isEmpty()) << w->objectName().toStdString() << " " << language;
                // A tip that still contains "${" is an untranslated key.
                EXPECT_FALSE(tip.contains("${"))
                    << w->objectName().toStdString() << " " << language;
            }
            EXPECT_FALSE(tool->windowTitle().contains("${")) << language;
        }
        // Restores English so later checks read English texts.
        LanguageService::Instance().SetLanguage("en");
    });
}

}  // namespace
}  // namespace kavelo
