// EqualizerManager: showing the model in the main window's controls.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalBlocker>
#include <cmath>

#include "base/Log.h"
#include "control/Conversions.h"
#include "control/DspOperations.h"
#include "control/SpeakerRoles.h"
#include "controller/ControlAccess.h"
#include "controller/EqualizerManager.h"
#include "graph/UIEqualizer.h"
#include "ui/WindowImplBase.h"

namespace kavelo {

using namespace controls;

// Without the argEq control this is false, which keeps frequency and Q editors disabled in
// RefreshBandEditors.
bool EqualizerManager::PeqMode() const {
    return mUi.argEq && WindowImplBase::IsSelected(mUi.argEq);
}

void EqualizerManager::ShowMainVolume() {
    SetSliderValue(mUi.mainVolumeSlider, mModel.live.mainVolume);
    if (!mUi.mainVolumeEdit) return;
    // The text follows the slider's value after it was set, not the model's value.
    const int shown = mUi.mainVolumeSlider ? mUi.mainVolumeSlider->value() : mModel.live.mainVolume;
    // At the slider's minimum the off text is shown. Without a slider, any volume at or below 0
    // counts as off.
    const bool atMinimum =
        mUi.mainVolumeSlider ? shown == mUi.mainVolumeSlider->minimum() : shown <= 0;
    SetText(mUi.mainVolumeEdit, atMinimum
                                    ? QStringLiteral("${off}")
                                    : QString::fromStdString(MainVolumeDbText(shown)) + DbUnit());
}

// n must be a valid output channel; it is not range-checked here. ChannelVolumeText also gets the
// slider, so its text can depend on the slider's state.
void EqualizerManager::ShowChannelVolume(int n) {
    const float gain = mModel.live.channels[n].gain;
    QAbstractSlider* s = mUi.chVolumeSlider[n];
    SetSliderValue(s, OutputGainToSlider(gain));
    LogPrintA("set channel %d volume to %.1fdB\n", n, static_cast<double>(gain));
    SetText(mUi.chVolumeEdit[n], ChannelVolumeText(gain, s));
}

void EqualizerManager::ShowChannelDelay(int n) {
    const float ms = mModel.live.channels[n].delay;
    // The edit shows the delay in the unit chosen in the unit combo, while the slider position
    // comes from the milliseconds alone.
    SetText(mUi.chDelayEdit[n], LocalDelayText(ms, CurrentDelayUnit()));
    SetSliderValue(mUi.chDelaySlider[n], DelayToSlider(ms));
}

EqualizerManager::ViewChoices EqualizerManager::CurrentViewChoices() const {
    return {CurrentDelayUnit(), PeqMode()};
}

void EqualizerManager::RestoreViewChoices(const ViewChoices& choices) {
    if (mUi.unit) {
        const QSignalBlocker quiet(mUi.unit);
        // Signals are blocked so the combo's change handler does not fire. The delays are then
        // redrawn in the restored unit.
        mUi.unit->setCurrentIndex(static_cast<int>(choices.delayUnit));
    }
    for (int n = 0; n < kOutputChannels; ++n) ShowChannelDelay(n);
    ShowEqMode(choices.peq);
}

DelayUnit EqualizerManager::CurrentDelayUnit() const {
    const int index = mUi.unit ? mUi.unit->currentIndex() : 0;
    // Index 1 is cm and 2 is inches; anything else, including no combo or index -1, is
    // milliseconds.
    return index == 1 ? DelayUnit::Cm : index == 2 ? DelayUnit::In : DelayUnit::Ms;
}

void EqualizerManager::ShowPhase(int n) {
    const int phase = mModel.live.channels[n].phase;
    // Any non-zero phase counts as reversed.
    WindowImplBase::SetSelected(mUi.chPhase[n], phase != 0, false);
    LogPrintA("channel %d phase seleted %d\n", n, phase);
    SetText(mUi.chPhase[n],
            phase != 0 ? QStringLiteral("${reverse phase}") : QStringLiteral("${positive_phase}"));
}

void EqualizerManager::ShowMix(int output) {
    const DspState& live = mModel.live;
    // An out-of-range input source falls back to source 0.
    const int source =
        live.inputSource >= 0 && live.inputSource < kInputSources ? live.inputSource : 0;
    const int mask = live.inputs[source][output];
    // Bit k of the mask selects input k; for example, mask 5 (binary 101) lights inputs 0 and 2.
    for (int k = 0; k < kMaxInputChannels; ++k)
        WindowImplBase::SetSelected(mUi.chInput[output][k], (mask >> k) & 1, false);
    // Sources 2 and 3 have no third and fourth input.
    const bool twoInputs = source == 2 || source == 3;
    // For sources 2 and 3 these two buttons are still checked from the mask but cannot be clicked.
    SetEnabled(mUi.chInput[output][2], !twoInputs);
    SetEnabled(mUi.chInput[output][3], !twoInputs);
}

// n is not range-checked; ShowValuesWithUnits passes currChannel as it stands.
void EqualizerManager::ShowFilter(int n) {
    ShowFilterSlopes(n);
    const Crossover& x = mModel.live.channels[n].crossover;
    WindowImplBase::SelectItem(mUi.hpSlope, x.hp.slope, false);
    WindowImplBase::SelectItem(mUi.hpType, x.hp.type, false);
    WindowImplBase::SelectItem(mUi.lpSlope, x.lp.slope, false);
    WindowImplBase::SelectItem(mUi.lpType, x.lp.type, false);
    SetText(mUi.hpFreq, Hz(x.hp.fs));
    SetText(mUi.lpFreq, Hz(x.lp.fs));
}

void EqualizerManager::ShowBandEditor(int n, int b) {
    const EqBand band = ShownBand(mModel.live.channels[n], b);
    // The slider works in tenths of a dB; for example, a gain of 1.2 gives 12. The enable box is
    // ticked whenever the shown gain is non-zero.
    SetSliderValue(mUi.eqSlider[b], static_cast<int>(std::lround(band.eqGain * 10)));
    SetText(mUi.eqGain[b], QString::asprintf("%.1f", static_cast<double>(band.eqGain)));
    WindowImplBase::SetSelected(mUi.ptEnable[b], band.eqGain != 0.0f, false);
    SetText(mUi.eqFreq[b], QString::number(band.freq));
    SetText(mUi.eqQ[b], QString::asprintf("%.2f", static_cast<double>(band.eqFactor)));
}

void EqualizerManager::ShowBypassButton() {
    // Only a bypass value of 1 means bypassed; any other value shows the EQ as active.
    ShowEqActive(mModel.live.channels[mModel.live.currChannel].bypass != 1);
}

void EqualizerManager::ShowEqActive(bool active) {
    // The text names the state ("EQ: on" lit, "EQ: bypassed"); the tooltip the click.
    SetText(mUi.bypass, active ? QStringLiteral("${bypass_eq}") : QStringLiteral("${restore_eq}"));
    WindowImplBase::SetSelected(mUi.bypass, active, false);
    WindowImplBase::SetControlToolTip(mUi.bypass, active ? QStringLiteral("${bypass_eq_tip}")
                                                         : QStringLiteral("${restore_eq_tip}"));
}

void EqualizerManager::ShowRoles() {
    // All speaker markers are hidden first, so roles dropped since the last call disappear. Role r
    // in 1..24 lights speakers[r-1]; role 0 or any other value lights none, though its text is
    // still set.
    for (QWidget* s : mUi.speakers) SetVisible(s, false);
    for (int n = 0; n < kOutputChannels; ++n) {
        const int role = mModel.live.outputs[n];
        SetText(mUi.chOutputBtn[n], QString::fromLatin1(SpeakerRole(role).longText));
        if (role > 0 && role <= 24) SetVisible(mUi.speakers[role - 1], true);
    }
}

void EqualizerManager::ShowModes() {
    const DspState& live = mModel.live;
    const ModeControls modes = ModeControlsOf(live);
    WindowImplBase::SetSelected(mUi.linkOutput, live.linkMode == 1, false);
    WindowImplBase::SetSelected(mUi.lockOutput, live.lockMode == 1, false);
    SetEnabled(mUi.linkOutput, modes.linkEnabled);
    for (int n = 0; n < kOutputChannels; ++n) {
        SetEnabled(mUi.chOutputBtn[n], modes.roleButtonsEnabled);
        SetEnabled(mUi.chSync[n], modes.syncEnabled);
        // A linked output carries the link glyph on its channel button.
        const bool linked = live.linkMode == 1 && live.linkOutputs[n] >= 0;
        // The label is rebuilt from the channel number each time, so repeated calls never stack
        // glyphs.
        if (mUi.chEnable[n])
            mUi.chEnable[n]->setText(QStringLiteral("CH%1").arg(n + 1) +
                                     (linked ? QStringLiteral(" \u21C4") : QString()));
    }
}

void EqualizerManager::ShowAmpPower() {
    const bool on = mModel.live.ampPower != 0;
    SetText(mUi.ampOnOff, on ? QStringLiteral("${amp_on}") : QStringLiteral("${amp_off}"));
    WindowImplBase::SetSelected(mUi.ampOnOff, on, false);
    // Text colour, selection and text all switch together on ampPower being non-zero.
    SetTextColour(mUi.ampOnOff, on ? kWhiteText : kRedText);
}

void EqualizerManager::ActivateCurrentChannel() {
    const int n = mModel.live.currChannel;
    // With an out-of-range current channel, nothing is activated.
    if (n >= 0 && n < kOutputChannels) WindowImplBase::Activate(mUi.chEnable[n]);
}

// Every channel is recomputed, unlike UpdateEqualizer; the scene load uses this because any
// channel may have changed.
void EqualizerManager::ComputeAllCurves() {
    for (int n = 0; n < kOutputChannels; ++n)
        ComputeChannelResponse(mModel.live.channels[n], mCurves[n]);
}

void EqualizerManager::UpdateEqualizer(int selectedBand) {
    QElapsedTimer clock;
    clock.start();
    DspState& live = mModel.live;
    // An invalid current channel falls back to channel 0.
    const int n =
        live.currChannel >= 0 && live.currChannel < kOutputChannels ? live.currChannel : 0;
    ComputeChannelResponse(live.channels[n], mCurves[n]);
    // Only the current channel and its link partner are recomputed, and the partner only while
    // link mode is 1 and the index is valid.
    const int partner = live.linkOutputs[n];
    if (live.linkMode == 1 && partner >= 0 && partner < kOutputChannels)
        ComputeChannelResponse(live.channels[partner], mCurves[partner]);
    LogPrintA("UpdateEqualizer 0 cost time %d ms\n", static_cast<int>(clock.elapsed()));
    const ChannelState& ch = live.channels[n];
    // This is a copy, so the model keeps its gains. Bypassed or disabled bands are drawn flat; for
    // example, a disabled band with 6 dB gain appears at 0 dB.
    std::array<EqBand, kEqBands> shown = ch.bands;
    for (EqBand& b : shown)
        if (ch.bypass == 1 || b.enable == 0) b.eqGain = 0.0f;
    ShowCurveControl(shown, ch.eqSize, selectedBand, n);
    LogPrintA("UpdateEqualizer 1 cost time %d ms\n", static_cast<int>(clock.elapsed()));
}

void EqualizerManager::ShowCurveControl(const std::array<EqBand, kEqBands>& bands, int count,
                                        int selected, int channel) {
    const DspState& live = mModel.live;
    // mCurveView is a member, so the arrays passed by pointer below outlive this call.
    mCurveView.bands = bands;
    mCurveView.count = count;
    mCurveView.selected = selected;
    mCurveView.hp = live.channels[channel].crossover.hp.fs;
    mCurveView.lp = live.channels[channel].crossover.lp.fs;
    mCurveView.channel = channel;
    for (int n = 0; n < kOutputChannels; ++n)
        mCurveView.show[n] = static_cast<std::uint8_t>(live.showChEqualizer[n]);
    // If the widget is not a UIEqualizer, only mCurveView is updated.
    if (auto* curve = dynamic_cast<UIEqualizer*>(mUi.equalizer)) {
        // The hint and the EQ button say the same: this output's EQ bypass.
        curve->SetEqBypassed(live.channels[channel].bypass == 1);
        curve->SetBands(mCurveView.bands.data(), count, selected);
        curve->setCurEqHpLp(mCurveView.hp, mCurveView.lp);
        curve->SetMeasurement(ShownMeasurement(channel), ShownMeasurementChain(channel));
        curve->SetCurves(mCurves.data(), kOutputChannels, channel, mCurveView.show.data());
    }
}

void EqualizerManager::RefreshBandEditors(int channel) {
    if (channel < 0 || channel >= kOutputChannels) return;
    const ChannelState& ch = mModel.live.channels[channel];
    const bool peq = PeqMode();
    for (int b = 0; b < kEqBands; ++b) {
        // Frequency and Q can be edited only in PEQ mode, while gain, slider and enable work in
        // both modes.
        if (b < ch.eqSize) {
            SetEnabled(mUi.eqFreq[b], peq);
            SetEnabled(mUi.eqQ[b], peq);
            SetEnabled(mUi.ptEnable[b], true);
            SetEnabled(mUi.eqGain[b], true);
            SetEnabled(mUi.eqSlider[b], true);
            ShowBandEditor(channel, b);
        } else {
            // Bands past eqSize are disabled and zeroed, so values left from a channel with more
            // bands do not linger.
            for (QWidget* w :
                 {static_cast<QWidget*>(mUi.eqFreq[b]), static_cast<QWidget*>(mUi.eqQ[b]),
                  static_cast<QWidget*>(mUi.eqGain[b]), static_cast<QWidget*>(mUi.eqSlider[b]),
                  static_cast<QWidget*>(mUi.ptEnable[b])})
                SetEnabled(w, false);
            WindowImplBase::SetSelected(mUi.ptEnable[b], false, false);
            SetText(mUi.eqFreq[b], QStringLiteral("0"));
            SetText(mUi.eqQ[b], QStringLiteral("0"));
            SetText(mUi.eqGain[b], QStringLiteral("0.0"));
            SetSliderValue(mUi.eqSlider[b], 0);
        }
    }
}

void EqualizerManager::ShowLanguageTexts() {
    UpdateAllVolumeEdit();
    ShowValuesWithUnits();
}

// These texts carry units or unit-dependent numbers, so they are rewritten after a language or
// unit change.
void EqualizerManager::ShowValuesWithUnits() {
    ShowVolumeEdits();
    for (int n = 0; n < kOutputChannels; ++n) ShowChannelDelay(n);
    ShowFilter(mModel.live.currChannel);
}

void EqualizerManager::UpdateAllVolumeEdit() {
    LogPrintA("EqualizerManager::UpdateAllVolumeEdit\n");
    ShowMainVolume();
    ShowVolumeEdits();
}

void EqualizerManager::ShowVolumeEdits() {
    for (int n = 0; n < kOutputChannels; ++n) {
        SetText(mUi.chVolumeEdit[n],
                ChannelVolumeText(mModel.live.channels[n].gain, mUi.chVolumeSlider[n]));
    }
}

}  // namespace kavelo
