/*
 * Runs the automatic calibration window. It binds the layout's graph and options, restores the
 * saved step and target choices, and keeps per-output eq, spectrum and target curves that it hands
 * to the graph filtered by the display options. Start spawns a worker thread that drives
 * RunCalibrationPoll and posts progress and its end back through the shared mSelf sink. The link's
 * records arrive as WM_READ_IRC_VALUE through the process-lived IrcSink, are filtered by mRun and
 * turned into tips, distances and curves. Every close passes RequestClose or done, which refuse
 * while Busy() and may ask whether to keep the result. ShowAutoCalWindow minimises the owner while
 * the window runs modally; RunAutoCalibration reconnects the device when the result is 1.
 */
#include "windows/AutoCalWnd.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "base/Log.h"
#include "controller/EqualizerManager.h"
#include "device/DeviceLink.h"
#include "graph/ControlAttributes.h"
#include "ui/LanguageService.h"
#include "ui/Prompts.h"
#include "ui/ScreenDpi.h"
#include "ui/WindowMessage.h"

namespace kavelo {

namespace {

static_assert(kCalibrationSpectrumPoints == kSpectrumPoints,
              "the graph draws the spectrum the amplifier measures");

// Clock override installed by SetAutoCalClock; while null, AutoCalClock falls back to
// DefaultLinkClock.
LinkClock* gAutoCalClock = nullptr;

LinkClock& AutoCalClock() { return gAutoCalClock ? *gAutoCalClock : DefaultLinkClock(); }

// The link may post a late record at any time from its reading threads, so the
// sink in its slot lives as long as the process; each window borrows it while open.
QtMessageSink& IrcSink() {
    // A function-local static is built on first use and lives until exit, so the pointer stored in
    // mLink.IrcReceiver never dangles when a window goes away.
    static QtMessageSink sink(nullptr);
    return sink;
}

QByteArray Utf8(const QString& s) { return s.toUtf8(); }

// A missing option reads as unchecked, so controls absent from the layout behave as switched off.
bool Checked(const QAbstractButton* option) { return option && WindowImplBase::IsSelected(option); }

void Enable(QAbstractButton* button, bool on) {
    if (button) button->setEnabled(on);
}

const QString kTipsTitle = QStringLiteral("${tips}");

// The step options and the module bit each stands for.
struct StepOption {
    const char* name;
    IrcModule bit;
};
// Each option's bit is combined into the module mask of mRun, and that mask is what gets saved
// under kStepsKey.
constexpr StepOption kStepOptions[] = {
    {"irc_eq", kIrcModuleEq}, {"irc_delay", kIrcModuleDelay}, {"irc_phase", kIrcModulePhase}};

const QString kStepsKey = QStringLiteral("irc_steps");
const QString kTargetKey = QStringLiteral("irc_target");

// A legend entry: a short line as the graph draws it. Without a colour, it runs
// through the outputs' colours (the set is drawn in each output's own).
QIcon LineIcon(int height, Qt::PenStyle style, std::optional<QColor> color = std::nullopt) {
    // Never under 8 pixels tall and always twice as wide; a 12-pixel text gives a 24×12 pixmap.
    const int kHeight = std::max(8, height), kWidth = 2 * kHeight;
    QPixmap pixmap(kWidth, kHeight);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient outputs(0, 0, kWidth, 0);
    const auto& palette = UIEqualizerAc::kEqPalette;
    // Gradient stops are spread evenly across the width: with n colours, stop i sits at i/(n-1),
    // so the first and last colours reach the ends.
    for (std::size_t i = 0; i < palette.size(); ++i)
        outputs.setColorAt(static_cast<double>(i) / static_cast<double>(palette.size() - 1),
                           QColor::fromRgba(palette[i]));
    // Pen width is a fifth of the height but at least 2; a 20-pixel icon gets a 4-pixel line.
    QPen pen(color ? QBrush(*color) : QBrush(outputs), std::max(2.0, kHeight / 5.0), style);
    p.setPen(pen);
    p.drawLine(QPointF(1, kHeight / 2.0), QPointF(kWidth - 1, kHeight / 2.0));
    return QIcon(pixmap);
}

// The legend line on `button`, as tall as its text at the window's scale.
void SetLegend(QAbstractButton* button, Qt::PenStyle style,
               std::optional<QColor> color = std::nullopt) {
    if (!button) return;
    // The height follows the pixel size ScaledFont reports for the button, so the line matches the
    // scaled text.
    const int height = ScaledFont(button).pixelSize();
    button->setIcon(LineIcon(height, style, color));
    // Same 8-pixel floor and 2:1 ratio as LineIcon, so the pixmap is shown at its own size.
    button->setIconSize(QSize(2 * std::max(8, height), std::max(8, height)));
}

}  // namespace

// Returns the previous clock so a caller can restore it; only windows opened afterwards through
// ShowAutoCalWindow pick up the new one, and null reverts to DefaultLinkClock.
LinkClock* SetAutoCalClock(LinkClock* clock) {
    LinkClock* previous = gAutoCalClock;
    gAutoCalClock = clock;
    return previous;
}

// Each output's role is read from the scene once; a role of 0 later disables that output. mSelf is
// a shared sink aimed at this window, and the worker keeps its own shared_ptr copy of it.
CAutoCalWnd::CAutoCalWnd(QWidget* owner, const DspState& scene, DeviceLink& link, LinkClock& clock,
                         SettingKeys keys)
    : WindowImplBase(owner),
      mLink(link),
      mClock(clock),
      mKeys(std::move(keys)),
      mSelf(std::make_shared<QtMessageSink>(this)) {
    // Draws its own title bar. A window of its own rather than a child of the main
    // window: the main window is minimised meanwhile and must not take it along.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    for (int c = 0; c < kOutputChannels; ++c) mRoles[c] = scene.outputs[c];
}

CAutoCalWnd::~CAutoCalWnd() {
    // Unhooks the link only if it still points at the shared sink, then resets both sinks before
    // any worker is stopped.
    if (mLink.IrcReceiver == &IrcSink()) mLink.IrcReceiver = nullptr;
    IrcSink().Reset();
    mSelf->Reset();
    // A running worker is asked to stop and its shared wake flag is raised before the join, so the
    // destructor waits only for the loop to finish.
    if (mWorker.joinable()) {
        LogPrintA("calibration window destroyed: stopping the run\n");
        mRun.RequestStop();
        mRun.Shared().wake.Raise();
        mWorker.join();
    }
}

// True only while a worker thread exists and its shared state still says running.
bool CAutoCalWnd::PollRunning() const { return mWorker.joinable() && mRun.Shared().running; }

void CAutoCalWnd::InitWindow() {
    // Scaling comes first so the legend icons built in BindControls use the scaled font sizes.
    ApplyDpi(StartupDpiFromScreens());
    BindControls();
    RestoreChoices();
    for (int c = 0; c < kOutputChannels; ++c) {
        QAbstractButton* option = mChannelOptions[c];
        if (option) {
            // Only output 0 keeps the layout's check state; the others start unchecked, without
            // notifying.
            if (c > 0) SetSelected(option, false, false);
            option->setVisible(true);
        }
        // Byte flags rather than bools because Flags hands this array to the graph as uint8 data.
        mShow[c] = Checked(option) ? 1 : 0;
        ComputeEqCurve(c);
        ComputeSpectrumCurve(c);
        // An output without a speaker is not calibrated and never drawn.
        if (mRoles[c] == 0) {
            if (option) {
                SetSelected(option, false, false);
                option->setEnabled(false);
            }
            mShow[c] = 0;
        }
    }
    ComputeTargetCurves();
    HandOverEq();
    HandOverSpectrum();
    HandOverTarget(false);
    // Hooked last: records from the link reach this window only once its curves and controls
    // exist.
    IrcSink().SetReceiver(this);
    mLink.IrcReceiver = &IrcSink();
    // Until this is set Notify ignores "selectchanged", so layout set-up cannot change display or
    // saved choices.
    mReady = true;
}

void CAutoCalWnd::BindControls() {
    mCloseBtn = FindControl<QAbstractButton>(QStringLiteral("closebtn"));
    mStartBtn = FindControl<QAbstractButton>(QStringLiteral("start_auto_cal"));
    mTips = FindControl<QLabel>(QStringLiteral("tips"));
    mProgress = FindControl<QProgressBar>(QStringLiteral("progress"));
    mGraph = FindControl<UIEqualizerAc>(QStringLiteral("equalizer_ac"));
    // Options are named ch_checkbox_0, ch_checkbox_1 and so on; a missing one stays null and each
    // later use checks for that.
    for (int c = 0; c < kOutputChannels; ++c)
        mChannelOptions[c] = FindControl<QAbstractButton>(QStringLiteral("ch_checkbox_%1").arg(c));
    for (int t = 0; t < kCalibrationTargets; ++t)
        mTargetOptions[t] = FindControl<QAbstractButton>(QStringLiteral("audio_effect_%1").arg(t));
    // The display options start as the layout shows them.
    mDisplaySpk = Checked(FindControl<QAbstractButton>(QStringLiteral("display_spk")));
    mDisplayEq = Checked(FindControl<QAbstractButton>(QStringLiteral("display_eq")));
    mDisplayTarget = Checked(FindControl<QAbstractButton>(QStringLiteral("display_target")));
    // The progress bar counts percent, as posted by the worker and by ShowView.
    if (mProgress) mProgress->setRange(0, 100);
    // The graph's legend: each output's colour on its option, each set's line on
    // the button that shows it.
    for (int c = 0; c < kOutputChannels; ++c)
        SetLegend(mChannelOptions[c], Qt::SolidLine,
                  QColor::fromRgba(UIEqualizerAc::kEqPalette[c]));
    SetLegend(FindControl<QAbstractButton>(QStringLiteral("display_spk")), Qt::SolidLine);
    SetLegend(FindControl<QAbstractButton>(QStringLiteral("display_eq")), Qt::DashLine);
    SetLegend(FindControl<QAbstractButton>(QStringLiteral("display_target")), Qt::SolidLine,
              QColor::fromRgba(UIEqualizerAc::kTargetColor));
}

void CAutoCalWnd::RestoreChoices() {
    // -1 means nothing was saved: the layout's step options and mRun's modules then stay as they
    // are; otherwise each option follows its bit in the saved mask.
    const int steps = mKeys.Get(kStepsKey, -1);
    if (steps >= 0) {
        for (const StepOption& step : kStepOptions) {
            const bool on = (steps & step.bit) != 0;
            SetSelected(FindControl<QAbstractButton>(QLatin1String(step.name)), on, false);
            mRun.SetModule(step.bit, on);
        }
    }
    // A saved index out of range or without its option is ignored; selecting without notify keeps
    // the choice from being saved again.
    const int target = mKeys.Get(kTargetKey, -1);
    if (target >= 0 && target < kCalibrationTargets && mTargetOptions[target])
        SetSelected(mTargetOptions[target], true, false);
}

// ---- curves --------------------------------------------------------------------------------

void CAutoCalWnd::ComputeEqCurve(int c) {
    // Turns the output's stored band table into its drawable response curve.
    ComputeCalibrationResponse(mTables.Bands(c).data(), kEqBands, mEqCurves[c]);
}

void CAutoCalWnd::ComputeSpectrumCurve(int c) {
    const CalibrationSpectrum& points = mTables.Spectrum(c);
    for (int i = 0; i < kCalibrationSpectrumPoints; ++i) {
        mSpectrumCurves[c].freq[i] = points[i].freq;
        mSpectrumCurves[c].db[i] = points[i].level;
    }
}

// Resets the tables to a default-constructed set, redraws every output from it, and hides and
// empties the "ch_N: " distance labels that ShowDistance filled.
void CAutoCalWnd::ClearResult() {
    mTables = CalibrationTables();
    for (int c = 0; c < kOutputChannels; ++c) {
        ComputeEqCurve(c);
        ComputeSpectrumCurve(c);
        if (auto* distance = FindControl<QLabel>(QStringLiteral("ch_%1: ").arg(c))) {
            distance->setVisible(false);
            distance->clear();
        }
    }
    HandOverEq();
    HandOverSpectrum();
}

void CAutoCalWnd::ComputeTargetCurves() {
    // The presets are the amplifier's; drawn here is the flat line they start from.
    for (int c = 0; c < kOutputChannels; ++c) {
        // Every output gets the same flat band set.
        const CalibrationBands target = FlatCalibrationBands();
        ComputeCalibrationResponse(target.data(), kEqBands, mTargetCurves[c]);
    }
}

// When a set is not displayed, all-zero flags go out, so the graph receives the curves but draws
// none.
std::array<std::uint8_t, kOutputChannels> CAutoCalWnd::Flags(bool displayed) const {
    return displayed ? mShow : std::array<std::uint8_t, kOutputChannels>{};
}

void CAutoCalWnd::HandOverEq() {
    if (mGraph) mGraph->SetEqCurves(mEqCurves.data(), kOutputChannels, Flags(mDisplayEq).data());
}

void CAutoCalWnd::HandOverSpectrum() {
    if (mGraph)
        mGraph->SetSpectrumCurves(mSpectrumCurves.data(), kOutputChannels,
                                  Flags(mDisplaySpk).data());
}

// `force` draws the target curves for the shown outputs even while display_target is off; choosing
// a target option uses this.
void CAutoCalWnd::HandOverTarget(bool force) {
    if (mGraph)
        mGraph->SetTargetCurves(mTargetCurves.data(), kOutputChannels,
                                Flags(force || mDisplayTarget).data());
}

// ---- notifications -------------------------------------------------------------------------

void CAutoCalWnd::Notify(TNotifyUI& msg) {
    LogPrintA("Notify %s\n", Utf8(msg.sType).constData());
    const QString name = msg.pSender ? msg.pSender->objectName() : QString();
    // Ignored until InitWindow has finished.
    if (msg.sType == QLatin1String("selectchanged") && mReady) {
        LogPrintA("on option %s DUI_MSGTYPE_SELECTCHANGED index ", Utf8(name).constData());
        LogPrintA("%d\n", UserData(msg.pSender));
        OnSelectChanged(qobject_cast<QAbstractButton*>(msg.pSender), name);
    } else if (msg.sType == QLatin1String("click")) {
        // The close button is matched without regard to case.
        if (name.compare(QLatin1String("closebtn"), Qt::CaseInsensitive) == 0) {
            RequestClose();
            return;  // the base would close at once
        }
        if (name == QLatin1String("start_auto_cal")) {
            OnStartStop();
        } else if (name == QLatin1String("irc_save_data")) {
            OnDecision(true);
        } else if (name == QLatin1String("irc_cancel_data")) {
            OnDecision(false);
        }
    }
    // Every notification, including the clicks handled above, still reaches the base.
    WindowImplBase::Notify(msg);
}

void CAutoCalWnd::OnSelectChanged(QAbstractButton* option, const QString& name) {
    // `on` is the option's state after the change.
    const bool on = Checked(option);
    if (name == QLatin1String("display_eq")) {
        mDisplayEq = on;
        HandOverEq();
    } else if (name == QLatin1String("display_spk")) {
        mDisplaySpk = on;
        HandOverSpectrum();
    } else if (name == QLatin1String("display_target")) {
        mDisplayTarget = on;
        HandOverTarget(false);
    } else if (name == QLatin1String("audio_effect_0") ||
               name == QLatin1String("audio_effect_null")) {
        ComputeTargetCurves();
        HandOverTarget(true);
    } else if (name.startsWith(QLatin1String("ch_checkbox_"))) {
        // The output index comes from the control's UserData, not from its name; an index out of
        // range returns before anything is saved.
        const int c = UserData(option);
        if (c < 0 || c >= kOutputChannels) return;
        mShow[c] = on ? 1 : 0;
        HandOverEq();
        HandOverSpectrum();
    } else if (name.startsWith(QLatin1String("irc_"))) {
        for (const StepOption& step : kStepOptions) {
            if (name != QLatin1String(step.name)) continue;
            mRun.SetModule(step.bit, on);
            // Only the phase option is logged here.
            if (step.bit == kIrcModulePhase) LogPrintA("mOptionIrcDelay %d\n", on ? 1 : 0);
            // The whole module mask after the change is saved, not the single bit.
            mKeys.Set(kStepsKey, mRun.Module());
        }
    }
    // Only selecting a target saves its index; deselecting leaves the stored one.
    if (on && name.startsWith(QLatin1String("audio_effect_"))) {
        for (int t = 0; t < kCalibrationTargets; ++t)
            if (option == mTargetOptions[t]) mKeys.Set(kTargetKey, t);
    }
}

std::array<bool, kOutputChannels> CAutoCalWnd::CheckedChannels() const {
    std::array<bool, kOutputChannels> checked{};
    for (int c = 0; c < kOutputChannels; ++c) checked[c] = Checked(mChannelOptions[c]);
    return checked;
}

std::array<bool, kCalibrationTargets> CAutoCalWnd::CheckedTargets() const {
    std::array<bool, kCalibrationTargets> checked{};
    for (int t = 0; t < kCalibrationTargets; ++t) checked[t] = Checked(mTargetOptions[t]);
    return checked;
}

// ---- start, stop and the worker ------------------------------------------------------------

void CAutoCalWnd::OnStartStop() {
    // Stopping needs no module: whatever the options say now, a run is told to stop.
    if (mRun.GetPhase() == AutoCalibration::Phase::Running) {
        // Stopping is allowed whatever modules are chosen.
        LogPrintA("calibration: stop requested\n");
        mRun.RequestStop();
        // It ends once the amplifier has been told; the worker reports that.
        Enable(mStartBtn, false);
        // The start button stays disabled until OnPollEnded re-enables it.
        return;
    }
    // A click during stopping does nothing.
    if (mRun.GetPhase() == AutoCalibration::Phase::Stopping) return;
    // With no module chosen only a warning with a single confirm button is shown.
    if (mRun.Module() == 0) {
        const QString labels[3] = {QStringLiteral("${confirm}"), QString(), QString()};
        ShowMessage(this, kTipsTitle, QStringLiteral("${irc_option_warning_tips}"), labels, 1);
        return;
    }
    const QString labels[3] = {QStringLiteral("${confirm}"), QStringLiteral("${cancel}"),
                               QString()};
    // ShowMessage returns 1 for the first label, here confirm; any other answer leaves the pending
    // result untouched.
    if (mRun.Undecided()) {
        // A new run replaces the result the amplifier holds: not without asking.
        if (ShowMessage(this, kTipsTitle, QStringLiteral("${irc_restart_tips}"), labels, 2) != 1)
            return;
        // Rechecked after the modal question: a close, a disconnect or a decision may have
        // happened while it was open.
        if (mClosing || mCloseForDisconnect || !mRun.Undecided()) return;
        // If the amplifier does not answer the discard, no new run starts.
        if (!SendDecision(mRun.Discard())) {
            mRun.DecisionUnanswered();
            SetControlText(mTips, QStringLiteral("${irc_no_answer}"));
            return;
        }
        SetControlText(mTips, QStringLiteral("${irc_canceled}"));
    }
    // The request is taken from the options as checked now, before the final warning is asked.
    const CalibrationRequest request = mRun.Prepare(CheckedChannels(), CheckedTargets());
    if (ShowMessage(this, kTipsTitle, QStringLiteral("${irc_warning_tips}"), labels, 2) != 1)
        return;
    if (mClosing || mCloseForDisconnect) return;  // the window went away under the question
    StartRun(request);
}

void CAutoCalWnd::StartRun(const CalibrationRequest& request) {
    // Any earlier thread must be joined first, since assigning to a joinable std::thread calls
    // std::terminate.
    JoinWorker();
    mRun.Begin();
    ClearResult();
    SetControlText(mStartBtn, QStringLiteral("${stop}"));
    SetControlText(mTips, QStringLiteral("${start_irc_tips}"));
    mCloseRefused = false;
    // The x stays enabled: a click on it says why the window stays, as Esc does.
    const std::shared_ptr<CalibrationShared> shared = mRun.SharedPtr();
    const std::shared_ptr<QtMessageSink> self = mSelf;
    // Each run gets a fresh number; OnPollEnded ignores end messages carrying any other number.
    const std::int64_t run = ++mRunNumber;
    DeviceLink& link = mLink;
    LinkClock& clock = mClock;
    // Link and clock are captured by reference, and the destructor joins the thread before the
    // window's members go; the shared state and sink are shared_ptr copies held by the thread
    // itself.
    mWorker = std::thread([&link, &clock, shared, self, request, run] {
        const PollEnd end = RunCalibrationPoll(link, clock, *shared, request, [&self](int p) {
            // The percent travels in wParam with an empty payload.
            self->Post(DeviceMessage{WM_IRC_PROGRESS, static_cast<std::uintptr_t>(p), {}});
        });
        // The end reason goes in wParam and the run number as the payload.
        self->Post(DeviceMessage{WM_IRC_POLL_ENDED, static_cast<std::uintptr_t>(end), run});
    });
}

void CAutoCalWnd::JoinWorker() {
    // Returns at once when no thread was started or it was already joined.
    if (!mWorker.joinable()) return;
    // Its loop is over or about to be: a final status arrived or a stop was asked.
    mRun.Shared().wake.Raise();
    mWorker.join();
}

void CAutoCalWnd::OnPollEnded(PollEnd end, std::int64_t run) {
    if (run != mRunNumber) return;  // a run already joined before the next began
    // The thread has already posted its end, so this join does not wait on the loop.
    JoinWorker();
    ShowView(mRun.OnPollEnded(end));
    Enable(mStartBtn, true);
    // A disconnect that arrived during the run was deferred until now.
    if (mCloseForDisconnect) {
        mClosing = true;
        // Goes to the base directly: this class's done would refuse while Busy() still holds.
        WindowImplBase::done(0);
    }
}

void CAutoCalWnd::CloseForDisconnect() {
    LogPrintA("calibration window closed: the amplifier is disconnected\n");
    mCloseForDisconnect = true;
    // While busy, only a stop is requested and the close is left to OnPollEnded.
    if (Busy()) {
        mRun.RequestStop();
        return;  // closes when the worker reports its end
    }
    JoinWorker();
    mClosing = true;
    WindowImplBase::done(0);
}

// ---- what the amplifier reports ------------------------------------------------------------

bool CAutoCalWnd::HandleCustomMessage(int id, std::uintptr_t wParam, const Payload& lParam,
                                      const QString&) {
    // Any other id returns false and is left to the caller.
    switch (id) {
        case WM_READ_IRC_VALUE:
            OnIrcValue(static_cast<int>(wParam), lParam);
            return true;
        case WM_IRC_PROGRESS:
            if (mProgress) mProgress->setValue(static_cast<int>(wParam));
            return true;
        case WM_IRC_POLL_ENDED: {
            const auto* run = std::get_if<std::int64_t>(&lParam);
            // A missing run number becomes -1 before it is compared with mRunNumber.
            OnPollEnded(static_cast<PollEnd>(wParam), run ? *run : -1);
            return true;
        }
        default:
            return false;
    }
}

void CAutoCalWnd::OnIrcValue(int wParam, const Payload& value) {
    // mRun decides which records and statuses count in its current phase.
    if (!mRun.Accept(wParam)) return;
    switch (wParam) {
        case IRC_DISTANCE_RECORD:
            // A record whose payload is of another type is dropped.
            if (const auto* r = std::get_if<IrcValueRecord>(&value)) ShowDistance(*r);
            return;
        case IRC_EQ_RECORD:
            if (const auto* r = std::get_if<IrcEqBandRecord>(&value)) StoreEqBand(*r);
            return;
        case IRC_SPECTRUM_RECORD:
            if (const auto* r = std::get_if<IrcSpectrumRecord>(&value)) StoreSpectrumPoint(*r);
            return;
        default:
            break;
    }
    // Only statuses from IRC_RET_START_TEST to IRC_RET_TEST_EXIT, inclusive, reach mRun.OnStatus;
    // a missing number counts as 0.
    if (wParam < IRC_RET_START_TEST || wParam > IRC_RET_TEST_EXIT) return;
    const auto* number = std::get_if<std::int64_t>(&value);
    ShowView(mRun.OnStatus(wParam, number ? *number : 0));
}

void CAutoCalWnd::ShowDistance(const IrcValueRecord& r) {
    // The label's name carries the colon and space: "ch_2: " for output 2.
    auto* label = FindControl<QLabel>(QStringLiteral("ch_%1: ").arg(r.channel));
    if (!label) return;
    label->setVisible(true);
    // Two decimals plus the unit text: 3.456 shows as "3.46 " followed by UnitText's result for
    // ${unit_m}, with "m" as its fallback.
    SetControlText(label, QString::asprintf("%.2f ", r.value) +
                              UnitText(QStringLiteral("${unit_m}"), QStringLiteral("m")));
}

void CAutoCalWnd::StoreEqBand(const IrcEqBandRecord& r) {
    LogPrintA("message DSP_IRC_EQ\n");
    // True only when the output's band set is complete; the curve is recomputed then and not for
    // each band.
    const bool complete = mTables.StoreEqBand(r);
    LogPrintA("ch(%d), band(%d), freq=%d, Q=%1.2f, Gain=%.2f\n", r.channel, r.band, r.frequency,
              r.q, r.gain);
    if (!complete) return;
    LogPrintA("update EQ response\n");
    ComputeEqCurve(r.channel);
    HandOverEq();
    LogPrintA("update EQ response end\n");
}

void CAutoCalWnd::StoreSpectrumPoint(const IrcSpectrumRecord& r) {
    // As for the eq bands: the curve is redrawn only once StoreSpectrumPoint reports a complete
    // set.
    if (!mTables.StoreSpectrumPoint(r)) return;
    ComputeSpectrumCurve(r.channel);
    HandOverSpectrum();
}

void CAutoCalWnd::ShowView(const AutoCalibration::View& view) {
    // After a refused close, tips during the run show the step's text followed by the stop-first
    // hint, e.g. "<step text> <stop first>", until the run is over.
    if (view.tips && mCloseRefused && !view.runOver) {
        // The progress goes on under the refusal instead of wiping it out.
        SetControlText(mTips, GetText(QLatin1String(view.tips)) + QLatin1Char(' ') +
                                  GetText(QStringLiteral("${irc_stop_first}")));
    } else if (view.tips) {
        // SetControlText keeps the key, so the tip follows a language switch.
        SetControlText(mTips, QLatin1String(view.tips));
    }
    // Once the run is over, the refusal hint is no longer appended.
    if (view.runOver) mCloseRefused = false;
    if (view.progress >= 0 && mProgress) mProgress->setValue(view.progress);
    // What is drawn is what Keep would apply: a run without a result leaves nothing.
    if (view.clearCurves) ClearResult();
    // The buttons are reset only once the run is over.
    if (!view.runOver) return;
    SetControlText(mStartBtn, QStringLiteral("${start_irc}"));
    Enable(mStartBtn, true);
    Enable(mCloseBtn, true);
}

// ---- the result and closing ----------------------------------------------------------------

bool CAutoCalWnd::SendDecision(const AutoCalibration::Command& command) {
    // Returns true only when the amplifier answered; otherwise the failure is logged.
    if (mLink.IRC_Ctrl(command.mode, 0, command.eqMode, true)) return true;
    LogPrintA("IRC_Ctrl(%d) got no answer from the amplifier\n", command.mode);
    return false;
}

void CAutoCalWnd::OnDecision(bool keep) {
    const AutoCalibration::Command command = keep ? mRun.Keep() : mRun.Discard();
    // Nothing to send means no result awaits a decision; the tips return to the start hint.
    if (!command.send) {
        SetControlText(mTips, QStringLiteral("${irc_start_tips}"));
        return;
    }
    if (!SendDecision(command)) {
        // Not told as done: the user may try again, and closing asks again.
        mRun.DecisionUnanswered();
        SetControlText(mTips, QStringLiteral("${irc_no_answer}"));
        return;
    }
    SetControlText(mTips,
                   keep ? QStringLiteral("${irc_applyed}") : QStringLiteral("${irc_canceled}"));
}

// Esc and the box's close both go through RequestClose instead of closing at once.
void CAutoCalWnd::reject() { RequestClose(); }

void CAutoCalWnd::RequestClose() {
    // A second request while closing is ignored.
    if (mClosing) return;
    if (Busy()) {
        RefuseClose();
        return;
    }
    JoinWorker();
    bool keep = false;
    if (mRun.AskApplyOnClose()) {
        // Keep, discard, or back to the window (Cancel, Esc or the box's close).
        const QString labels[3] = {QStringLiteral("${irc_save}"), QStringLiteral("${cancel}"),
                                   QStringLiteral("${irc_discard}")};
        const int answer =
            ShowMessage(this, kTipsTitle, QStringLiteral("${irc_apply_tips}"), labels, 3);
        // 0 means Cancel, Esc or the box closed; 1 is the first label, keep; any other answer
        // discards.
        if (answer == 0) return;
        keep = answer == 1;
    }
    // Rechecked after the modal question: the window may have closed or a run restarted meanwhile.
    if (mClosing || Busy()) return;  // closed or restarted under the question
    const AutoCalibration::Command command = mRun.CloseCommand(keep);
    // A close command that gets no answer does not keep the window open.
    if (command.send) SendDecision(command);
    mClosing = true;
    // The result comes from mRun; RunAutoCalibration treats 1 as a kept calibration and resyncs.
    WindowImplBase::done(mRun.CloseResult(keep));
}

void CAutoCalWnd::RefuseClose() {
    LogPrintA("AutoCalWnd: not closed while a calibration runs\n");
    mCloseRefused = true;
    SetControlText(mTips, QStringLiteral("${irc_stop_first}"));
}

void CAutoCalWnd::done(int result) {
    // Every close ends here; none while a run or its stop is going.
    if (Busy()) {
        // While busy the refusal is shown instead of closing.
        RefuseClose();
        return;
    }
    mClosing = true;
    WindowImplBase::done(result);
}

// ---- openers -------------------------------------------------------------------------------

int ShowAutoCalWindow(QWidget* parent, EqualizerManager& controller, SettingKeys keys) {
    // No Qt parent, so minimising `parent` does not hide the window; it is deleted explicitly
    // below.
    auto* window = new CAutoCalWnd(nullptr, controller.Live(), controller.Link(), AutoCalClock(),
                                   std::move(keys));
    // The guard becomes null if the window is deleted elsewhere, which keeps the hook and the
    // final delete harmless.
    QPointer<CAutoCalWnd> guard(window);
    int result = 0;
    if (window->Create(QStringLiteral("updatefwwnd"))) {
        // The controller calls this on a disconnect; after the window is gone it does nothing.
        controller.Hooks().closeAutoCalWindow = [guard] {
            if (guard) guard->CloseForDisconnect();
        };
        if (parent) {
            // Opens on the owner's screen before the owner is minimised.
            window->setScreen(parent->screen());
            parent->showMinimized();
        }
        // Once shown, it is the window in front and takes the keyboard.
        QTimer::singleShot(0, window, [window] {
            window->raise();
            window->activateWindow();
        });
        result = window->ShowModal();
        // Cleared before the window is deleted, so a later disconnect reaches nothing.
        controller.Hooks().closeAutoCalWindow = nullptr;
        if (parent) {
            parent->showNormal();
            parent->activateWindow();
        }
    }
    // Deleting through the guard is a no-op when the window is already gone.
    delete guard.data();
    return result;
}

void RunAutoCalibration(QWidget* parent, EqualizerManager& controller, SettingKeys keys) {
    // Only a result of 1 makes the program disconnect and reconnect to read the amplifier's data
    // again.
    if (ShowAutoCalWindow(parent, controller, std::move(keys)) != 1) return;
    LogPrintA("Auto cal finished, need to sync data from dsp again!\n");
    controller.DisconnectDevice();
    controller.ConnectDevice(false);
}

}  // namespace kavelo
