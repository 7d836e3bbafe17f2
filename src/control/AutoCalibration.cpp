/*
 * Turns the calibration window's options into a request, runs the worker's poll loop that drives
 * the amplifier's automatic calibration, stores the measured EQ and spectrum records, and maps
 * each reported status to what the window shows. The UI thread writes status, channel and progress
 * into a CalibrationShared set through Accept and OnStatus, and RunCalibrationPoll on the worker
 * reads them to decide what to fetch next. A run goes Begin, the poll loop, OnStatus for each
 * report, then OnPollEnded when the thread returns; Keep, Discard or CloseCommand then send the
 * decision on the result.
 */
#include "control/AutoCalibration.h"

#include <algorithm>
#include <iterator>

#include "base/Log.h"
#include "device/DeviceLink.h"

namespace kavelo {

namespace {

// The 31 centre frequencies given to the flat bands, indexed by band number.
constexpr std::array<int, kEqBands> kIsoCentres = {
    20,  25,   31,   40,   50,   63,   80,   100,  125,  160,  200,  250,   315,   400,   500,  630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

// The spectrum arrives in 13 requests of 9 points and one of the last 4.
constexpr int kSpectrumChunk = 9;
// The EQ arrives in two requests.
constexpr int kEqFirstChunkLast = 5;

bool ValidChannel(int channel) { return channel >= 0 && channel < kOutputChannels; }

}  // namespace

// Example: channels 0 and 2 checked give mask 0b101, that is 5.
std::uint16_t IrcChannelMask(const std::array<bool, kOutputChannels>& checked) {
    std::uint16_t mask = 0;
    for (int i = 0; i < kOutputChannels; ++i)
        if (checked[i]) mask = static_cast<std::uint16_t>(mask | (1u << i));
    return mask;
}

// Only the first checked target counts: targets 3 and 5 checked give 4.
std::uint8_t IrcEqMode(const std::array<bool, kCalibrationTargets>& checked) {
    for (int i = 0; i < kCalibrationTargets; ++i)
        if (checked[i]) return static_cast<std::uint8_t>(i + 1);
    return 0;
}

// Done, fail and exit end the poll loop; every other status keeps it going.
bool IsFinalIrcStatus(int status) {
    return status == IRC_RET_TEST_DONE || status == IRC_RET_TEST_FAIL ||
           status == IRC_RET_TEST_EXIT;
}

// Gain 0, the default Q and enabled at every band, so a fresh EQ changes nothing.
CalibrationBands FlatCalibrationBands() {
    CalibrationBands bands{};
    for (int b = 0; b < kEqBands; ++b) {
        bands[b].eqGain = 0.0f;
        bands[b].eqFactor = kDefaultEqFactor;
        bands[b].freq = kIsoCentres[b];
        bands[b].enable = 1;
    }
    return bands;
}

CalibrationSpectrum DefaultCalibrationSpectrum() {
    CalibrationSpectrum spectrum{};
    // Example: point 120 sits at 20 + 19980 * 120 / 121 = 20 + 19814 = 19834 Hz, so the grid never
    // reaches 20000.
    for (int i = 0; i < kCalibrationSpectrumPoints; ++i)
        spectrum[i] = {0.0f, 20 + 19980 * i / kCalibrationSpectrumPoints};
    return spectrum;
}

// Every channel starts with flat bands and a zero-level spectrum until records arrive.
CalibrationTables::CalibrationTables() {
    mBands.fill(FlatCalibrationBands());
    mSpectrum.fill(DefaultCalibrationSpectrum());
}

bool CalibrationTables::StoreEqBand(const IrcEqBandRecord& r) {
    // Channel and band come from the amplifier, so both are checked before indexing the arrays.
    if (!ValidChannel(r.channel) || r.band < 0 || r.band >= kEqBands) {
        LogPrintA("calibration EQ band dropped: ch(%d), band(%d)\n", r.channel, r.band);
        return false;
    }
    EqBand& band = mBands[r.channel][r.band];
    band.freq = r.frequency;
    band.eqFactor = r.q;
    band.eqGain = r.gain;
    // Any band from 10 up reports the curve as complete, so the window redraws once the computed
    // bands are in.
    return r.band >= kCalibrationLastBand;
}

bool CalibrationTables::StoreSpectrumPoint(const IrcSpectrumRecord& r) {
    if (!ValidChannel(r.channel) || r.band < 0 || r.band >= kCalibrationSpectrumPoints) {
        LogPrintA("calibration spectrum point dropped: ch(%d), point(%d)\n", r.channel, r.band);
        return false;
    }
    mSpectrum[r.channel][r.band] = {r.gain, static_cast<int>(r.frequency)};
    // Only the last point (120) asks for a redraw, so a spectrum fetched in chunks is drawn once.
    return r.band == kCalibrationLastPoint;
}

PollEnd RunCalibrationPoll(DeviceLink& link, LinkClock& clock, CalibrationShared& shared,
                           const CalibrationRequest& request,
                           const std::function<void(int)>& reportProgress) {
    LogPrintA("%s\n", "AutoCalThread begin\n");
    shared.running = true;
    shared.spectrumStepSeen = false;
    // Status 0 is not final, so the loop cannot end before the first poll.
    shared.ircStatus = 0;
    auto stopped = [&] { return shared.stopRequested.load(); };
    // True while the run goes on after the wait.
    auto pause = [&] {
        // The wait ends early when a stop raises wake; a loop turn holds two of these waits, about
        // one second in all.
        clock.WaitMs(kCalibrationHalfPollMs, shared.wake);
        return !stopped();
    };
    PollEnd end = PollEnd::Finished;
    // Modules are selected before the start command so the amplifier runs only the chosen steps.
    link.IRC_Sel_Test_Module(request.module, true);
    link.IRC_Ctrl(kIrcStart, request.channels, request.eqMode, true);
    // The status is written by the UI thread through Accept, so each new report is seen at the
    // next check.
    while (!IsFinalIrcStatus(shared.ircStatus) && !stopped()) {
        // A silent amplifier only slows the loop; a closed link ends it.
        if (!link.IsDeviceOpen()) {
            end = PollEnd::LinkClosed;
            break;
        }
        link.IRC_Get();
        if (!pause()) break;
        // The channel is read after the wait, by which time OnStatus has stored the channel
        // carried with the update.
        const auto channel = static_cast<std::uint8_t>(shared.channel.load());
        switch (shared.ircStatus.load()) {
            case IRC_RET_SPEAKER_RTA_UPDATE:
                // Example: first runs 0, 9, ..., 117 and the last request asks 117 ... 120, so 14
                // requests cover all 121 points; a stop ends them between requests.
                for (int first = 0; first <= kCalibrationLastPoint && !stopped();
                     first += kSpectrumChunk) {
                    const int last = std::min(first + kSpectrumChunk - 1, kCalibrationLastPoint);
                    link.IRC_Get_Spectrum(channel, static_cast<std::uint8_t>(first),
                                          static_cast<std::uint8_t>(last));
                }
                break;
            case IRC_RET_EQ_DATA_UPDATE:
                // Bands 0 ... 5 in the first request, 6 ... 10 in the second.
                link.IRC_Get_EQ(channel, 0, kEqFirstChunkLast);
                if (!stopped())
                    link.IRC_Get_EQ(channel, kEqFirstChunkLast + 1, kCalibrationLastBand);
                break;
            case IRC_RET_TEST_DATA_UPDATE:
                // The flag OnStatus sets for this status skips one progress report and is then
                // cleared.
                if (shared.spectrumStepSeen) {
                    shared.spectrumStepSeen = false;
                    break;
                }
                reportProgress(shared.progress);
                break;
            default:
                reportProgress(shared.progress);
                break;
        }
        if (!pause()) break;
    }
    // When the link closed and a stop was asked as well, the result reads Stopped and the stop
    // command is still sent.
    if (stopped()) {
        end = PollEnd::Stopped;
        link.IRC_Ctrl(kIrcStop, 0, 0, true);
    }
    shared.running = false;
    LogPrintA("%s\n", "AutoCalThread end, pwm->mIrcStatus=0x%x\n");
    return end;
}

// A set exists from construction, so Shared() is usable before the first Begin.
AutoCalibration::AutoCalibration() : mShared(std::make_shared<CalibrationShared>()) {}

void AutoCalibration::SetModule(IrcModule bit, bool on) {
    // Example: module 0b001 with SetModule(kIrcModuleDelay, true) becomes 0b011; off clears only
    // that bit.
    mModule = static_cast<std::uint8_t>(on ? mModule | bit : mModule & ~bit);
    LogPrintA("mIrcModel %02x\n", mModule);
}

CalibrationRequest AutoCalibration::Prepare(const std::array<bool, kOutputChannels>& channels,
                                            const std::array<bool, kCalibrationTargets>& targets) {
    CalibrationRequest request;
    request.module = mModule;
    request.channels = IrcChannelMask(channels);
    request.eqMode = IrcEqMode(targets);
    // The run's EQ mode and modules are copied so toggling options during the run changes neither
    // the keep command nor the steps OnStatus names.
    mEqMode = request.eqMode;
    mRunModule = request.module;
    LogPrintA("mIrcCh = 0x%x\n", request.channels);
    return request;
}

void AutoCalibration::Begin() {
    // A new set, so anyone still holding the previous one through SharedPtr keeps its own values
    // and none of its flags reach this run.
    mShared = std::make_shared<CalibrationShared>();
    mPhase = Phase::Running;
    mSuccess = false;
    mApplied = false;
}

void AutoCalibration::RequestStop() {
    // Only a running run can be stopped; a second stop, or one while idle, does nothing.
    if (mPhase != Phase::Running) return;
    mPhase = Phase::Stopping;
    mShared->stopRequested = true;
    // Raising wake cuts short the current 500 ms wait, so the loop sees the stop at once.
    mShared->wake.Raise();
}

bool AutoCalibration::Accept(int wParam) {
    // The status is stored even after a stop; only the caller's handling of the message is
    // skipped.
    mShared->ircStatus = wParam;
    return !mShared->stopRequested;
}

AutoCalibration::View AutoCalibration::OnStatus(int status, std::int64_t value) {
    static const char* const kStepTips[] = {nullptr,
                                            "${detect_speaker}",
                                            "${detect_level}",
                                            "${detect_location}",
                                            "${adjust_ch_volume}",
                                            "${compensate_eq}",
                                            "${test_freq_response}"};
    static const char* const kFailTips[] = {"${irc_failed_level}",     "${irc_failed_mic}",
                                            "${irc_failed_speaker}",   "${irc_failed_delay}",
                                            "${irc_failed_ch_volume}", "${irc_failed_eq}"};
    const int number = static_cast<int>(value);
    View view;
    switch (status) {
        case IRC_RET_START_TEST:
        case IRC_RET_SPK_STATUS_TEST:
        case IRC_RET_LEVEL_TEST:
        case IRC_RET_DELAY_TEST:
        case IRC_RET_TRIM_TEST:
        case IRC_RET_EQ_TEST:
        case IRC_RET_SPEAKER_RTA_TEST:
            // A step that was not chosen is not named (the amplifier may still pass it).
            if (!(status == IRC_RET_DELAY_TEST && !(mRunModule & kIrcModuleDelay)) &&
                !(status == IRC_RET_EQ_TEST && !(mRunModule & kIrcModuleEq)))
                view.tips = kStepTips[status];
            view.progress = number;
            mShared->progress = number;
            break;
        case IRC_RET_SPEAKER_RTA_UPDATE:
        case IRC_RET_EQ_DATA_UPDATE:
            // The number these updates carry is the channel the loop fetches for next.
            mShared->channel = number;
            break;
        case IRC_RET_TEST_DATA_UPDATE:
            view.tips = "${test_freq_response}";
            mShared->spectrumStepSeen = true;
            break;
        case IRC_RET_TEST_DONE:
        // Exit counts as a success like done, so its result can be kept.
        case IRC_RET_TEST_EXIT:
            view.tips = "${irc_completed}";
            view.progress = number;
            view.runOver = true;
            mShared->progress = number;
            mSuccess = true;
            mPhase = Phase::Idle;
            break;
        case IRC_RET_TEST_FAIL:
            // A failure code outside 0 ... 5 leaves the text as it was.
            if (number >= 0 && number < static_cast<int>(std::size(kFailTips)))
                view.tips = kFailTips[number];
            view.runOver = true;
            view.clearCurves = true;
            mSuccess = false;
            mPhase = Phase::Idle;
            break;
        default:
            break;
    }
    return view;
}

AutoCalibration::View AutoCalibration::OnPollEnded(PollEnd end) {
    View view;
    // Finished with phase Idle means OnStatus already showed the final status; there is nothing
    // more to show.
    if (end == PollEnd::Finished && mPhase == Phase::Idle) return view;
    // A stop, or a link that closed before the amplifier said the run was over.
    view.tips = end == PollEnd::Stopped ? "${irc_stoped}" : "${irc_link_lost}";
    view.runOver = true;
    view.clearCurves = true;
    mPhase = Phase::Idle;
    mSuccess = false;
    mApplied = false;
    return view;
}

AutoCalibration::Command AutoCalibration::Decide(IrcCtrlMode mode) {
    // A decision is made at most once per successful run; DecisionUnanswered reopens it.
    if (mPhase != Phase::Idle || !mSuccess || mApplied) return {};
    mApplied = true;
    // Keep carries the run's EQ mode; discard always sends 0.
    return {true, mode, mode == kIrcKeep ? mEqMode : std::uint8_t{0}};
}

AutoCalibration::Command AutoCalibration::Keep() { return Decide(kIrcKeep); }
AutoCalibration::Command AutoCalibration::Discard() { return Decide(kIrcDiscard); }

AutoCalibration::Command AutoCalibration::CloseCommand(bool keep) const {
    // Already applied: nothing to send. Otherwise a discard goes out, even after a failed run or
    // with no run, unless a successful run is kept.
    if (mApplied) return {};
    if (mSuccess && keep) return {true, kIrcKeep, mEqMode};
    return {true, kIrcDiscard, 0};
}

}  // namespace kavelo
