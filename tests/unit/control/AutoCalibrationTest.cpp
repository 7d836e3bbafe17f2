/*
 * Drives AutoCalibration through whole runs. A start sets module bits with SetModule, then Prepare
 * turns the chosen channels and targets into a CalibrationRequest, and Begin starts the run. Each
 * reported status is passed to Accept and then OnStatus, which returns a View with the tip, the
 * progress and whether the run is over, and updates the Shared state. Stops, lost links and
 * finished polls arrive through OnPollEnded. Once a run has finished, Keep, Discard and the close
 * calls settle the result, and CalibrationTables holds the per-channel band and spectrum records.
 */
#include <gtest/gtest.h>

#include <string>

#include "control/AutoCalibration.h"

// The calibration run's rules without a window: what a start asks for, what each
// reported status shows, when a result may be kept or discarded and what closing does.
namespace kavelo {
namespace {

// A confirmed start of a run with the given steps on the first output.
void StartWithSteps(AutoCalibration& run, int steps) {
    // Every module bit is set or cleared from the mask, so a step left out of the mask is switched
    // off rather than left as it was.
    for (IrcModule bit : {kIrcModuleEq, kIrcModuleDelay, kIrcModulePhase})
        run.SetModule(bit, (steps & bit) != 0);
    // Only output 0 is chosen, and no EQ target is passed, so the request carries eqMode 0.
    std::array<bool, kOutputChannels> channels{};
    channels[0] = true;
    run.Prepare(channels, {});
    // Begin comes after Prepare, which is where the run records the modules it will name.
    run.Begin();
}

TEST(AutoCalibrationRequest, ChannelMaskAndEqModeFromTheOptions) {
    std::array<bool, kOutputChannels> channels{};
    EXPECT_EQ(IrcChannelMask(channels), 0);
    channels[0] = channels[2] = channels[7] = true;
    // Outputs 0, 2 and 7 become bits 0, 2 and 7: 1 + 4 + 128 = 0x85.
    EXPECT_EQ(IrcChannelMask(channels), 0x85);

    struct Row {
        std::initializer_list<int> checked;
        int eqMode;
    };
    // The EQ mode is the checked target's index plus one, and 0 when none is checked. With targets
    // 3 and 5 both checked, the lower one wins and gives 4.
    for (const Row& r : {Row{{}, 0}, Row{{2}, 3}, Row{{0}, 1}, Row{{8}, 9}, Row{{5, 3}, 4}}) {
        std::array<bool, kCalibrationTargets> targets{};
        for (int t : r.checked) targets[t] = true;
        EXPECT_EQ(IrcEqMode(targets), r.eqMode) << r.eqMode;
    }
}

TEST(AutoCalibrationRequest, ModulesAreBitsAndThePreparedRequestCarriesThem) {
    AutoCalibration run;
    run.SetModule(kIrcModulePhase, true);
    run.SetModule(kIrcModuleEq, true);
    run.SetModule(kIrcModulePhase, false);
    run.SetModule(kIrcModuleDelay, true);
    // Clearing the phase bit leaves the other two, so Eq together with Delay makes 0x03.
    EXPECT_EQ(run.Module(), 0x03);
    std::array<bool, kOutputChannels> channels{};
    channels[1] = true;
    std::array<bool, kCalibrationTargets> targets{};
    targets[6] = true;
    const CalibrationRequest request = run.Prepare(channels, targets);
    EXPECT_EQ(request.module, 0x03);
    // Output 1 gives mask 0x02, and target 6 gives eqMode 7 by the same plus-one rule.
    EXPECT_EQ(request.channels, 0x02);
    EXPECT_EQ(request.eqMode, 7);
}

TEST(AutoCalibrationStatus, EachStatusShowsItsStep) {
    struct Row {
        int status;
        std::int64_t value;
        const char* tips;  // nullptr: unchanged
        int progress;      // -1: unchanged
        bool runOver;
    };
    // Statuses 0 to 6 copy the value into the progress. Statuses 7 and 8 change nothing visible,
    // and 9 names a step but keeps the bar. Only 10, 11 and 12 end the run. Status 12 counts as a
    // success even with progress 0, and a failure (11) picks its tip from the value, with value 9
    // giving none.
    const Row rows[] = {
        {0, 5, nullptr, 5, false},
        {1, 10, "${detect_speaker}", 10, false},
        {2, 20, "${detect_level}", 20, false},
        {3, 35, "${detect_location}", 35, false},
        {4, 50, "${adjust_ch_volume}", 50, false},
        {5, 60, "${compensate_eq}", 60, false},
        {6, 70, "${test_freq_response}", 70, false},
        {7, 3, nullptr, -1, false},
        {8, 3, nullptr, -1, false},
        {9, 95, "${test_freq_response}", -1, false},
        {10, 100, "${irc_completed}", 100, true},
        {12, 0, "${irc_completed}", 0, true},
        {11, 0, "${irc_failed_level}", -1, true},
        {11, 1, "${irc_failed_mic}", -1, true},
        {11, 2, "${irc_failed_speaker}", -1, true},
        {11, 3, "${irc_failed_delay}", -1, true},
        {11, 4, "${irc_failed_ch_volume}", -1, true},
        {11, 5, "${irc_failed_eq}", -1, true},
        {11, 9, nullptr, -1, true},
    };
    for (const Row& r : rows) {
        AutoCalibration run;
        StartWithSteps(run, kIrcModuleEq | kIrcModuleDelay | kIrcModulePhase);
        // In a running run Accept lets every status through. The tests always call it before
        // OnStatus.
        ASSERT_TRUE(run.Accept(r.status));
        const AutoCalibration::View view = run.OnStatus(r.status, r.value);
        const std::string what = std::to_string(r.status) + "/" + std::to_string(r.value);
        EXPECT_EQ(view.tips ? std::string(view.tips) : "-", r.tips ? r.tips : "-") << what;
        EXPECT_EQ(view.progress, r.progress) << what;
        EXPECT_EQ(view.runOver, r.runOver) << what;
        EXPECT_EQ(view.clearCurves, r.status == 11) << what;  // a failure has no result
        EXPECT_EQ(run.Success(), r.status == 10 || r.status == 12) << what;
        // The run returns to Idle exactly when the View reports it over.
        EXPECT_EQ(run.GetPhase() == AutoCalibration::Phase::Idle, r.runOver) << what;
    }
}

// The steps that were not chosen are not named while the amplifier passes them;
// the bar still moves. The choice counts as it was at the start.
TEST(AutoCalibrationStatus, OnlyTheChosenStepsAreNamed) {
    struct Row {
        int steps;
        int status;
        const char* tips;
    };
    // With only the phase step chosen, the level test is still named.
    const Row rows[] = {
        {kIrcModuleEq, IRC_RET_DELAY_TEST, nullptr},
        {kIrcModuleEq, IRC_RET_EQ_TEST, "${compensate_eq}"},
        {kIrcModuleDelay, IRC_RET_DELAY_TEST, "${detect_location}"},
        {kIrcModuleDelay, IRC_RET_EQ_TEST, nullptr},
        {kIrcModulePhase, IRC_RET_LEVEL_TEST, "${detect_level}"},
    };
    for (const Row& r : rows) {
        AutoCalibration run;
        StartWithSteps(run, r.steps);
        run.SetModule(kIrcModuleEq, true);  // changed after the start: not this run's
        run.SetModule(kIrcModuleDelay, true);
        // The value 40 becomes the progress whether or not the step is named.
        const AutoCalibration::View view = run.OnStatus(r.status, 40);
        const std::string what = std::to_string(r.steps) + "/" + std::to_string(r.status);
        EXPECT_EQ(view.tips ? std::string(view.tips) : "-", r.tips ? r.tips : "-") << what;
        EXPECT_EQ(view.progress, 40) << what;
    }
}

// Begin without Prepare is enough for the Shared state to follow the announcements.
TEST(AutoCalibrationStatus, AnnouncementsNameTheChannelForTheWorker) {
    AutoCalibration run;
    run.Begin();
    // A speaker RTA update carries the channel number as its value.
    run.OnStatus(IRC_RET_SPEAKER_RTA_UPDATE, 6);
    EXPECT_EQ(run.Shared().channel, 6);
    run.OnStatus(IRC_RET_TEST_DATA_UPDATE, 95);
    EXPECT_TRUE(run.Shared().spectrumStepSeen);
    // The value of an EQ step is mirrored into Shared().progress as well as the View.
    run.OnStatus(IRC_RET_EQ_TEST, 60);
    EXPECT_EQ(run.Shared().progress, 60);
}

TEST(AutoCalibrationStatus, AfterAStopNothingIsTakenButTheStatusIsKept) {
    AutoCalibration run;
    run.Begin();
    // A stop moves the run to Stopping and raises the wake flag.
    run.RequestStop();
    EXPECT_EQ(run.GetPhase(), AutoCalibration::Phase::Stopping);
    EXPECT_TRUE(run.Shared().wake.IsRaised());
    // Once stopping, even the final status is refused by Accept, yet it is still recorded in
    // Shared().ircStatus.
    EXPECT_FALSE(run.Accept(IRC_RET_TEST_DONE));
    EXPECT_EQ(run.Shared().ircStatus, IRC_RET_TEST_DONE);
    // Only the end of the poll closes a stopped run. It is not a success and its curves are
    // cleared.
    const AutoCalibration::View view = run.OnPollEnded(PollEnd::Stopped);
    EXPECT_STREQ(view.tips, "${irc_stoped}");
    EXPECT_TRUE(view.runOver);
    EXPECT_TRUE(view.clearCurves);
    EXPECT_FALSE(run.Success());
    EXPECT_EQ(run.GetPhase(), AutoCalibration::Phase::Idle);
}

TEST(AutoCalibrationStatus, ALinkClosingUnderTheRunEndsIt) {
    AutoCalibration run;
    run.Begin();
    // A link closing mid-run ends it at once, with the lost-link tip and cleared curves.
    const AutoCalibration::View view = run.OnPollEnded(PollEnd::LinkClosed);
    EXPECT_STREQ(view.tips, "${irc_link_lost}");
    EXPECT_TRUE(view.clearCurves);
    EXPECT_EQ(run.GetPhase(), AutoCalibration::Phase::Idle);
    // A run that ended with its final status has already been shown.
    AutoCalibration finished;
    finished.Begin();
    finished.OnStatus(IRC_RET_TEST_DONE, 100);
    // A finished poll after a final status adds no tip, and the success remains.
    EXPECT_EQ(finished.OnPollEnded(PollEnd::Finished).tips, nullptr);
    EXPECT_TRUE(finished.Success());
}

// Keep, discard and the three ways of closing.
TEST(AutoCalibrationResult, DecisionsNeedAFinishedUndecidedRun) {
    // Each call builds a run with only the EQ step, the given target (or none when negative) and
    // no outputs, finished with status 10 at 100.
    auto finished = [](int eqModeTarget) {
        AutoCalibration run;
        run.SetModule(kIrcModuleEq, true);
        std::array<bool, kCalibrationTargets> targets{};
        if (eqModeTarget >= 0) targets[eqModeTarget] = true;
        run.Prepare({}, targets);
        run.Begin();
        run.OnStatus(IRC_RET_TEST_DONE, 100);
        return run;
    };
    AutoCalibration idle;
    // Keep and Discard send nothing unless the run has finished.
    EXPECT_FALSE(idle.Keep().send);
    AutoCalibration running;
    running.Begin();
    EXPECT_FALSE(running.Discard().send);

    AutoCalibration kept = finished(2);
    const AutoCalibration::Command keep = kept.Keep();
    EXPECT_TRUE(keep.send);
    EXPECT_EQ(keep.mode, kIrcKeep);
    // Target 2 maps to eqMode 3 in the keep command.
    EXPECT_EQ(keep.eqMode, 3);
    // After Keep the run counts as decided: a later Discard is refused, no question is asked on
    // close, and closing sends nothing.
    EXPECT_FALSE(kept.Discard().send);  // decided once
    EXPECT_FALSE(kept.AskApplyOnClose());
    EXPECT_FALSE(kept.CloseCommand(false).send);
    EXPECT_EQ(kept.CloseResult(false), 1);

    AutoCalibration discarded = finished(-1);
    EXPECT_EQ(discarded.Discard().mode, kIrcDiscard);
    EXPECT_EQ(discarded.CloseResult(false), 1);  // the amplifier's data is read again

    // A finished run left undecided asks on close. Answering yes sends a keep with eqMode 5 for
    // target 4, and no sends a discard.
    AutoCalibration undecided = finished(4);
    EXPECT_TRUE(undecided.AskApplyOnClose());
    EXPECT_EQ(undecided.CloseCommand(true).mode, kIrcKeep);
    EXPECT_EQ(undecided.CloseCommand(true).eqMode, 5);
    EXPECT_EQ(undecided.CloseResult(true), 1);
    // Asking for the close command does not settle the run: after two yes commands a no still
    // yields a discard.
    EXPECT_EQ(undecided.CloseCommand(false).mode, kIrcDiscard);
    EXPECT_EQ(undecided.CloseResult(false), 0);

    AutoCalibration unanswered = finished(0);
    ASSERT_TRUE(unanswered.Keep().send);
    // DecisionUnanswered reopens a decision already sent, so the close question comes back and
    // Keep may be sent again.
    unanswered.DecisionUnanswered();
    EXPECT_TRUE(unanswered.AskApplyOnClose());
    EXPECT_TRUE(unanswered.Keep().send);

    // A run never started asks nothing, yet its close command still sends a discard whatever the
    // answer, with result 0.
    AutoCalibration never;
    EXPECT_FALSE(never.AskApplyOnClose());
    EXPECT_TRUE(never.CloseCommand(true).send);
    EXPECT_EQ(never.CloseCommand(true).mode, kIrcDiscard);
    EXPECT_EQ(never.CloseResult(true), 0);
}

TEST(CalibrationTables, StartFlatAtTheIsoCentresAndTheSpectrumGrid) {
    const CalibrationTables tables;
    // Each channel starts with 31 bands from 20 Hz to 20 kHz, all flat, enabled and at Q 5.8.
    const CalibrationBands& bands = tables.Bands(5);
    EXPECT_EQ(bands[0].freq, 20);
    EXPECT_EQ(bands[17].freq, 1000);
    EXPECT_EQ(bands[30].freq, 20000);
    for (const EqBand& b : bands) {
        EXPECT_EQ(b.eqGain, 0.0f);
        EXPECT_FLOAT_EQ(b.eqFactor, 5.8f);
        EXPECT_EQ(b.enable, 1);
    }
    EXPECT_EQ(tables.Spectrum(3)[0].freq, 20);
    EXPECT_EQ(tables.Spectrum(3)[1].freq, 185);  // 20 + 19980 / 121
    // The 121 spectrum points are 165.12 Hz apart, so point 120 is 20 + 120 × 165.12 ≈ 19834.9,
    // kept as 19834.
    EXPECT_EQ(tables.Spectrum(3)[120].freq, 19834);
}

TEST(CalibrationTables, RecordsLandInTheirSlotsAndTheLastOneCompletesTheCurve) {
    CalibrationTables tables;
    // The return value reports a completed curve: index 9 of channel 2 gives false and index 10
    // gives true.
    EXPECT_FALSE(tables.StoreEqBand({2, 9, 5000, 1.41f, -2.5f}));
    EXPECT_TRUE(tables.StoreEqBand({2, 10, 10000, 1.41f, 3.0f}));
    EXPECT_EQ(tables.Bands(2)[9].freq, 5000);
    EXPECT_FLOAT_EQ(tables.Bands(2)[9].eqGain, -2.5f);
    EXPECT_FLOAT_EQ(tables.Bands(2)[10].eqFactor, 1.41f);
    // Band 9 of channel 1 keeps its default 160 Hz.
    EXPECT_EQ(tables.Bands(1)[9].freq, 160);  // the other channels keep theirs

    // Only the last spectrum index, 120, reports the curve complete.
    EXPECT_FALSE(tables.StoreSpectrumPoint({4, 119, 19670.75f, -3.25f}));
    EXPECT_TRUE(tables.StoreSpectrumPoint({4, 120, 19834.99f, 1.5f}));
    EXPECT_EQ(tables.Spectrum(4)[119].freq, 19670);  // toward zero
    EXPECT_FLOAT_EQ(tables.Spectrum(4)[120].level, 1.5f);
}

TEST(CalibrationTables, RecordsOutsideTheTablesAreDropped) {
    CalibrationTables tables;
    const CalibrationTables untouched;
    // Channels 8 and −1 are out of range, and so are band indices 31 and −2.
    const IrcEqBandRecord bands[] = {
        {8, 0, 100, 1, 1}, {-1, 0, 100, 1, 1}, {0, 31, 100, 1, 1}, {0, -2, 100, 1, 1}};
    for (const IrcEqBandRecord& r : bands) EXPECT_FALSE(tables.StoreEqBand(r));
    // Spectrum channel 9 and indices 121 and −1 are refused as well.
    const IrcSpectrumRecord points[] = {{9, 120, 100, 1}, {0, 121, 100, 1}, {0, -1, 100, 1}};
    for (const IrcSpectrumRecord& r : points) EXPECT_FALSE(tables.StoreSpectrumPoint(r));
    // A fresh table is the reference: no refused record may have moved any channel's band or
    // spectrum slot.
    for (int c = 0; c < kOutputChannels; ++c) {
        for (int b = 0; b < kEqBands; ++b)
            EXPECT_EQ(tables.Bands(c)[b].freq, untouched.Bands(c)[b].freq);
        for (int i = 0; i < kCalibrationSpectrumPoints; ++i)
            EXPECT_EQ(tables.Spectrum(c)[i].level, untouched.Spectrum(c)[i].level);
    }
}

}  // namespace
}  // namespace kavelo
