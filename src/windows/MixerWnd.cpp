/*
 * Binds the mixer pop-up's controls, found by object name, to a MixerGrid built over the live DSP
 * state for one input source, and turns control notifications into grid edits. Notify maps a
 * sender to its cell by parsing the sender's name. The grid answers each change with a MixerEdit:
 * Apply sends its commands over the DeviceLink and Show puts its view back into the cell's enable
 * box, slider and edit. mReady is set only at the end of InitWindow and cleared in done, so
 * notifications during binding and teardown change nothing. ShowMixerWindow builds the window,
 * wires the controller's undo recorder and close hook, and runs it modally.
 */
#include "windows/MixerWnd.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QStringList>

#include "base/Log.h"
#include "control/SpeakerRoles.h"
#include "controller/EqualizerManager.h"
#include "device/DeviceLink.h"
#include "ui/LanguageService.h"
#include "ui/ScreenDpi.h"

namespace kavelo {

namespace {

// For LogPrintA's %s; the temporary array lives to the end of the full expression, so its
// constData stays valid for the call.
QByteArray Utf8(const QString& s) { return s.toUtf8(); }

// Output first, then input: prefix "box_volume_" and cell {2, 5} give "box_volume_2_5".
QString CellName(const char* prefix, MixerCell cell) {
    return QStringLiteral("%1%2_%3").arg(QLatin1String(prefix)).arg(cell.output).arg(cell.input);
}

// Prefix "left_box_" and input 3 give "left_box_3".
QString RowName(const char* prefix, int input) {
    return QLatin1String(prefix) + QString::number(input);
}

// A layout may lack a control, so a null one is passed over.
void SetShown(QWidget* control, bool shown) {
    if (control) control->setVisible(shown);
}

}  // namespace

CMixerWnd::CMixerWnd(QWidget* owner, DspState& live, DeviceLink& link, int source)
    : WindowImplBase(owner), mGrid(live, source), mLink(link) {
    // A pop-up draws its own title bar from the layout.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

void CMixerWnd::InitWindow() {
    // Scaling comes first, so that the controls bound next have their scaled sizes.
    ApplyDpi(StartupDpiFromScreens());
    LogPrintA("mSource = %d\n", mGrid.Source());
    // Forced off before BindCrossSource runs, so every cross-source control is hidden.
    mHasMixerSource = false;
    LogPrintA("mHasMixerSource = %d\n", 0);
    BindControls();
    mHint = FindControl<QLabel>(QStringLiteral("mixer_hint"));
    // The rows just hidden must no longer count towards the window's minimum size, but
    // rows of fixed height hide without telling the layouts above them.
    for (QWidget* control : findChildren<QWidget*>()) control->updateGeometry();
    for (QLayout* inner : findChildren<QLayout*>()) inner->invalidate();
    if (layout()) layout()->activate();
    const int n = mGrid.ChannelCount();
    // Both sides are scaled, e.g. a layout 600 wide at 150 percent gives 900; the height comes
    // from the grid for n shown channels.
    resize(LayoutSize().width() * ScalePercent() / 100,
           MixerGrid::ClientHeight(LayoutSize().height(), n, ScalePercent()));
    // Nothing is focused when the window opens: focusing a cell's edit would send its
    // level, and opening the window changes nothing.
    setFocus(Qt::OtherFocusReason);
    // Row titles are translated texts, so they are written again whenever the language changes.
    connect(&LanguageService::Instance(), &LanguageService::LanguageChanged, this,
            &CMixerWnd::ShowRowTitles);
    // Last, so that the signals raised while the controls were set up never reach the grid.
    mReady = true;
}

void CMixerWnd::BindControls() {
    const int n = mGrid.ChannelCount();
    // Every output-input slot is visited so its box can be shown or hidden, including rows beyond
    // the channel count.
    for (int o = 0; o < kOutputChannels; ++o) {
        for (int i = 0; i < kMixerRows; ++i) {
            const MixerCell cell{o, i};
            SetShown(FindControl(CellName("box_", cell)), mGrid.RowShown(i));
            // There is one gap fewer than rows, one between each pair.
            if (i < kMixerRows - 1)
                SetShown(FindControl(CellName("box_grap_", cell)), mGrid.GapShown(i));
            // Rows at or beyond the channel count keep null controls; every handler checks for
            // null and does nothing for them.
            if (i >= n) continue;
            CellControls& c = Controls(cell);
            c.enable = FindControl<QAbstractButton>(CellName("box_enable_", cell));
            c.phase = FindControl<QAbstractButton>(CellName("box_phase_", cell));
            c.volume = FindControl<QAbstractSlider>(CellName("box_volume_", cell));
            c.edit = FindControl<QLineEdit>(CellName("box_edit_", cell));
            // The blocker keeps setRange's clamping of the current value from emitting a change
            // while the range is set.
            if (c.volume) {
                // The level range is the grid's whatever the layout says: levels travel
                // as one byte.
                const QSignalBlocker quiet(c.volume);
                c.volume->setRange(kMixerLevelMin, kMixerLevelMax);
            }
            Show(cell, mGrid.CellView(cell));
            SetSelected(c.phase, mGrid.PhaseSelected(cell), false);
        }
    }
    // The left column and row titles are row controls, not cell controls, so hidden rows are
    // hidden here too.
    for (int i = 0; i < kMixerRows; ++i) {
        BindCrossSource(i);
        if (!mGrid.RowShown(i)) {
            for (const char* prefix : {"left_box_", "second_", "title_label_"})
                SetShown(FindControl(RowName(prefix, i)), false);
        }
        if (i < kMixerRows - 1 && !mGrid.GapShown(i)) {
            SetShown(FindControl(RowName("left_grap_", i)), false);
            SetShown(FindControl(RowName("second_grap_", i)), false);
        }
    }
    ShowRowTitles();
}

// The combo's selection is found by comparing each item's UserRole data with the grid's tag for
// this input.
void CMixerWnd::BindCrossSource(int input) {
    auto* combo = FindControl<QComboBox>(RowName("cmb_csm_vice_source_", input));
    LogPrintA("cmb_csm_vice_source_%d = 0x%08x\n", input,
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(combo)));
    if (combo) {
        combo->setVisible(mHasMixerSource);
        const QString tag = QString::fromStdString(mGrid.CrossSourceTag(input));
        int found = -1;
        for (int k = 0; k < combo->count() && found < 0; ++k) {
            const QString itemTag = combo->itemData(k, Qt::UserRole).toString();
            LogPrintA("combox item tag[%d] = %s\n", k, Utf8(itemTag).constData());
            if (itemTag == tag) found = k;
        }
        // No match falls back to the last item (index -1 for an empty combo), and the miss is
        // logged.
        if (found < 0) {
            found = combo->count() - 1;
            LogPrintA("WARNING: no combox item found for %s\n", Utf8(tag).constData());
        }
        SelectItem(combo, found, false);
    }
    for (const char* prefix : {"line_0_", "line_1_", "arrow_up_"})
        SetShown(FindControl(RowName(prefix, input)), mHasMixerSource);
    if (QWidget* gain = FindControl(RowName("csm_vice_gain_edit_", input))) {
        gain->setVisible(mHasMixerSource);
        SetControlText(gain, QString::number(mGrid.CrossSourceGain(input)) + DbUnit());
    }
}

// A source with no entry gives an empty name, which the grid's row titles are built from; only
// rows below the channel count get one.
void CMixerWnd::ShowRowTitles() {
    const InputSourceInfo* source = InputSource(mGrid.Source());
    const std::string name = source ? GetText(QLatin1String(source->text)).toStdString() : "";
    for (int i = 0; i < mGrid.ChannelCount(); ++i) {
        SetControlText(FindControl(RowName("title_label_", i)),
                       QString::fromStdString(mGrid.RowTitle(name, i)));
    }
}

// The prefix is dropped by length alone, so callers check it first: "box_edit_1_3" with
// "box_edit_" gives {1, 3}. "1_x", "1_2_3" or a cell the grid does not have give nothing.
std::optional<MixerCell> CMixerWnd::CellOf(const QString& name, const char* prefix) const {
    const QStringList parts = name.mid(static_cast<int>(qstrlen(prefix))).split(QLatin1Char('_'));
    if (parts.size() != 2) return std::nullopt;
    bool okOutput = false;
    bool okInput = false;
    const MixerCell cell{parts[0].toInt(&okOutput), parts[1].toInt(&okInput)};
    if (!okOutput || !okInput || !mGrid.HasCell(cell)) return std::nullopt;
    return cell;
}

void CMixerWnd::Notify(TNotifyUI& msg) {
    LogPrintA("Notify %s\n", Utf8(msg.sType).constData());
    const QString name = msg.pSender ? msg.pSender->objectName() : QString();
    const QString& type = msg.sType;
    // A notification counts only once the window is ready and when its sender's name carries the
    // expected prefix.
    auto cellOf = [&](const char* prefix) -> std::optional<MixerCell> {
        if (!mReady || !name.startsWith(QLatin1String(prefix))) return std::nullopt;
        return CellOf(name, prefix);
    };
    if (type == QLatin1String("selectchanged")) {
        if (const auto cell = cellOf("box_enable_")) OnEnableChanged(*cell);
        // A phase box is read-only: the amplifier takes no phase per input.
    } else if (type == QLatin1String("valuechanged") || type == QLatin1String("movevaluechanged")) {
        // Both the final value and each step of a drag update the level.
        if (const auto cell = cellOf("box_volume_")) SetInputTrimSlider(*cell);
    } else if (type == QLatin1String("valuechangedup") ||
               type == QLatin1String("valuechangeddown")) {
        if (const auto cell = cellOf("box_edit_"))
            StepLevel(*cell, type == QLatin1String("valuechangedup"));
    } else if (type == QLatin1String("valuechangedleft") ||
               type == QLatin1String("valuechangedright")) {
        if (const auto cell = cellOf("box_edit_"))
            MoveFocus(*cell, type == QLatin1String("valuechangedright"));
    } else if (type == QLatin1String("return") || type == QLatin1String("setfocus")) {
        // Enter and entering an edit both commit its text and keep the focus there.
        if (const auto cell = cellOf("box_edit_")) SetInputTrimEdit(*cell, true);
    } else if (type == QLatin1String("killfocus")) {
        // Leaving an edit commits it; taking the focus back would trap it there.
        if (const auto cell = cellOf("box_edit_")) SetInputTrimEdit(*cell, false);
    } else if (type == QLatin1String("itemselect") && mReady) {
        LogPrintA("on %s DUI_MSGTYPE_ITEMSELECT\n", Utf8(name).constData());
    }
    // The recorder runs after any notification once ready, whether or not it changed a cell.
    if (mRecordEdit && mReady) mRecordEdit();
    WindowImplBase::Notify(msg);
}

void CMixerWnd::OnEnableChanged(MixerCell cell) {
    // The box has already toggled; its new state is handed to the grid, and the result is sent and
    // shown.
    Apply(cell, mGrid.SetEnabled(cell, IsSelected(Controls(cell).enable)));
}

void CMixerWnd::SetInputTrimSlider(MixerCell cell) {
    CellControls& c = Controls(cell);
    if (!c.volume) return;
    // Passing the enable state lets the grid take it into account when applying the level.
    Apply(cell, mGrid.SetLevel(cell, c.volume->value(), IsSelected(c.enable),
                               MixerGrid::LevelFrom::Slider));
    // The focus goes to the cell's edit with its number selected, so the keys that follow act on
    // that cell.
    FocusEdit(cell);
}

void CMixerWnd::SetInputTrimEdit(MixerCell cell, bool takeFocus) {
    CellControls& c = Controls(cell);
    if (!c.edit) return;
    const QString typed = c.edit->text();
    const std::string text = typed.toStdString();
    const MixerGrid::TypedResult read = MixerGrid::ReadTypedLevel(text);
    // Each verdict decides what is stored: an unreadable or negative entry keeps the stored level,
    // one above range stores the clamped level, and a valid one is committed as typed.
    switch (read.verdict) {
        case MixerGrid::Typed::NotANumber:
        case MixerGrid::Typed::Negative: {
            LogPrintA("mixer: \"%s\" is not a level; the stored level stays\n", text.c_str());
            // The controls are put back to the stored level, and the hint names both what was
            // typed and what was kept.
            const MixerCellView kept = mGrid.CellView(cell);
            Show(cell, kept);
            ShowHint(FormatText(read.verdict == MixerGrid::Typed::Negative
                                    ? QStringLiteral("${mixer_level_negative}")
                                    : QStringLiteral("${mixer_level_not_number}"),
                                {typed.trimmed(), kept.level}));
            break;
        }
        case MixerGrid::Typed::ClampedHigh:
            LogPrintA("mixer: \"%s\" is above the range, %d taken\n", text.c_str(), read.level);
            // The clamped level from the reader is committed and the hint says which level was
            // taken.
            Apply(cell, mGrid.CommitLevel(cell, read.level, IsSelected(c.enable)));
            ShowHint(FormatText(QStringLiteral("${mixer_level_clamped}"),
                                {typed.trimmed(), read.level}));
            break;
        case MixerGrid::Typed::Level: {
            const MixerEdit edit = mGrid.CommitLevel(cell, read.level, IsSelected(c.enable));
            // A new level ends what the line said about an earlier entry; passing
            // through a cell does not.
            if (!edit.commands.empty()) ShowHint(GetText(QStringLiteral("${mixer_level_hint}")));
            Apply(cell, edit);
            break;
        }
    }
    if (takeFocus) FocusEdit(cell);
}

void CMixerWnd::ShowHint(const QString& text) { SetControlText(mHint, text); }

// A key step starts from the slider's level, writes the stepped value into the edit and then
// commits it by the typed path, so clamping and the hint apply as for typing.
void CMixerWnd::StepLevel(MixerCell cell, bool up) {
    CellControls& c = Controls(cell);
    if (!c.volume || !c.edit) return;
    const int level = mGrid.SteppedLevel(cell, c.volume->value(), up);
    SetControlText(c.edit, QString::number(level));
    FocusEdit(cell);
    SetInputTrimEdit(cell, true);
}

void CMixerWnd::MoveFocus(MixerCell cell, bool right) {
    // The grid picks the neighbouring edit; with none, at an edge, the focus stays where it is.
    if (const auto target = mGrid.FocusNeighbour(cell, right)) FocusEdit(*target);
}

void CMixerWnd::Apply(MixerCell cell, const MixerEdit& edit) {
    // Each command is sent on its own; an unsent one is logged and not retried.
    for (const DspCommand& command : edit.commands) {
        if (!SendDspCommand(mLink, command, false))
            LogPrintA("mixer: %s not sent, the amplifier is not connected\n",
                      DescribeDspCommand(command).c_str());
    }
    // The view is shown even when nothing was sent, so the controls follow the live state.
    Show(cell, edit.view);
}

void CMixerWnd::Show(MixerCell cell, const MixerCellView& view) {
    CellControls& c = Controls(cell);
    SetSelected(c.enable, view.enabled, false);
    if (c.volume) {
        // The slider's own signals stay quiet while it follows the stored level, so showing a
        // level does not set it again.
        const QSignalBlocker quiet(c.volume);
        c.volume->setValue(view.level);
    }
    // The edit shows the number that was stored, whatever was typed.
    SetControlText(c.edit, QString::number(view.level));
}

void CMixerWnd::FocusEdit(MixerCell cell) {
    QLineEdit* edit = Controls(cell).edit;
    if (!edit) return;
    edit->setFocus(Qt::OtherFocusReason);
    // Selecting the whole text lets the next keystrokes replace the number.
    edit->selectAll();
}

void CMixerWnd::done(int result) {
    // A level typed and not yet committed is committed as leaving its edit would (the
    // close button, Esc and the window manager's close all end here); after that the
    // focus leaving an edit on the way out sends nothing more.
    if (mReady) {
        // Only a focused cell edit has an uncommitted level; any other focus commits nothing here.
        auto* edit = qobject_cast<QLineEdit*>(focusWidget());
        const QString name = edit ? edit->objectName() : QString();
        if (const auto cell = name.startsWith(QLatin1String("box_edit_"))
                                  ? CellOf(name, "box_edit_")
                                  : std::nullopt) {
            SetInputTrimEdit(*cell, false);
            if (mRecordEdit) mRecordEdit();
        }
    }
    // Cleared before the base closes, so edits losing focus during teardown are ignored.
    mReady = false;
    WindowImplBase::done(result);
}

void ShowMixerWindow(EqualizerManager& controller, QWidget* owner) {
    // The window is created on the heap and deleted at the end; the guard turns null if it is
    // destroyed in between.
    auto* window =
        new CMixerWnd(owner, controller.Live(), controller.Link(), controller.Live().inputSource);
    QPointer<CMixerWnd> guard(window);
    // The controller is captured by reference; it outlives the modal run.
    window->SetEditRecorder([&controller] { controller.RecordUserEdit(); });
    if (window->Create(QStringLiteral("MixerWnd"))) {
        // The hook may fire during the modal loop; the guard keeps it from touching a destroyed
        // window.
        controller.Hooks().closeMixerWindow = [guard] {
            if (guard) guard->Close(1);
        };
        window->ShowModal();
        // Cleared after the modal loop returns, so the hook never reaches a closed window.
        controller.Hooks().closeMixerWindow = nullptr;
        controller.ShowInputRouting();
    }
    // Runs whether or not Create succeeded; deleting a null pointer does nothing.
    delete guard.data();
}

}  // namespace kavelo
