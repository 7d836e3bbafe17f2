/*
 * Fits EQ bands to the measurement the controller currently shows, then previews them on the main
 * window's curve or applies them to the amplifier's current output. InitWindow fills the form from
 * the setting keys. StartFit reads and stores the form, checks it with PrepareEqFit and runs EqFit
 * on a worker thread that has a shared cancel flag. The worker hands its result back through a
 * queued call to FinishFit, which drops any result whose fit number is no longer mFits. mRunning
 * controls which inputs are enabled and the delayed progress bar, and done stops the worker,
 * invalidates pending results, ends a preview and saves the form.
 */
#include "windows/AutoEqWnd.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>

#include "base/Log.h"
#include "controller/EqualizerManager.h"
#include "ui/LanguageService.h"
#include "ui/Prompts.h"
#include "ui/ScreenDpi.h"

namespace kavelo {

namespace {

constexpr int kProgressTimer = 1;

// The smoothing selector's items, in their order: 1/N octave.
constexpr int kSmoothingItems[] = {0, 3, 6, 12};

// Maps a 1/N octave value to its selector index, falling back to index 2 for values not in the
// list: 12 gives 3, 5 gives 2 (1/6 octave).
int SmoothingIndex(int n) {
    for (int i = 0; i < 4; ++i)
        if (kSmoothingItems[i] == n) return i;
    return 2;  // 1/6 octave
}

// Two decimals, as the dB texts show them: 1.234 becomes "1.23".
QString Db(double v) { return QString::number(v, 'f', 2); }

// Where a window of `size` stands clear of `avoid` within `area`: below it,
// above it, to its right or to its left, the first that fits; else `at`.
QPoint ClearOf(const QRect& avoid, const QSize& size, const QRect& area, const QPoint& at) {
    constexpr int kGap = 8;
    // Centres the window on the avoided rectangle along the other axis: a rectangle centred at
    // x=500 and a 300 wide window give x=350.
    const int centreX = avoid.center().x() - size.width() / 2;
    const int centreY = avoid.center().y() - size.height() / 2;
    // Tried in order: below, above, right, left. bottom() and right() are inclusive in QRect,
    // hence the +1 before the gap.
    const QPoint tries[] = {{centreX, avoid.bottom() + 1 + kGap},
                            {centreX, avoid.top() - kGap - size.height()},
                            {avoid.right() + 1 + kGap, centreY},
                            {avoid.left() - kGap - size.width(), centreY}};
    // The upper bound is raised to area.left()/top() when the window is larger than the area,
    // since std::clamp needs lo <= hi; such a window then fails the contains test.
    for (QPoint p : tries) {
        // Slide along the side it is on to stay on the screen.
        p.setX(
            std::clamp(p.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        p.setY(
            std::clamp(p.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
        const QRect r(p, size);
        // Sliding can push a try back over the avoided rectangle, so both tests are needed; the
        // first try passing both wins.
        if (area.contains(r) && !r.intersects(avoid)) return p;
    }
    // Nothing fits: the window stays where it was.
    return at;
}

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

// beforeFit, when set, runs on the worker thread before each fit.
CAutoEqWnd::CAutoEqWnd(QWidget* owner, EqualizerManager& controller, SettingKeys keys,
                       std::function<void()> beforeFit)
    : WindowImplBase(owner),
      mController(controller),
      mKeys(std::move(keys)),
      mBeforeFit(std::move(beforeFit)) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

// Joins the worker, so no fit thread is still running once the window is gone.
CAutoEqWnd::~CAutoEqWnd() { StopFit(); }

// Any control may be missing from the layout; every later use checks it for null.
void CAutoEqWnd::InitWindow() {
    ApplyDpi(StartupDpiFromScreens());
    mTarget = FindControl<QComboBox>(QStringLiteral("fit_target"));
    mTilt = FindControl<QLineEdit>(QStringLiteral("fit_tilt"));
    mFile = FindControl<QLineEdit>(QStringLiteral("fit_target_file"));
    mBrowse = FindControl<QAbstractButton>(QStringLiteral("fit_browse"));
    mLow = FindControl<QLineEdit>(QStringLiteral("fit_low"));
    mHigh = FindControl<QLineEdit>(QStringLiteral("fit_high"));
    mBands = FindControl<QLineEdit>(QStringLiteral("fit_bands"));
    mBoost = FindControl<QLineEdit>(QStringLiteral("fit_boost"));
    mSmoothing = FindControl<QComboBox>(QStringLiteral("fit_smoothing"));
    mMode = FindControl<QLabel>(QStringLiteral("fit_mode"));
    mRaw = FindControl<QCheckBox>(QStringLiteral("fit_raw"));
    mResult = FindControl<QLabel>(QStringLiteral("fit_result"));
    mStatus = FindControl<QLabel>(QStringLiteral("fit_status"));
    mProgress = FindControl<QProgressBar>(QStringLiteral("fit_progress"));
    mPreview = FindControl<QAbstractButton>(QStringLiteral("fit_preview"));
    mApply = FindControl<QAbstractButton>(QStringLiteral("fit_apply"));
    mCancel = FindControl<QAbstractButton>(QStringLiteral("fit_cancel"));

    EqFitForm form;
    {
        // A null stored text (as opposed to an empty one) keeps the form's default; a stored empty
        // string stays empty.
        auto text = [this](const char* key, const std::string& fallback) {
            const QString stored = mKeys.GetText(QLatin1String(key));
            return stored.isNull() ? fallback : Utf8(stored);
        };
        // -1 marks "not stored"; values outside 0..2 keep the default target.
        const int target = mKeys.Get(QStringLiteral("fit_target"), -1);
        if (target >= 0 && target <= 2) form.target = static_cast<EqFitFormTarget>(target);
        form.tilt = text("fit_tilt", form.tilt);
        form.targetFile = text("fit_file", form.targetFile);
        form.low = text("fit_low", form.low);
        form.high = text("fit_high", form.high);
        form.bands = text("fit_bands", form.bands);
        form.boost = text("fit_boost", form.boost);
        // Stored values are snapped to the selector's items: a stored 5 becomes 6 (index 2).
        const int smoothing = mKeys.Get(QStringLiteral("fit_smoothing"), -1);
        if (smoothing >= 0) form.smoothing = kSmoothingItems[SmoothingIndex(smoothing)];
    }
    // ShowForm sets the fields, then ShowRunning(false) sets which of them are enabled and hides
    // the progress bar.
    ShowForm(form);
    ShowSource();
    ShowResult(nullptr);
    ShowRunning(false);
}

void CAutoEqWnd::showEvent(QShowEvent* event) {
    WindowImplBase::showEvent(event);
    // The window previews on the main window's curve: it must not cover it.
    if (mKeepClear.isEmpty()) return;
    // The screen is the one under the curve's centre, falling back to the window's own;
    // availableGeometry leaves out panels such as the taskbar.
    QScreen* s = QGuiApplication::screenAt(mKeepClear.center());
    if (!s) s = screen();
    if (!s) return;
    move(ClearOf(mKeepClear, frameGeometry().size(), s->availableGeometry(), pos()));
}

// The mode label reads PEQ unless a source exists and its mode is GEQ.
void CAutoEqWnd::ShowSource() {
    const std::optional<EqFitSource> source = mController.CurrentFitSource();
    const bool geq = source && source->mode == EqFitMode::Geq;
    SetControlText(mMode,
                   geq ? QStringLiteral("${fit_mode_geq}") : QStringLiteral("${fit_mode_peq}"));
    if (mRaw) {
        // Setting the box here must not emit its signals.
        const QSignalBlocker quiet(mRaw);
        // Checked only when a source exists and it is not measuredThrough; the box is usable only
        // with a source and no running fit.
        mRaw->setChecked(source && !source->measuredThrough);
        mRaw->setEnabled(source.has_value() && !mRunning);
    }
}

// Null clears and hides the label; a result within tolerance builds no lines, so the label is
// hidden too.
void CAutoEqWnd::ShowResult(const EqFitResult* r) {
    if (!mResult) return;
    if (!r) {
        mResult->clear();
        mResult->hide();
        return;
    }
    QStringList lines;
    if (!r->withinTolerance) {
        for (std::size_t b = 0; b < r->bands.size(); ++b) {
            const EqBand& band = r->bands[b];
            // Only bands with nonzero gain inside the fitted low..high range are listed.
            if (band.eqGain == 0.0f || band.freq < r->low || band.freq > r->high) continue;
            // Bands are numbered by their index in r->bands plus one, so numbers can skip: active
            // bands 0 and 2 show as 1 and 3.
            lines << FormatText(
                QStringLiteral("${fit_band_line}"),
                {static_cast<int>(b) + 1, band.freq, QString::number(band.eqFactor, 'f', 1),
                 QString::asprintf("%+.1f", static_cast<double>(band.eqGain))});
        }
        if (lines.isEmpty()) lines << GetText(QStringLiteral("${fit_no_bands}"));
        // The deviation line (maximum before and after) always follows, even after the no-bands
        // line.
        lines << FormatText(QStringLiteral("${fit_deviation}"),
                            {Db(r->before.max), Db(r->after.max)});
    }
    mResult->setText(lines.join(QLatin1Char('\n')));
    mResult->setVisible(!lines.isEmpty());
}

// Missing controls read as defaults: target 0, empty texts, smoothing index 2.
EqFitForm CAutoEqWnd::ReadForm() const {
    EqFitForm form;
    auto text = [](const QLineEdit* e) { return e ? Utf8(e->text()) : std::string(); };
    const int target = mTarget ? mTarget->currentIndex() : 0;
    // No selection (index -1) or an unknown index falls back to target 0.
    form.target = static_cast<EqFitFormTarget>(target >= 0 && target <= 2 ? target : 0);
    form.tilt = text(mTilt);
    form.targetFile = text(mFile);
    form.low = text(mLow);
    form.high = text(mHigh);
    form.bands = text(mBands);
    form.boost = text(mBoost);
    const int s = mSmoothing ? mSmoothing->currentIndex() : 2;
    form.smoothing = kSmoothingItems[s >= 0 && s < 4 ? s : 2];
    return form;
}

// ShowTargetFields runs last because which fields are enabled depends on the selected target.
void CAutoEqWnd::ShowForm(const EqFitForm& form) {
    SelectItem(mTarget, static_cast<int>(form.target), false);
    SetControlText(mTilt, QString::fromStdString(form.tilt));
    SetControlText(mFile, QString::fromStdString(form.targetFile));
    SetControlText(mLow, QString::fromStdString(form.low));
    SetControlText(mHigh, QString::fromStdString(form.high));
    SetControlText(mBands, QString::fromStdString(form.bands));
    SetControlText(mBoost, QString::fromStdString(form.boost));
    SelectItem(mSmoothing, SmoothingIndex(form.smoothing), false);
    ShowTargetFields();
}

// Smoothing is stored as N, not as an index; the file path goes under "fit_file", the key
// InitWindow reads.
void CAutoEqWnd::RememberForm(const EqFitForm& form) {
    mKeys.Set(QStringLiteral("fit_target"), static_cast<int>(form.target));
    mKeys.SetText(QStringLiteral("fit_tilt"), QString::fromStdString(form.tilt));
    mKeys.SetText(QStringLiteral("fit_file"), QString::fromStdString(form.targetFile));
    mKeys.SetText(QStringLiteral("fit_low"), QString::fromStdString(form.low));
    mKeys.SetText(QStringLiteral("fit_high"), QString::fromStdString(form.high));
    mKeys.SetText(QStringLiteral("fit_bands"), QString::fromStdString(form.bands));
    mKeys.SetText(QStringLiteral("fit_boost"), QString::fromStdString(form.boost));
    mKeys.Set(QStringLiteral("fit_smoothing"), form.smoothing);
}

// The tilt field is enabled only for the Tilt target, the file field and browse button only for
// File, and all of them are disabled while a fit runs.
void CAutoEqWnd::ShowTargetFields() {
    const int target = mTarget ? mTarget->currentIndex() : 0;
    const bool idle = !mRunning;
    if (mTilt) mTilt->setEnabled(idle && target == static_cast<int>(EqFitFormTarget::Tilt));
    const bool file = idle && target == static_cast<int>(EqFitFormTarget::File);
    if (mFile) mFile->setEnabled(file);
    if (mBrowse) mBrowse->setEnabled(file);
}

void CAutoEqWnd::ChooseTargetFile() {
    const QString filter = GetText(QStringLiteral("${measurement_file_type}")) +
                           QStringLiteral(" (*.txt *.frd *.csv);;") +
                           GetText(QStringLiteral("${all_files}")) + QStringLiteral(" (*)");
    const QString path = ShowOpenFileDialog(this, filter);
    // A cancelled dialog leaves the field as it was.
    if (path.isEmpty()) return;
    SetControlText(mFile, path);
}

void CAutoEqWnd::ShowStatus(const QString& text) { SetControlText(mStatus, text); }

void CAutoEqWnd::ShowError(const std::string& line) {
    LogPrintA("auto eq: %s, nothing sent\n", line.c_str());
    ShowStatus(FormatText(QStringLiteral("${fit_error}"), {QString::fromStdString(line)}));
}

// While running only cancel stays usable; mRaw also needs a measurement source to be enabled.
void CAutoEqWnd::ShowRunning(bool running) {
    for (QWidget* w : std::initializer_list<QWidget*>{mTarget, mLow, mHigh, mBands, mBoost,
                                                      mSmoothing, mPreview, mApply})
        if (w) w->setEnabled(!running);
    if (mCancel) mCancel->setEnabled(running);
    if (mRaw) mRaw->setEnabled(!running && mController.CurrentFitSource().has_value());
    ShowTargetFields();
    if (running) {
        // A quick fit does not flash a progress bar.
        SetTimer(kProgressTimer, kFitProgressDelayMs);
    } else {
        KillTimer(kProgressTimer);
        if (mProgress) mProgress->hide();
    }
}

// One shot: if the fit has already finished when the timer fires, nothing is shown.
void CAutoEqWnd::OnTimer(int id) {
    if (id != kProgressTimer) return;
    KillTimer(kProgressTimer);
    if (!mRunning) return;
    if (mProgress) mProgress->show();
    ShowStatus(QStringLiteral("${fit_running}"));
}

// Order: store the form, check the source and connection, prepare the request, then start the
// worker.
void CAutoEqWnd::StartFit(Action action) {
    if (mRunning) return;  // the buttons are disabled meanwhile
    const EqFitForm form = ReadForm();
    // The form is remembered even when the fit is refused below.
    RememberForm(form);
    const std::optional<EqFitSource> source = mController.CurrentFitSource();
    if (!source) {
        LogPrintA("auto eq: no measurement is shown, nothing sent\n");
        ShowStatus(QStringLiteral("${measurement_none}"));
        return;
    }
    // Only Apply needs the amplifier connected up front; a preview does not.
    if (action == Action::Apply && !mController.IsConnected()) {
        LogPrintA("auto eq: the amplifier is not connected, nothing sent\n");
        ShowStatus(QStringLiteral("${fit_not_connected}"));
        return;
    }
    auto request = std::make_shared<EqFitRequest>();
    // An empty string means the request was prepared; otherwise it is the reason shown to the
    // user.
    const std::string refused = PrepareEqFit(form, *source, *request);
    if (!refused.empty()) {
        ShowError(refused);
        return;
    }
    if (mPreviewShown) {
        // The curve must not show an older preview as if it were this fit's.
        mController.EndFitPreview();
        mPreviewShown = false;
    }
    // The output is taken now, so the result goes to the output that was current when the fit
    // started.
    const int channel = mController.Live().currChannel;
    // Each fit gets a new number; FinishFit ignores results whose number is no longer mFits.
    const std::uint64_t number = ++mFits;
    ShowResult(nullptr);
    // A fresh flag per fit, so a cancel of an earlier fit cannot cancel this one; the worker reads
    // it through request->cancelled.
    mCancelFlag = std::make_shared<std::atomic<bool>>(false);
    request->cancelled = [flag = mCancelFlag] { return flag->load(); };
    LogPrintA("auto eq: fitting output %d (%s)\n", channel + 1,
              action == Action::Apply ? "apply" : "preview");
    mRunning = true;
    ShowStatus(QString());
    ShowRunning(true);
    // A previous worker whose result was dropped may still be joinable, and assigning to a
    // joinable std::thread would call std::terminate.
    if (mWorker.joinable()) mWorker.join();
    mWorker = std::thread([this, request, action, channel, number, before = mBeforeFit] {
        if (before) before();
        const EqFitResult result = EqFit(*request);
        // The window joins this thread before it goes, so it is there to receive.
        QMetaObject::invokeMethod(
            this,
            [this, action, channel, number, result] { FinishFit(action, channel, number, result); },
            Qt::QueuedConnection);
    });
}

void CAutoEqWnd::FinishFit(Action action, int channel, std::uint64_t number,
                           const EqFitResult& result) {
    // Stale results are dropped: a newer fit was started, or done/StopFit cleared mRunning.
    if (number != mFits || !mRunning) return;
    // The worker has already posted this result, so the join only waits for its last steps.
    if (mWorker.joinable()) mWorker.join();
    mRunning = false;
    ShowRunning(false);
    // The result label was already cleared when the fit started, so a cancelled fit shows only its
    // status.
    if (result.cancelled) {
        LogPrintA("auto eq: cancelled, nothing changed\n");
        ShowStatus(QStringLiteral("${fit_cancelled}"));
        return;
    }
    if (!result.ok) {
        ShowError(result.error);
        return;
    }
    mLast = result;
    ShowResult(&result);
    // Within tolerance nothing is previewed or applied; the status gives the RMS and maximum
    // deviation before fitting.
    if (result.withinTolerance) {
        LogPrintA("auto eq: output %d already within tolerance (%.2f dB RMS), nothing sent\n",
                  channel + 1, result.before.rms);
        ShowStatus(FormatText(QStringLiteral("${fit_within_tolerance}"),
                              {Db(result.before.rms), Db(result.before.max)}));
        return;
    }
    LogPrintA("auto eq: %d band(s) over %.0f ... %.0f Hz, residual %.2f -> %.2f dB RMS\n",
              result.usedBands, result.low, result.high, result.before.rms, result.after.rms);
    // A preview marks mPreviewShown, so the next fit, a raw toggle or closing ends it.
    if (action == Action::Preview) {
        mController.PreviewFittedBands(result.bands);
        mPreviewShown = true;
        ShowStatus(FormatText(QStringLiteral("${fit_previewed}"),
                              {Db(result.before.rms), Db(result.after.rms), result.usedBands}));
        return;
    }
    // The connection can drop during the fit, so applying can still fail here.
    if (!mController.ApplyFittedBands(channel, result.bands)) {
        LogPrintA("auto eq: not applied, the amplifier is not connected\n");
        ShowStatus(QStringLiteral("${fit_not_connected}"));
        return;
    }
    // After applying, done no longer calls EndFitPreview for these bands.
    mPreviewShown = false;
    ShowStatus(
        FormatText(QStringLiteral("${fit_applied}"),
                   {result.usedBands, channel + 1, Db(result.before.rms), Db(result.after.rms)}));
}

// Only raises the flag; the fit's outcome, marked cancelled or not, still arrives through
// FinishFit.
void CAutoEqWnd::CancelFit() {
    if (!mRunning || !mCancelFlag) return;
    LogPrintA("auto eq: cancel asked\n");
    mCancelFlag->store(true);
}

// Blocks until the worker ends; a result it already queued is discarded by done's ++mFits, not
// here.
void CAutoEqWnd::StopFit() {
    if (mCancelFlag) mCancelFlag->store(true);
    if (mWorker.joinable()) mWorker.join();
    mRunning = false;
}

void CAutoEqWnd::done(int result) {
    // Leaving stops a running fit and takes back a preview nothing was applied from.
    StopFit();
    // The stopped worker may already have queued FinishFit; changing the number makes that call
    // return at once.
    ++mFits;  // a result still on its way is no one's
    if (mPreviewShown) mController.EndFitPreview();
    mPreviewShown = false;
    // The form is saved on every close, whatever the result.
    RememberForm(ReadForm());
    WindowImplBase::done(result);
}

// Dispatches on the sender's object name; the names are distinct, so at most one click handler
// runs.
void CAutoEqWnd::Notify(TNotifyUI& msg) {
    const QString name = msg.pSender ? msg.pSender->objectName() : QString();
    if (msg.sType == QLatin1String("click")) {
        if (name == QLatin1String("fit_preview")) StartFit(Action::Preview);
        if (name == QLatin1String("fit_apply")) StartFit(Action::Apply);
        if (name == QLatin1String("fit_cancel")) CancelFit();
        if (name == QLatin1String("fit_browse")) ChooseTargetFile();
    }
    // The raw driver box changes which chain the measurement is predicted through.
    if (msg.sType == QLatin1String("selectchanged") && name == QLatin1String("fit_raw") && mRaw) {
        // Another chain means another prediction: an older preview and its
        // band list are no longer this measurement's.
        if (mPreviewShown) mController.EndFitPreview();
        mPreviewShown = false;
        ShowResult(nullptr);
        ShowStatus(QString());
        mController.SetMeasurementRawDriver(mRaw->isChecked());
    }
    // Changing the target only changes which target fields are enabled.
    if ((msg.sType == QLatin1String("itemselect") || msg.sType == QLatin1String("selectchanged")) &&
        name == QLatin1String("fit_target"))
        ShowTargetFields();
    // Enter in a field previews: applying is never one key away.
    if (msg.sType == QLatin1String("return") && name.startsWith(QLatin1String("fit_")))
        StartFit(Action::Preview);
    // Every message also reaches the base window's handling.
    WindowImplBase::Notify(msg);
}

// The main window's "equalizer" child, mapped to global coordinates, is the area the window keeps
// clear of; with no owner or no such child the window is not moved.
int ShowAutoEqWindow(QWidget* owner, EqualizerManager& controller, SettingKeys keys,
                     std::function<void()> beforeFit) {
    auto* window = new CAutoEqWnd(owner, controller, std::move(keys), std::move(beforeFit));
    if (owner) {
        if (QWidget* curve = owner->findChild<QWidget*>(QStringLiteral("equalizer")))
            window->SetKeepClear(QRect(curve->mapToGlobal(QPoint(0, 0)), curve->size()));
    }
    return RunModalWindow(window, QStringLiteral("autoeqwnd"));
}

}  // namespace kavelo
