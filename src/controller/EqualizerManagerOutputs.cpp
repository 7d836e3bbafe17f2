// EqualizerManager: whole outputs (current output, volume, delay, mute, phase,
// synchronisation, link, lock, reset) and the main volume, mute and power.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QToolTip>

#include "base/Log.h"
#include "control/DspOperations.h"
#include "control/LinkReport.h"
#include "control/ParseNumber.h"
#include "control/RoleOperations.h"
#include "control/SpeakerRoles.h"
#include "controller/ControlAccess.h"
#include "controller/EqualizerManager.h"
#include "graph/UIEqualizer.h"
#include "ui/LanguageService.h"

namespace kavelo {

using namespace controls;

namespace {

// Every handler that takes an output index checks it with this before touching the per-output
// arrays.
bool ValidOutput(int n) { return n >= 0 && n < kOutputChannels; }

bool OffText(const QString& text) {
    // Both sides are trimmed, so the translated "off" word typed with spaces around it still
    // counts.
    return text.trimmed() == GetText(QStringLiteral("${off}")).trimmed();
}

// A slider moved by `step` within its range; false at the limit (nothing moves).
bool StepSlider(QAbstractSlider* slider, int step) {
    if (!slider) return false;
    // For example, value 95 with step 10 and maximum 100 moves to 100. At 100 the clamp leaves the
    // value unchanged and false is returned, so the caller sends nothing.
    const int value = std::clamp(slider->value() + step, slider->minimum(), slider->maximum());
    if (value == slider->value()) return false;
    SetSliderValue(slider, value);
    return true;
}

// What a delay edit that stopped for a follower says: where it stopped and which
// output (at its limit) it keeps its difference to.
QString DelayStopText(const DspState& live, int n, int stoppedBy, DelayUnit unit) {
    // Names the stopping output 1-based: stoppedBy 2 reads "CH3".
    return FormatText(
        QStringLiteral("${delay_link_limit_tips}"),
        {LocalDelayText(live.channels[n].delay, unit), QStringLiteral("CH%1").arg(stoppedBy + 1)});
}

}  // namespace

// ---------------------------------------------------------------- plumbing

void EqualizerManager::Send(const DspCommands& commands) {
    // Commands go out one at a time in the order the edit produced them.
    for (const DspCommand& command : commands) SendDspCommand(mLink, command, false);
}

std::optional<int> EqualizerManager::VolumeEditNumber(const QLineEdit* edit) {
    if (!edit) return std::nullopt;
    // "off" stands for the lowest output gain. Otherwise the text must be a whole number, with any
    // of the dB spellings accepted, or the result is empty.
    if (OffText(edit->text())) return static_cast<int>(kMinOutputGain);
    return ReadTypedWhole(edit->text().toStdString(), DbSpellings());
}

// Snapshot of what the volume controls show for each output. A missing slider falls back to the
// model gain mapped to a slider position, and an unreadable edit falls back to the model gain
// itself. The slider range is read from output 0's slider only.
VolumeControls EqualizerManager::ReadVolumeControls() const {
    VolumeControls c;
    for (int n = 0; n < kOutputChannels; ++n) {
        const QAbstractSlider* s = mUi.chVolumeSlider[n];
        c.slider[n] = s ? s->value() : OutputGainToSlider(mModel.live.channels[n].gain);
        const std::optional<int> shown = VolumeEditNumber(mUi.chVolumeEdit[n]);
        c.edit[n] = shown ? static_cast<float>(*shown) : mModel.live.channels[n].gain;
        if (s && n == 0) {
            c.minimum = s->minimum();
            c.maximum = s->maximum();
        }
    }
    return c;
}

void EqualizerManager::ShowOutputEdit(const OutputEdit& edit) {
    for (int n = 0; n < kOutputChannels; ++n) {
        // volumeShown and delayShown are bit masks where bit n stands for output n. For example,
        // 0b101 refreshes outputs 0 and 2.
        if (edit.volumeShown & (1u << n)) ShowChannelVolume(n);
        if (edit.delayShown & (1u << n)) ShowChannelDelay(n);
    }
}

void EqualizerManager::ShowCurves() {
    for (int n = 0; n < kOutputChannels; ++n)
        mCurveView.show[n] = static_cast<std::uint8_t>(mModel.live.showChEqualizer[n]);
    // Works only when the equalizer control really is a UIEqualizer; otherwise only mCurveView is
    // updated.
    if (auto* curve = dynamic_cast<UIEqualizer*>(mUi.equalizer))
        curve->SetCurves(mCurves.data(), kOutputChannels, mModel.live.currChannel,
                         mCurveView.show.data());
}

// ---------------------------------------------------------------- current output

void EqualizerManager::SetCurChannelChange(int n) {
    LogPrintA("on SetCurChannelChange channel index %d\n", n);
    if (!ValidOutput(n)) return;
    DspState& live = mModel.live;
    live.currChannel = n;
    // Bit i of the mask lights output i's enable button, so more than output n may be shown as
    // selected.
    const std::uint8_t selected = SelectedChannelButtons(live, n);
    for (int i = 0; i < kOutputChannels; ++i) {
        WindowImplBase::SetSelected(mUi.chEnable[i], selected & (1u << i), false);
        WindowImplBase::SetSelected(mUi.chShow[i], live.showChEqualizer[i] == 1, false);
    }
    const std::uint32_t speakers = SelectedSpeakers(live, n);
    // Role r sits in bit r (1..24) and drives button r-1; bit 0 is never read here.
    for (int r = 1; r <= 24; ++r)
        WindowImplBase::SetSelected(mUi.speakers[r - 1], speakers & (1u << r), false);
    // The crossover, band editors and bypass button are refreshed for the new output before the
    // graph is redrawn.
    SetFreqDivider(n);
    RefreshBandEditors(n);
    ShowBypassButton();
    UpdateEqualizer(-1);
}

void EqualizerManager::SetFreqDivider(int n) {
    if (!ValidOutput(n)) return;
    const Crossover& x = mModel.live.channels[n].crossover;
    LogPrintA("on SetFreqDivider getHPType %d\n", x.hp.type);
    LogPrintA("on SetFreqDivider getLPType %d\n", x.lp.type);
    LogPrintA("on SetFreqDivider getHPFs %d\n", x.hp.fs);
    LogPrintA("on SetFreqDivider getLPFs %d\n", x.lp.fs);
    LogPrintA("on SetFreqDivider getHPSlope %d\n", x.hp.slope);
    LogPrintA("on SetFreqDivider getLPSlope %d\n", x.lp.slope);
    ShowFilter(n);
}

void EqualizerManager::SetChShow(int n) {
    if (!ValidOutput(n)) return;
    DspState& live = mModel.live;
    live.showChEqualizer[n] = WindowImplBase::IsSelected(mUi.chShow[n]) ? 1 : 0;
    // Output n's curve is recomputed before ShowCurves, so a curve turned back on is drawn from
    // current settings.
    ComputeChannelResponse(live.channels[n], mCurves[n]);
    ShowCurves();
}

void EqualizerManager::SetChMute(int n) {
    if (!ValidOutput(n)) return;
    Send(kavelo::SetChMute(mModel.live, n, WindowImplBase::IsSelected(mUi.chMute[n])).commands);
}

void EqualizerManager::SetChPhase(int n) {
    if (!ValidOutput(n)) return;
    const OutputEdit edit =
        kavelo::SetChPhase(mModel.live, n, WindowImplBase::IsSelected(mUi.chPhase[n]));
    // The label follows the model's phase after the edit, not the button's checked state.
    SetText(mUi.chPhase[n], mModel.live.channels[n].phase ? QStringLiteral("${reverse phase}")
                                                          : QStringLiteral("${positive_phase}"));
    Send(edit.commands);
}

// ---------------------------------------------------------------- synchronisation

void EqualizerManager::RememberSyncVolume(int n, bool on) {
    kavelo::RememberSyncVolume(mModel.live, n, on, ReadVolumeControls());
}

void EqualizerManager::SetChSynchronize(int n) {
    if (!ValidOutput(n)) return;
    const bool selected = WindowImplBase::IsSelected(mUi.chSync[n]);
    // The edit gets the volume snapshot, so a synchronised output can take the levels the controls
    // show.
    const OutputEdit edit =
        kavelo::SetChSynchronize(mModel.live, n, selected, ReadVolumeControls());
    WindowImplBase::SetSelected(mUi.chEnable[n], selected, false);
    ShowModes();
    ShowOutputEdit(edit);
    Send(edit.commands);
    // Ends by making output n current, which refreshes its buttons, editors and graph.
    SetCurChannelChange(n);
}

// ---------------------------------------------------------------- volume

void EqualizerManager::SetChVolumeSlider(int n) {
    if (!ValidOutput(n) || !mUi.chVolumeSlider[n]) return;
    // Moving another output's slider first activates that output's enable button.
    if (n != mModel.live.currChannel) WindowImplBase::Activate(mUi.chEnable[n]);
    const OutputEdit edit = kavelo::SetChVolumeSlider(
        mModel.live, n, mUi.chVolumeSlider[n]->value(), ReadVolumeControls());
    ShowOutputEdit(edit);
    Send(edit.commands);
}

void EqualizerManager::SetChVolumeEdit(int n) {
    if (!ValidOutput(n) || !mUi.chVolumeEdit[n]) return;
    const std::optional<int> typed = VolumeEditNumber(mUi.chVolumeEdit[n]);
    // Text that is not a number is logged, and the edit goes back to showing the stored volume.
    if (!typed) {
        LogNoNumber(mUi.chVolumeEdit[n], mUi.chVolumeEdit[n]->text());
        ShowChannelVolume(n);
        return;
    }
    const OutputEdit edit = kavelo::SetChVolumeEdit(mModel.live, n, *typed, ReadVolumeControls());
    ShowChannelVolume(n);  // the edit is rewritten even when nothing changed
    ShowOutputEdit(edit);
    Send(edit.commands);
}

void EqualizerManager::SetChVolumeUp(int n, bool up) {
    LogPrintA("SetChVolumeUp %d \n", up ? 1 : 0);
    // Moves 10 slider units. At a limit nothing is sent.
    if (!ValidOutput(n) || !StepSlider(mUi.chVolumeSlider[n], up ? 10 : -10)) return;
    SetChVolumeSlider(n);
}

// ---------------------------------------------------------------- delay

void EqualizerManager::SetChDelaySlider(int n) {
    if (!ValidOutput(n) || !mUi.chDelaySlider[n]) return;
    std::string shown;
    const DelayUnit unit = CurrentDelayUnit();
    const OutputEdit edit = kavelo::SetChDelaySlider(mModel.live, n, mUi.chDelaySlider[n]->value(),
                                                     unit, &shown, LocalDelaySuffix(unit));
    OutputEdit followers = edit;
    // Output n's own bit is cleared, so only followers are redrawn and the slider being dragged is
    // not reset under the user.
    followers.delayShown &= static_cast<std::uint8_t>(~(1u << n));
    ShowOutputEdit(followers);
    // delayStoppedBy is the index of the output whose limit stopped the edit, or negative when
    // nothing stopped it.
    if (edit.delayStoppedBy >= 0) {
        // Stopped to keep a follower's difference: the slider goes back to the
        // stop and says why, without a box in the middle of a drag.
        ShowChannelDelay(n);
        const QString why = DelayStopText(mModel.live, n, edit.delayStoppedBy, CurrentDelayUnit());
        LogPrintA("%s\n", why.toUtf8().constData());
        if (QAbstractSlider* s = mUi.chDelaySlider[n])
            QToolTip::showText(s->mapToGlobal(QPoint(0, s->height())), why, s);
    } else {
        // The slider stays where the user holds it; the edit shows what was stored.
        SetText(mUi.chDelayEdit[n], QString::fromStdString(shown));
    }
    Send(edit.commands);
}

void EqualizerManager::SetChDelayEdit(int n) {
    if (!ValidOutput(n) || !mUi.chDelayEdit[n]) return;
    const QString text = mUi.chDelayEdit[n]->text();
    const std::optional<double> typed =
        ReadTypedNumber(text.toStdString(), DelaySpellings(CurrentDelayUnit()));
    if (!typed) {
        LogNoNumber(mUi.chDelayEdit[n], text);
        ShowChannelDelay(n);
        return;
    }
    const OutputEdit edit = kavelo::SetChDelayEdit(mModel.live, n, *typed, CurrentDelayUnit());
    ShowOutputEdit(edit);
    Send(edit.commands);
    // A typed value is not part of a drag, so a stop is reported in a box.
    if (edit.delayStoppedBy >= 0)
        ConfirmBox(mWindow.data(),
                   DelayStopText(mModel.live, n, edit.delayStoppedBy, CurrentDelayUnit()));
}

void EqualizerManager::SetChDelayUp(int n, bool up) {
    LogPrintA("SetChDelayUp %d \n", up ? 1 : 0);
    // Moves 21 slider units, and only when the slider actually moved.
    if (!ValidOutput(n) || !StepSlider(mUi.chDelaySlider[n], up ? 21 : -21)) return;
    SetChDelaySlider(n);
}

void EqualizerManager::HideChDelaySlider() {
    LogPrintA("on mSliderChDelay SetVisible false\n");
    for (int n = 0; n < kOutputChannels; ++n) {
        SetVisible(mUi.chDelaySlider[n], false);
        // Each hidden slider's place is taken by its "control_empty_n" placeholder. Without a
        // window only the sliders are hidden.
        if (mWindow)
            SetVisible(mWindow->FindControl(QString::asprintf("control_empty_%d", n)), true);
    }
}

void EqualizerManager::ShowChDelaySlider(int n) {
    // Output n's slider is never hidden on the way: it may be the control that just
    // took the focus (a press to drag it), and hiding it would pass the focus on.
    for (int i = 0; i < kOutputChannels; ++i) {
        if (i == n) continue;
        SetVisible(mUi.chDelaySlider[i], false);
        if (mWindow)
            SetVisible(mWindow->FindControl(QString::asprintf("control_empty_%d", i)), true);
    }
    // An invalid n leaves every slider hidden.
    if (!ValidOutput(n)) return;
    if (mWindow) SetVisible(mWindow->FindControl(QString::asprintf("control_empty_%d", n)), false);
    SetVisible(mUi.chDelaySlider[n], true);
}

void EqualizerManager::SetDelayUnit() {
    LogPrintA("on eq comb_ch_unit valuechanged\n");
    // Every output's delay is shown again in the new unit.
    for (int n = 0; n < kOutputChannels; ++n) ShowChannelDelay(n);
    for (int n = 0; n < kOutputChannels; ++n) {
        const int role = mModel.live.outputs[n];
        // Only roles 1..24 have a button; role 0 and values outside that range are skipped.
        if (role > 0 && role <= 24) SetVisible(mUi.speakers[role - 1], true);
    }
}

// ---------------------------------------------------------------- link, lock, reset

void EqualizerManager::SetOutputLink() {
    LogPrintA("on %s\n", "EqualizerManager::SetOutputLink");
    DspState& live = mModel.live;
    OutputEdit edit;
    switch (LinkSwitchFor(live)) {
        case LinkSwitch::Refused:
            // Even a refused link sends the model's commands and refreshes the modes before the
            // box explains why.
            edit = RefuseOutputLink(live);
            ShowModes();
            Send(edit.commands);
            ConfirmBox(mWindow.data(), QStringLiteral("${not_linkable_tips}"));
            return;
        case LinkSwitch::Off:
            edit = SwitchOutputLinkOff(live);
            break;
        case LinkSwitch::On: {
            const QString options[2] = {QStringLiteral("${copy_left_to_right}"),
                                        QStringLiteral("${copy_right_to_left}")};
            const int choice = ShowCheckBoxMessage(mWindow.data(), QStringLiteral("${tips}"),
                                                   QStringLiteral("${link_tips}"), options);
            // Only options 1 or 2 go on. Any other answer unchecks the link button and sends
            // nothing.
            if (choice != 1 && choice != 2) {
                WindowImplBase::SetSelected(mUi.linkOutput, false, false);
                return;
            }
            edit = SwitchOutputLinkOn(live, choice, ReadVolumeControls(), CurrentDelayUnit());
            // The partners took the copied bands and filters: their curves change too.
            ComputeAllCurves();
            ShowModes();
            ShowOutputEdit(edit);
            ActivateCurrentChannel();
            ShowCurves();
            Send(edit.commands);
            // The report is built after the link, from the model as it now stands.
            ShowLinkReport(DescribeLink(live, choice));
            return;
        }
    }
    ShowModes();
    ShowOutputEdit(edit);
    ActivateCurrentChannel();
    Send(edit.commands);
}

void EqualizerManager::ShowLinkReport(const LinkReport& report) {
    auto role = [&](int output) {
        // Translated long name of the role the output plays.
        return GetText(QLatin1String(SpeakerRole(mModel.live.outputs[output]).longText));
    };
    QStringList lines;
    // With no pairs linked, the report still says so before listing any skipped outputs.
    if (report.linked.empty()) {
        lines << GetText(QStringLiteral("${link_report_none}"));
    } else {
        lines << GetText(QStringLiteral("${link_report_linked}"));
        for (const LinkedPair& pair : report.linked) {
            lines << FormatText(QStringLiteral("${link_report_pair}"),
                                {pair.from + 1, role(pair.from), pair.to + 1, role(pair.to)});
        }
    }
    if (!report.skipped.empty()) {
        // An empty line separates the skipped outputs from the linked pairs.
        lines << QString() << GetText(QStringLiteral("${link_report_skipped}"));
        for (const SkippedOutput& skip : report.skipped) {
            const QString partner = GetText(QLatin1String(SpeakerRole(skip.partnerRole).longText));
            switch (skip.reason) {
                case LinkSkip::NoPartnerRole:
                    lines << FormatText(QStringLiteral("${link_report_no_partner_role}"),
                                        {skip.output + 1, role(skip.output)});
                    break;
                case LinkSkip::PartnerMissing:
                    lines << FormatText(QStringLiteral("${link_report_missing}"),
                                        {skip.output + 1, role(skip.output), partner});
                    break;
                case LinkSkip::PartnerInOtherGroup:
                    lines << FormatText(
                        QStringLiteral("${link_report_other_group}"),
                        {skip.output + 1, role(skip.output), skip.partnerOutput + 1, partner});
                    break;
            }
        }
    }
    ConfirmBox(mWindow.data(), lines.join(QLatin1Char('\n')));
}

void EqualizerManager::SetOutpuLock() {
    LogPrintA("on %s\n", "EqualizerManager::SetOutpuLock");
    // Lock mode 1 means the outputs are locked, and the prompt asks to unlock them.
    const bool locked = mModel.live.lockMode == 1;
    const bool confirmed = ShowMessage(mWindow.data(), QStringLiteral("${tips}"),
                                       locked ? QStringLiteral("${unlock_output_tips}")
                                              : QStringLiteral("${lock_output_tips}")) == 1;
    // The edit is made whether or not the user confirmed; the confirmation is passed to
    // SetOutputLock.
    const OutputEdit edit = kavelo::SetOutputLock(mModel.live, confirmed);
    ShowModes();
    // Once unlocked, the current output is activated again.
    if (mModel.live.lockMode == 0) ActivateCurrentChannel();
    Send(edit.commands);
}

void EqualizerManager::SetOutputReset() {
    LogPrintA("on %s\n", "EqualizerManager::SetOutputReset");
    // A locked set of outputs cannot be reset, and nothing is asked.
    if (!OutputResetAllowed(mModel.live)) {
        LogPrintA("output reset refused: the outputs are locked\n");
        ConfirmBox(mWindow.data(), QStringLiteral("${reset_locked_tips}"));
        return;
    }
    const QString labels[3] = {QStringLiteral("${default}"), QStringLiteral("${cancel}"),
                               QStringLiteral("${emptied}")};
    const int result = ShowMessage(mWindow.data(), QStringLiteral("${tips}"),
                                   QStringLiteral("${empty_output_tips}"), labels, 3);
    // Only answers 1 and 2 go on, passed unchanged as the reset kind. Any other answer changes
    // nothing.
    if (result != 1 && result != 2) return;
    const OutputEdit edit = kavelo::SetOutputReset(mModel.live, result);
    // Every output took its role's crossover: every shown curve changes.
    ComputeAllCurves();
    ShowRoles();
    ShowModes();
    UpdateEqualizer(-1);
    // Output 0 becomes current, through its button when there is one and directly otherwise.
    if (mUi.chEnable[0]) {
        WindowImplBase::Activate(mUi.chEnable[0]);
    } else {
        SetCurChannelChange(0);
    }
    Send(edit.commands);
}

// ---------------------------------------------------------------- main volume, mute, power

void EqualizerManager::SetMainVolumeSlider() {
    if (!mUi.mainVolumeSlider) return;
    // The model takes the slider position as it stands, and the edit and label are refreshed from
    // the model.
    const OutputEdit edit = SetMainVolume(mModel.live, mUi.mainVolumeSlider->value());
    ShowMainVolume();
    Send(edit.commands);
}

void EqualizerManager::SetMainVolumeEdit() {
    if (!mUi.mainVolumeEdit) return;
    const QString text = mUi.mainVolumeEdit->text();
    // Typed in dB, as the edit shows it; the slider takes the nearest position.
    const std::optional<double> typed = OffText(text)
                                            ? std::optional<double>(-1e9)
                                            : ReadTypedNumber(text.toStdString(), DbSpellings());
    if (!typed) {
        LogNoNumber(mUi.mainVolumeEdit, text);
        ShowMainVolume();
        return;
    }
    const int lo = mUi.mainVolumeSlider ? mUi.mainVolumeSlider->minimum() : 0;
    // Without a slider the range is 0..kMaxMainVolume.
    const int hi = mUi.mainVolumeSlider ? mUi.mainVolumeSlider->maximum() : kMaxMainVolume;
    const OutputEdit edit =
        SetMainVolume(mModel.live, std::clamp(MainVolumeFromDb(*typed), lo, hi));
    ShowMainVolume();
    Send(edit.commands);
}

void EqualizerManager::SetMainVolumeUp(bool up) {
    LogPrintA("SetMainVolumeUp %d \n", up ? 1 : 0);
    // The main volume moves one slider unit per step.
    if (!StepSlider(mUi.mainVolumeSlider, up ? 1 : -1)) return;
    SetMainVolumeSlider();
}

void EqualizerManager::SetMainMute() {
    Send(kavelo::SetMainMute(mModel.live, WindowImplBase::IsSelected(mUi.mainMute)).commands);
}

void EqualizerManager::ToggleAmpPower() {
    // Power is 1 when there is no button or the button is not selected, and 0 when it is selected.
    const int power = !mUi.ampOnOff || !WindowImplBase::IsSelected(mUi.ampOnOff) ? 1 : 0;
    const OutputEdit edit = SetAmpPower(mModel.live, power);
    ShowAmpPower();
    Send(edit.commands);
}

}  // namespace kavelo
