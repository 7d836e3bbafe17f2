// EqualizerManager: the current output's crossover and EQ, from the selectors,
// the band editors and drags on the curve; EQ bypass, reset and the GEQ/PEQ mode.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QStringList>

#include "base/Log.h"
#include "control/EqOperations.h"
#include "control/ParseNumber.h"
#include "controller/ControlAccess.h"
#include "controller/EqualizerManager.h"
#include "graph/UIEqualizer.h"

namespace kavelo {

using namespace controls;

namespace {

// A band index is usable only from 0 up to kEqBands - 1; each band handler checks it before
// indexing the per-band widget arrays or the channel's bands.
bool ValidBand(int b) { return b >= 0 && b < kEqBands; }

// Type 2 offers only the even slopes.
void ShowSlopeItems(QComboBox* slope, int type) {
    if (!slope) return;
    // Rows 1, 3, 5 and 7 are hidden for type 2 and shown again for any other type, so switching
    // away from type 2 restores them; this only happens when the popup view is a QListView.
    if (auto* list = qobject_cast<QListView*>(slope->view()))
        for (int item : {1, 3, 5, 7}) list->setRowHidden(item, type == 2);
    // Item i is i x 6 dB per octave, in the unit as the language in use writes it.
    const QSignalBlocker quiet(slope);
    // Starting at 1 leaves item 0's text as the layout set it; the blocker above keeps these
    // rewrites from reaching anything connected to the combo's signals.
    for (int item = 1; item < slope->count(); ++item)
        slope->setItemText(item, QStringLiteral("%1 ").arg(item * 6) + DbUnit());
}

}  // namespace

// ---------------------------------------------------------------- plumbing

UIEqualizer* EqualizerManager::Curve() const { return dynamic_cast<UIEqualizer*>(mUi.equalizer); }

// The limits come from the band's slider, which counts tenths of a dB: a slider maximum of 120
// gives 12.0. Without a valid band or slider, 12 dB up and -18 dB down are used.
float EqualizerManager::BandGainLimit(int b, bool maximum) const {
    const QAbstractSlider* s = ValidBand(b) ? mUi.eqSlider[b] : nullptr;
    if (!s) return maximum ? 12.0f : -18.0f;
    return (maximum ? s->maximum() : s->minimum()) / 10.0f;
}

void EqualizerManager::SendAndRedraw(const OutputEdit& edit, int selectedBand) {
    // Followers whose EQ or filters changed are drawn anew too; the current output
    // and its partner are recomputed by UpdateEqualizer.
    std::uint8_t touched = 0;
    // Each EQ, filter or PEQ-bypass command sets its channel's bit; for example, commands on
    // channels 0 and 3 give the mask 0b1001.
    for (const DspCommand& c : edit.commands) {
        if (const auto* eq = std::get_if<EqCmd>(&c)) touched |= 1u << eq->channel;
        if (const auto* f = std::get_if<FilterCmd>(&c)) touched |= 1u << f->channel;
        if (const auto* p = std::get_if<PeqBypassCmd>(&c)) touched |= 1u << p->channel;
    }
    const int current = mModel.live.currChannel;
    for (int n = 0; n < kOutputChannels; ++n)
        if ((touched & (1u << n)) && n != current && n != LinkPartner(mModel.live, current))
            ComputeChannelResponse(mModel.live.channels[n], mCurves[n]);
    // The screen is redrawn from the already changed model before the commands are handed to Send.
    UpdateEqualizer(selectedBand);
    Send(edit.commands);
}

// ---------------------------------------------------------------- crossover

void EqualizerManager::SetFilterFrequency(int filter, int fs) {
    // The editor shows fs as passed in, which SetHpFreq and SetLpFreq have already limited; a drag
    // on the curve instead shows what the model stored.
    const OutputEdit edit = ChangeFilter(mModel.live, filter, FilterChange{fs, {}, {}}, false);
    SetText(filter == kHighPassFilter ? mUi.hpFreq : mUi.lpFreq, Hz(fs));
    SendAndRedraw(edit, -1);
}

// Reads the corner typed into the high-pass or low-pass editor, accepting the spellings from
// HzSpellings. Text that yields no number is logged and the current channel's filters are shown
// again, so the editor falls back to the stored value. Callers act only on a value. A missing
// editor gives no value and changes nothing.
std::optional<int> EqualizerManager::TypedCorner(int filter) {
    QLineEdit* edit = filter == kHighPassFilter ? mUi.hpFreq : mUi.lpFreq;
    if (!edit) return std::nullopt;
    const std::optional<int> typed = ReadTypedFrequency(edit->text().toStdString(), HzSpellings());
    if (!typed) {
        LogNoNumber(edit, edit->text());
        ShowFilter(mModel.live.currChannel);
    }
    return typed;
}

void EqualizerManager::SetHpFreq() {
    const std::optional<int> typed = TypedCorner(kHighPassFilter);
    if (!typed) return;
    LogPrintA("set hp freq to %d \n", *typed);
    // LimitHighPass bounds the typed value for the current channel before it is applied.
    SetFilterFrequency(kHighPassFilter,
                       LimitHighPass(mModel.live, mModel.live.currChannel, *typed));
}

void EqualizerManager::SetLpFreq() {
    const std::optional<int> typed = TypedCorner(kLowPassFilter);
    if (!typed) return;
    LogPrintA("set lp freq to %d \n", *typed);
    SetFilterFrequency(kLowPassFilter, LimitLowPass(mModel.live, mModel.live.currChannel, *typed));
}

// The step is computed from the current channel's stored high-pass corner. It is written into the
// editor and then goes through SetHpFreq, so it is limited and logged like typed input. No step
// leaves everything unchanged.
void EqualizerManager::SetHpFreqUp(bool up) {
    LogPrintA("SetHpFreqUp up(%d)\n", up ? 1 : 0);
    const std::optional<int> fs = HighPassStep(mModel.live, mModel.live.currChannel, up);
    if (!fs) return;
    SetText(mUi.hpFreq, Hz(*fs));
    SetHpFreq();
}

void EqualizerManager::SetLpFreqUp(bool up) {
    LogPrintA("SetLpFreqUp up(%d)\n", up ? 1 : 0);
    // Mirrors SetHpFreqUp for the low-pass corner, ending in SetLpFreq and its LimitLowPass bound.
    const std::optional<int> fs = LowPassStep(mModel.live, mModel.live.currChannel, up);
    if (!fs) return;
    SetText(mUi.lpFreq, Hz(*fs));
    SetLpFreq();
}

// One handler for the four crossover combos: type picks the type combo, otherwise the slope combo.
// The combo's index is used as the model value itself.
void EqualizerManager::SetFilterSelector(int filter, bool type) {
    const bool hp = filter == kHighPassFilter;
    QComboBox* combo = type ? (hp ? mUi.hpType : mUi.lpType) : (hp ? mUi.hpSlope : mUi.lpSlope);
    if (!combo) return;
    const int index = combo->currentIndex();
    const QByteArray text = combo->currentText().toUtf8();
    if (type) {
        LogPrintA(hp ? "set hp type to %s index " : "set lp type to %s index ", text.constData());
    } else {
        LogPrintA(hp ? "set hp slop to %s index " : "set lp slop to %s index ", text.constData());
    }
    LogPrintA("%d\n", index);
    const ChannelState& ch = mModel.live.channels[mModel.live.currChannel];
    const CrossoverFilter& f = hp ? ch.crossover.hp : ch.crossover.lp;
    // Choosing the item that is already stored returns before any command is built, so nothing is
    // sent.
    if ((type ? f.type : f.slope) == index) return;
    FilterChange change;
    if (type) {
        change.type = index;
    } else {
        change.slope = index;
    }
    const OutputEdit edit = ChangeFilter(mModel.live, filter, change, false);
    // The selectors show what the type allows and the slope it took.
    ShowFilter(mModel.live.currChannel);
    SendAndRedraw(edit, -1);
}

void EqualizerManager::SetHpSlope() { SetFilterSelector(kHighPassFilter, false); }
void EqualizerManager::SetLpSlope() { SetFilterSelector(kLowPassFilter, false); }
void EqualizerManager::SetHpType() { SetFilterSelector(kHighPassFilter, true); }
void EqualizerManager::SetLpType() { SetFilterSelector(kLowPassFilter, true); }

// Slope item visibility follows the stored type of output n's high-pass and low-pass filters
// separately.
void EqualizerManager::ShowFilterSlopes(int n) {
    const Crossover& x = mModel.live.channels[n].crossover;
    ShowSlopeItems(mUi.hpSlope, x.hp.type);
    ShowSlopeItems(mUi.lpSlope, x.lp.type);
}

// ---------------------------------------------------------------- bands

void EqualizerManager::ApplyBand(int b, const BandValues& v, BandPath path) {
    // The bypass is read before UpdateBand, so the comparison below can tell whether this edit
    // switched it.
    const int current = mModel.live.currChannel;
    const std::uint8_t bypassBefore = mModel.live.channels[current].bypass;
    const OutputEdit edit = UpdateBand(mModel.live, b, v.freq, v.q, v.gain, path);
    const ChannelState& ch = mModel.live.channels[current];
    // A bypassed EQ that came back on shows every gain it kept.
    if (path == BandPath::Drag || ch.bypass != bypassBefore) {
        RefreshBandEditors(current);
    } else {
        // Otherwise only the band's enable light is set, lit when the band's shown gain is not
        // zero.
        WindowImplBase::SetSelected(mUi.ptEnable[b], ShownBand(ch, b).eqGain != 0.0f, false);
    }
    ShowBypassButton();
    SendAndRedraw(edit, b);
}

// BandFromEdits reads the frequency, Q and gain texts against the shown band and the slider's gain
// limits. On a refusal each editor whose text is not a number is logged. If the result equals what
// is shown, the editor is redrawn and nothing is sent; otherwise the values it did accept still go
// on.
void EqualizerManager::SetChEqEdit(int b) {
    LogPrintA("SetChEqEdit band=%d\n", b);
    if (!ValidBand(b)) return;
    const int current = mModel.live.currChannel;
    const EqBand shown = ShownBand(mModel.live.channels[current], b);
    auto text = [](const QLineEdit* e) { return e ? e->text().toStdString() : std::string(); };
    const UnitSpellings hz = HzSpellings();
    const UnitSpellings db = DbSpellings();
    const BandValues v =
        BandFromEdits(shown, text(mUi.eqFreq[b]), text(mUi.eqQ[b]), text(mUi.eqGain[b]),
                      BandGainLimit(b, false), BandGainLimit(b, true), hz, db);
    if (v.refused) {
        if (const QLineEdit* e = mUi.eqFreq[b]; e && !ReadTypedFrequency(text(e), hz))
            LogNoNumber(e, e->text());
        if (const QLineEdit* e = mUi.eqQ[b]; e && !ReadTypedNumber(text(e)))
            LogNoNumber(e, e->text());
        if (const QLineEdit* e = mUi.eqGain[b]; e && !ReadTypedNumber(text(e), db))
            LogNoNumber(e, e->text());
        if (SameAsShown(v, shown)) {
            ShowBandEditor(current, b);
            return;
        }
    }
    // The slider counts tenths: a gain of 3.25 gives lround(32.5) = 33.
    SetSliderValue(mUi.eqSlider[b], static_cast<int>(std::lround(v.gain * 10)));
    LogPrintA("freqValue(%d) ,qValue(%f) ,gainValue(%.1f)\n", v.freq, static_cast<double>(v.q),
              static_cast<double>(v.gain));
    ApplyBand(b, v, BandPath::Edit);
    // The editors show what was applied, as the amplifier holds it.
    if (b < mModel.live.channels[current].eqSize) ShowBandEditor(current, b);
}

// Frequency and Q come from the editors, checked against the stored band. The gain text is
// replaced by "0" and then overwritten by the slider's value: 45 gives 4.5, shown as "4.5". No dB
// spellings are passed, as no gain text is parsed.
void EqualizerManager::SetEqSlider(int b) {
    if (!ValidBand(b) || !mUi.eqSlider[b]) return;
    const EqBand& stored = mModel.live.channels[mModel.live.currChannel].bands[b];
    auto text = [](const QLineEdit* e) { return e ? e->text().toStdString() : std::string(); };
    BandValues v = BandFromEdits(stored, text(mUi.eqFreq[b]), text(mUi.eqQ[b]), "0",
                                 BandGainLimit(b, false), BandGainLimit(b, true), HzSpellings());
    v.gain = mUi.eqSlider[b]->value() / 10.0f;
    SetText(mUi.eqGain[b], QString::asprintf("%.1f", static_cast<double>(v.gain)));
    LogPrintA("sliderValue (%.1f) ,freqValue(%d) ,qValue(%f) @band(%d) @ channel(%d)\n",
              static_cast<double>(v.gain), v.freq, static_cast<double>(v.q), b,
              mModel.live.currChannel);
    ApplyBand(b, v, BandPath::Edit);
}

void EqualizerManager::SetEqFreqUp(int b, bool up) {
    LogPrintA("SetEqFreqUp index(%d) up(%d)\n", b, up ? 1 : 0);
    if (!ValidBand(b)) return;
    // The frequency, Q and gain steps all work the same way. They start from the stored band, not
    // the editor text. The result is written into the editor in its own format and goes through
    // SetChEqEdit, so stepping is checked and sent exactly like typing.
    const auto freq = BandFreqStep(mModel.live.channels[mModel.live.currChannel].bands[b].freq, up);
    if (!freq) return;
    SetText(mUi.eqFreq[b], QString::number(*freq));
    SetChEqEdit(b);
}

void EqualizerManager::SetEqQUp(int b, bool up) {
    LogPrintA("SetEqQUp index(%d) up(%d)\n", b, up ? 1 : 0);
    if (!ValidBand(b)) return;
    const auto q = BandQStep(mModel.live.channels[mModel.live.currChannel].bands[b].eqFactor, up);
    if (!q) return;
    SetText(mUi.eqQ[b], QString::asprintf("%.2f", static_cast<double>(*q)));
    SetChEqEdit(b);
}

void EqualizerManager::SetEqGainUp(int b, bool up) {
    LogPrintA("SetEqGainUp index(%d) up(%d)\n", b, up ? 1 : 0);
    if (!ValidBand(b)) return;
    // The gain step is bounded by the band slider's limits.
    const auto gain = BandGainStep(mModel.live.channels[mModel.live.currChannel].bands[b].eqGain,
                                   up, BandGainLimit(b, false), BandGainLimit(b, true));
    if (!gain) return;
    SetText(mUi.eqGain[b], QString::asprintf("%.1f", static_cast<double>(*gain)));
    SetChEqEdit(b);
}

void EqualizerManager::OnEqEnable(int b) {
    if (!ValidBand(b)) return;
    // The slider's gain is what ToggleBandEnable receives for the band.
    const float shown = mUi.eqSlider[b] ? mUi.eqSlider[b]->value() / 10.0f : 0.0f;
    const OutputEdit edit = ToggleBandEnable(mModel.live, b, shown);
    const ChannelState& ch = mModel.live.channels[mModel.live.currChannel];
    const EqBand& band = ch.bands[b];
    // Slider and gain text are only rewritten when the edit starts with an EQ command for the
    // current channel. They show the band's gain when it is enabled, else 0: 6.0 dB enabled gives
    // slider 60 and "6.0".
    if (!edit.commands.empty() && std::holds_alternative<EqCmd>(edit.commands.front()) &&
        std::get<EqCmd>(edit.commands.front()).channel == mModel.live.currChannel) {
        const float gain = band.enable ? band.eqGain : 0.0f;
        SetSliderValue(mUi.eqSlider[b], static_cast<int>(std::lround(gain * 10)));
        SetText(mUi.eqGain[b], QString::asprintf("%.1f", static_cast<double>(gain)));
    }
    // The enable light follows the slider and is lit for any nonzero value.
    WindowImplBase::SetSelected(mUi.ptEnable[b], mUi.eqSlider[b] && mUi.eqSlider[b]->value() != 0,
                                false);
    ShowBypassButton();
    SendAndRedraw(edit, -1);
}

void EqualizerManager::EqualizerCallback(int b, int kind) {
    UIEqualizer* curve = Curve();
    if (!curve) return;
    if (kind == 0) {
        LogPrintA("%s cmd %d index %d\n", "EqualizerCallback", kind, b);
        // Hovering only selects a band; only a press and drag edits one.
        if (!ValidBand(b) || curve->IsHoverSelection()) return;
        // The band is read from the curve, so it holds where the drag left it.
        const EqBand band = curve->GetBand(b);
        BandValues v;
        v.freq = band.freq;
        v.q = band.eqFactor;
        v.gain = band.eqGain;
        ApplyBand(b, v, BandPath::Drag);
        return;
    }
    // Kind 1 is the high-pass corner, and any kind other than 0 or 1 is taken as the low-pass
    // corner.
    const bool hp = kind == 1;
    const int fs = hp ? curve->GetHpFreq() : curve->GetLpFreq();
    const int filter = hp ? kHighPassFilter : kLowPassFilter;
    const OutputEdit edit = ChangeFilter(mModel.live, filter, FilterChange{fs, {}, {}}, true);
    const ChannelState& ch = mModel.live.channels[mModel.live.currChannel];
    // The editor shows the corner read back from the model after ChangeFilter, so it may differ
    // from where the curve was dragged.
    SetText(hp ? mUi.hpFreq : mUi.lpFreq, Hz(hp ? ch.crossover.hp.fs : ch.crossover.lp.fs));
    SendAndRedraw(edit, -1);
}

// ---------------------------------------------------------------- whole EQ

void EqualizerManager::SetOutputBypass() {
    LogPrintA("on %s\n", "EqualizerManager::SetOutputBypass");
    // One meaning: the button shows, and switches, the current output's EQ
    // bypass as the amplifier holds it; the question names every output the
    // switch reaches.
    const bool bypassed = mModel.live.channels[mModel.live.currChannel].bypass == 1;
    // Outputs are named 1-based: outputs 0 and 2 give "CH1, CH3".
    QStringList outputs;
    for (int o : EqBypassOutputs(mModel.live)) outputs << QStringLiteral("CH%1").arg(o + 1);
    const QString question = FormatText(bypassed ? QStringLiteral("${restore_eq_outputs_tips}")
                                                 : QStringLiteral("${bypass_eq_outputs_tips}"),
                                        {outputs.join(QStringLiteral(", "))});
    // The click toggled the button's lit state; a declined question shows it as it was.
    if (ShowMessage(mWindow.data(), QStringLiteral("${tips}"), question) != 1) {
        ShowBypassButton();
        return;
    }
    // A bypass of 1 becomes 0. Any other value counts as not bypassed and becomes 1.
    const OutputEdit edit = SetEqBypass(mModel.live, bypassed ? 0 : 1);
    ShowBypassButton();
    RefreshBandEditors(mModel.live.currChannel);
    SendAndRedraw(edit, -1);
}

void EqualizerManager::SetOutputEqReset() {
    LogPrintA("on %s\n", "EqualizerManager::SetOutputEqReset");
    // Only an answer of 1 resets. Any other answer returns without a change or a command.
    if (ShowMessage(mWindow.data(), QStringLiteral("${tips}"),
                    QStringLiteral("${reset_all_eq_tips}")) != 1)
        return;
    const OutputEdit edit = ResetEq(mModel.live);
    RefreshBandEditors(mModel.live.currChannel);
    ShowBypassButton();
    SendAndRedraw(edit, -1);
}

void EqualizerManager::ToggleGeqPeqMode() {
    const bool peq = PeqMode();
    const bool confirmed = ShowMessage(mWindow.data(), QStringLiteral("${tips}"),
                                       peq ? QStringLiteral("${geq_mode_tips}")
                                           : QStringLiteral("${peq_mode_tips}")) == 1;
    // On refusal the mode that was in place is shown again, putting back the button state the
    // click changed. The curve is redrawn either way.
    ShowEqMode(confirmed ? !peq : peq);
    UpdateEqualizer(-1);
}

void EqualizerManager::ShowEqMode(bool peq) {
    WindowImplBase::SetSelected(mUi.argEq, peq, false);
    SetText(mUi.argEq, peq ? QStringLiteral("${peq_mode}") : QStringLiteral("${geq_mode}"));
    RefreshBandEditors(mModel.live.currChannel);
    // The curve's drag mode is 1 in PEQ mode and 0 in GEQ mode. Nothing is set when the equalizer
    // widget is not a UIEqualizer.
    if (UIEqualizer* curve = Curve()) curve->SetDragAllDirection(peq ? 1 : 0);
}

}  // namespace kavelo
