#pragma once

// Small null-safe setters the controller's files share: any control of the main
// layout may be missing, and a value set from code must not notify.
#include <QAbstractSlider>
#include <QSignalBlocker>
#include <QString>
#include <QWidget>

#include "base/Log.h"
#include "control/Conversions.h"
#include "control/OutputOperations.h"
#include "control/ParseNumber.h"
#include "ui/LanguageService.h"
#include "ui/Prompts.h"
#include "ui/WindowImplBase.h"

namespace kavelo::controls {

inline constexpr unsigned kRedText = 0xFFFF0000;
inline constexpr unsigned kWhiteText = 0xFFFFFFFF;

inline void SetTextColour(QWidget* w, unsigned argb) {
    if (!w) return;
    w->setProperty("textColor", argb);
    w->setStyleSheet(QStringLiteral("color: #%1;").arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0')));
}

inline void SetText(QWidget* w, const QString& text) { WindowImplBase::SetControlText(w, text); }

// Values with their unit as the language in use writes it ("20Hz", "20Гц").
inline QString Hz(int value) { return QString::number(value) + HzUnit(); }
// A delay unit as the language in use writes it, with its separator: a word
// after a space (" см"), a symbol right after the number ("″").
inline std::string LocalDelaySuffix(DelayUnit unit) {
    static const char* const kKeys[] = {"${unit_ms}", "${unit_cm}", "${unit_in}"};
    const std::string english = DelayUnitSuffix(unit);
    const QString local = UnitText(QLatin1String(kKeys[static_cast<int>(unit)]),
                                   QString::fromStdString(english.substr(1)));
    const bool word = !local.isEmpty() && local.at(0).isLetter();
    return (word ? " " : "") + local.toStdString();
}
// A delay as the delay edits show it, in the language in use ("12.50 см").
inline QString LocalDelayText(float ms, DelayUnit unit) {
    return QString::fromStdString(DelayText(ms, unit, LocalDelaySuffix(unit)));
}
// An output's volume edit: its whole dB, or the "off" key at the slider minimum
// (the key is kept, so a language switch shows "off" in the new language).
inline QString ChannelVolumeText(float gain, const QAbstractSlider* slider) {
    return QString::fromStdString(
        VolumeText(gain, slider ? slider->minimum() : -600, "${off}", DbUnit().toStdString()));
}

// How a typed value may spell its field's unit after the number: in English or
// as the language in use writes it, in either case.
inline UnitSpellings Spellings(const char* english, const QString& local) {
    return {english, local.toStdString(), local.toLower().toStdString()};
}
inline UnitSpellings DbSpellings() { return Spellings("dB", DbUnit()); }
inline UnitSpellings HzSpellings() { return Spellings("Hz", HzUnit()); }
inline UnitSpellings DelaySpellings(DelayUnit unit) {
    switch (unit) {
        case DelayUnit::Cm:
            return Spellings("cm", UnitText(QStringLiteral("${unit_cm}"), QStringLiteral("cm")));
        case DelayUnit::In: {
            UnitSpellings in =
                Spellings("in", UnitText(QStringLiteral("${unit_in}"), QStringLiteral("in")));
            in.push_back("\"");
            return in;
        }
        case DelayUnit::Ms:
        default:
            return Spellings("ms", UnitText(QStringLiteral("${unit_ms}"), QStringLiteral("ms")));
    }
}

// Typed text that holds no number changes nothing: the field shows the stored
// value again and the log says why.
inline void LogNoNumber(const QWidget* edit, const QString& text) {
    LogPrintA("%s: \"%s\" holds no number; the stored value stays\n",
              edit ? edit->objectName().toUtf8().constData() : "", text.toUtf8().constData());
}

inline void SetSliderValue(QAbstractSlider* s, int value) {
    if (!s) return;
    const QSignalBlocker quiet(s);
    s->setValue(value);
}

inline void SetEnabled(QWidget* w, bool on) {
    if (w) w->setEnabled(on);
}

inline void SetVisible(QWidget* w, bool on) {
    if (w) w->setVisible(on);
}

// "${tips}" with `text` and the one button "${confirm}".
inline void ConfirmBox(QWidget* parent, const QString& text) {
    const QString labels[3] = {QStringLiteral("${confirm}"), QString(), QString()};
    ShowMessage(parent, QStringLiteral("${tips}"), text, labels, 1);
}

}  // namespace kavelo::controls
