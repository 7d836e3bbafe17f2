/*
 * Turns the skin's attribute strings into Qt values and paints with them: colours, colour lists,
 * flags, images, fonts and text styles. A control hands each dynamic property a layout sets to
 * these parsers and paints with what they return. Every derived font starts from ScaledFont, so
 * the faces follow the window's scale, and Repolish restores that size after the style sheet is
 * applied again. DisplayScaleOf and NotifyOwner find the owning window by walking up the parent
 * chain to the first WindowImplBase.
 */
#include "graph/ControlAttributes.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QWidget>

#include "base/Log.h"
#include "ui/LanguageService.h"
#include "ui/WindowImplBase.h"

namespace kavelo {

std::optional<QColor> ParseSkinColor(const QString& text) {
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('#'))) return std::nullopt;
    bool ok = false;
    // The digits after '#' are parsed as one hex number, so "#FF102030" gives 0xFF102030; a
    // non-hex character fails the whole parse.
    const uint value = t.mid(1).toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    // The lengths include the '#': nine means eight digits with alpha, seven means six digits and
    // fromRgb makes the colour opaque. A parsed "#123" still falls through to nothing.
    if (t.size() == 9) return QColor::fromRgba(value);
    if (t.size() == 7) return QColor::fromRgb(value);
    return std::nullopt;
}

std::vector<QColor> ParseColorList(const QString& text, int limit) {
    std::vector<QColor> out;
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('#'))) return out;
    // "#A #B #C": skip the first "#", then every piece follows a " #".
    const QStringList pieces = t.mid(1).split(QStringLiteral(" #"));
    for (const QString& piece : pieces) {
        // The limit is checked before each piece, so a limit of 0 or less returns an empty list.
        if (static_cast<int>(out.size()) >= limit) break;
        bool ok = false;
        const uint value = piece.trimmed().toUInt(&ok, 16);
        // A bad piece stops the list but keeps the colours before it: "#FF000000 #xyz #FF111111"
        // gives one colour.
        if (!ok) break;
        out.push_back(QColor::fromRgba(value));
    }
    return out;
}

bool ParseSkinBool(const QString& text) {
    const QString t = text.trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("1");
}

QPixmap LoadSkinImage(const QString& descriptor) {
    const QString d = descriptor.trimmed();
    if (d.isEmpty()) return {};
    // A leading ':' (Qt resource) or '/' is used as it stands; anything else is joined to the skin
    // root.
    const QString path = d.startsWith(QLatin1Char(':')) || d.startsWith(QLatin1Char('/'))
                             ? d
                             : SkinRoot() + QLatin1Char('/') + d;
    QPixmap pixmap(path);
    if (pixmap.isNull()) LogPrintA("image %s cannot be loaded\n", d.toUtf8().constData());
    return pixmap;
}

QString AxisUnitText(bool frequency) {
    return GetText(frequency ? QStringLiteral("${ui_freq}") : QStringLiteral("${ui_gain}"));
}

QFont ScaledFont(const QWidget* control) {
    if (!control) return QFont();
    QFont f = control->font();
    // A missing property reads as 0 and leaves the font at its own size.
    const int pixels = control->property(kScaledFontPixels).toInt();
    if (pixels > 0) f.setPixelSize(pixels);
    return f;
}

void Repolish(QWidget* control) {
    if (!control) return;
    control->style()->unpolish(control);
    control->style()->polish(control);
    const QFont scaled = ScaledFont(control);
    // The font is set only when polishing changed its pixel size, which avoids a needless font
    // change.
    if (scaled.pixelSize() != control->font().pixelSize()) control->setFont(scaled);
}

QFont SkinFont(const QWidget* control, int index) {
    QFont f = ScaledFont(control);
    // A font sized in points has no pixel size (-1), so one is estimated from the line height: 16
    // gives 12 px.
    const int px = f.pixelSize() > 0 ? f.pixelSize() : QFontMetrics(f).height() * 3 / 4;
    switch (index) {
        case 1:
            f.setBold(true);
            break;
        case 2:
            // 12 px gives 12 * 85 / 100 = 10 px; the max keeps a tiny font at least 1 px.
            f.setPixelSize(std::max(1, px * 85 / 100));
            break;
        case 3:
            f.setPixelSize(std::max(1, px * 125 / 100));
            break;
        case 4:
            f.setPixelSize(std::max(1, px * 125 / 100));
            f.setBold(true);
            break;
        default:
            break;
    }
    return f;
}

bool TextStyle::Apply(const QString& name, const QString& value) {
    const QString v = value.trimmed().toLower();
    if (name == QLatin1String("align")) {
        // Only the horizontal bits are cleared, so an earlier valign survives; an unrecognised
        // value centres.
        align &= ~Qt::AlignHorizontal_Mask;
        align |= v == QLatin1String("left")    ? Qt::AlignLeft
                 : v == QLatin1String("right") ? Qt::AlignRight
                                               : Qt::AlignHCenter;
    } else if (name == QLatin1String("valign")) {
        align &= ~Qt::AlignVertical_Mask;
        align |= v == QLatin1String("top")      ? Qt::AlignTop
                 : v == QLatin1String("bottom") ? Qt::AlignBottom
                                                : Qt::AlignVCenter;
    } else if (name == QLatin1String("endellipsis")) {
        endEllipsis = ParseSkinBool(v);
    } else if (name == QLatin1String("wordbreak")) {
        wordBreak = ParseSkinBool(v);
    } else if (name == QLatin1String("noprefix")) {
        noPrefix = ParseSkinBool(v);
    } else if (name == QLatin1String("textcolor")) {
        // The untrimmed value is passed because ParseSkinColor trims it; a bad colour clears the
        // option.
        textColor = ParseSkinColor(value);
    } else if (name == QLatin1String("disabledtextcolor")) {
        disabledTextColor = ParseSkinColor(value);
    } else if (name == QLatin1String("textpadding")) {
        const QStringList p = value.split(QLatin1Char(','));
        // Anything but four comma-separated pieces leaves the padding unchanged; a non-numeric
        // piece becomes 0.
        if (p.size() == 4)
            padding = QMargins(p[0].trimmed().toInt(), p[1].trimmed().toInt(),
                               p[2].trimmed().toInt(), p[3].trimmed().toInt());
    } else if (name == QLatin1String("autocalcwidth")) {
        autoCalcWidth = ParseSkinBool(v);
    } else {
        return false;
    }
    return true;
}

void TextStyle::Draw(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                     const QColor& color) const {
    painter.setFont(font);
    painter.setPen(color);
    int flags = align | (wordBreak ? Qt::TextWordWrap : Qt::TextSingleLine);
    // Without "noprefix" an ampersand marks a mnemonic, as in the skin's labels.
    if (!noPrefix) flags |= Qt::TextShowMnemonic;
    QString shown = text;
    // Eliding applies only to single-line text, cut to the rectangle's width.
    if (endEllipsis && !wordBreak)
        shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, flags, shown);
}

int DisplayScaleOf(const QWidget* control) {
    // The search starts at the control itself, so a window reports its own scale.
    for (const QWidget* w = control; w; w = w->parentWidget())
        if (auto* window = qobject_cast<const WindowImplBase*>(w)) return window->ScalePercent();
    return 100;
}

void NotifyOwner(QWidget* control, const QString& type) {
    // The search starts at the parent, so a window never notifies itself; with no owning window
    // nothing is sent.
    for (QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* window = qobject_cast<WindowImplBase*>(w)) {
            window->SendNotify(control, type, 0);
            return;
        }
    }
}

}  // namespace kavelo
