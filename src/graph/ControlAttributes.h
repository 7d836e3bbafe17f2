#pragma once

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QMargins>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "control/EqualizerGeometry.h"

class QPainter;
class QWidget;

// Layout attributes shared by the custom graph controls. Layouts give them as
// dynamic properties in the skin's attribute syntax: colours "#AARRGGBB", images as
// paths inside the skin, fonts as indexes into the skin's face list.
namespace kavelo {

// "#AARRGGBB" or "#RRGGBB"; nothing for anything else.
std::optional<QColor> ParseSkinColor(const QString& text);
// A blank-separated list of "#AARRGGBB" colours, at most `limit` of them; a piece
// that is not a colour ends the list.
std::vector<QColor> ParseColorList(const QString& text, int limit);
// "true"/"false" (any case) and "1"/"0".
bool ParseSkinBool(const QString& text);

// An image of the skin: a path relative to the skin root, or an absolute or resource
// path. A null pixmap (and a log line) when it cannot be loaded.
QPixmap LoadSkinImage(const QString& descriptor);

// Face `index` of the skin's list, derived from the control's own font so it follows
// the display scale: 0 regular, 1 bold, 2 small, 3 large, 4 large bold. -1 and unknown
// indexes give the control's font.
QFont SkinFont(const QWidget* control, int index);
// The control's font at the size its window's scale gave it (kScaledFontPixels).
QFont ScaledFont(const QWidget* control);
// Applies the style sheet again after a property it matches on changed, keeping the
// text at the window's scale.
void Repolish(QWidget* control);

// The text attributes of a label: alignment, wrapping, eliding, colours, padding.
struct TextStyle {
    int align = 0x0004 | 0x0080;  // centred both ways (Qt::AlignHCenter | Qt::AlignVCenter)
    bool wordBreak = false;
    bool endEllipsis = false;
    bool noPrefix = false;
    std::optional<QColor> textColor;
    std::optional<QColor> disabledTextColor;
    QMargins padding;
    bool autoCalcWidth = false;

    // Applies one attribute; returns false when `name` is not a text attribute.
    bool Apply(const QString& name, const QString& value);
    // Draws `text` in `rect` with this style.
    void Draw(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
              const QColor& color) const;
};

// The owning window's display scale in percent; 100 outside a window.
int DisplayScaleOf(const QWidget* control);

// Hands a dynamic property the layout set on `control` to `set(name, value)`.
template <class Set>
void ForwardAttribute(QObject* control, QEvent* event, Set set) {
    if (event->type() != QEvent::DynamicPropertyChange) return;
    const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
    set(QString::fromLatin1(name), control->property(name.constData()).toString());
}

// Segments first ... last of a cubic Bézier chain: a start point, then two control
// points and an end point per segment.
template <class Point>
QPainterPath BezierChainPiece(const std::vector<Point>& pts, SegmentRange range) {
    QPainterPath path;
    if (range.IsEmpty() || range.first < 0 || 3 * range.last + 3 >= static_cast<int>(pts.size()))
        return path;
    const Point& start = pts[static_cast<size_t>(3 * range.first)];
    path.moveTo(start.x, start.y);
    for (int s = range.first; s <= range.last; ++s) {
        const Point& c1 = pts[static_cast<size_t>(1 + 3 * s)];
        const Point& c2 = pts[static_cast<size_t>(2 + 3 * s)];
        const Point& e = pts[static_cast<size_t>(3 + 3 * s)];
        path.cubicTo(c1.x, c1.y, c2.x, c2.y, e.x, e.y);
    }
    return path;
}

// The whole chain over the first `count` points; points left over are not drawn.
template <class Point>
QPainterPath BezierChainPath(const std::vector<Point>& pts, int count) {
    count = std::min(count, static_cast<int>(pts.size()));
    return BezierChainPiece(pts, SegmentRange{0, BezierSegments(count) - 1});
}

// The plot's frame in the grid colour 0xFF444444: fill with `background`, outline,
// solid 0 dB line, dotted lines at `gains` and solid lines at every grid frequency
// but the 20 kHz edge, all `width` wide.
template <class Gains, class GainToY, class FreqToX>
void PaintPlotGrid(QPainter& p, const PlotAxes& a, const QColor& background, int width,
                   const Gains& gains, GainToY gainToY, FreqToX freqToX) {
    const int L = a.plot.left, T = a.plot.top, R = a.plot.right, B = a.plot.bottom;
    p.fillRect(L, T, a.W, a.H, background);
    const QPen grid(QColor::fromRgba(0xFF444444), width);
    p.setPen(grid);
    p.drawRect(L, T, std::max(0, a.W - 1), std::max(0, a.H - 1));
    const int y0 = static_cast<int>(a.y0);
    p.drawLine(L, y0, L + a.W, y0);
    QPen dotted = grid;
    dotted.setStyle(Qt::DotLine);
    p.setPen(dotted);
    for (int g : gains) {
        const double y = gainToY(g);
        p.drawLine(QLineF(L, y, R, y));
    }
    p.setPen(grid);
    for (int f : kFreqGrid) {
        if (f == kEqMaxFreq) continue;
        const double x = freqToX(f);
        p.drawLine(QLineF(x, T, x, B));
    }
}

// The unit of the frequency axis (true) or of the gain axis, in the language in use.
QString AxisUnitText(bool frequency);

// The axes' numbers: small and grey, under every curve.
inline constexpr std::uint32_t kAxisLabelRgba = 0xFF8A94A1;
inline constexpr int kAxisLabelPixels = 11;  // at 100 %

// Frequencies named under the grid: one per decade step, readable at any width.
inline constexpr std::array<int, 9> kLabelledFreqs = {50,   100,  200,   500,  1000,
                                                      2000, 5000, 10000, 20000};

// The axes' numbers and units inside the plot, in `color` with `font`: the gain
// of each dotted line at the left edge (the solid 0 dB line, where the main graph
// numbers its bands, goes without), the gain unit in the top left corner,
// the labelled frequencies along the bottom edge and the frequency unit after the
// last (the units in the language in use).
template <class Gains, class GainToY, class FreqToX>
void PaintAxisLabels(QPainter& p, const PlotAxes& a, const QFont& font, const QColor& color,
                     const Gains& gains, GainToY gainToY, FreqToX freqToX) {
    const QString dbUnit = AxisUnitText(false), hzUnit = AxisUnitText(true);
    const int L = a.plot.left, T = a.plot.top, B = a.plot.bottom;
    p.save();
    p.setFont(font);
    p.setPen(color);
    const QFontMetrics metrics(font);
    const int pad = std::max(2, metrics.height() / 5);
    const int h = metrics.height();
    auto gainText = [](int g) { return g > 0 ? QStringLiteral("+%1").arg(g) : QString::number(g); };
    auto labelGain = [&](int g) {
        const int y = static_cast<int>(gainToY(g));
        // Above its line, clear of the top edge where "dB" stands.
        if (y - h < T + h) return;
        p.drawText(QRect(L + pad, y - h, a.W, h), Qt::AlignLeft | Qt::AlignBottom, gainText(g));
    };
    for (int g : gains) labelGain(g);
    p.drawText(QRect(L + pad, T + pad / 2, a.W, h), Qt::AlignLeft | Qt::AlignTop, dbUnit);
    const QRect row(L, B - h - pad / 2, a.W, h);
    int lastRight = L + metrics.horizontalAdvance(QStringLiteral("-15")) + 2 * pad;
    for (int f : kLabelledFreqs) {
        const QString text = f >= 1000 ? QStringLiteral("%1k").arg(f / 1000) : QString::number(f);
        const QString shown = f == kLabelledFreqs.back() ? text + QLatin1Char(' ') + hzUnit : text;
        const int width = metrics.horizontalAdvance(shown);
        const int x = static_cast<int>(freqToX(f));
        // Centred on its line, the last one held inside the right edge.
        const int left = std::min(x - width / 2, L + a.W - width - pad);
        if (left < lastRight) continue;  // too narrow a plot for every label
        p.drawText(QRect(left, row.top(), width, h), Qt::AlignLeft | Qt::AlignVCenter, shown);
        lastRight = left + width + pad;
    }
    p.restore();
}

// Delivers a notification of `control` to the window that owns it.
void NotifyOwner(QWidget* control, const QString& type);

}  // namespace kavelo
