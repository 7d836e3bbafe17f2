/*
 * Draws the read-only calibration graph: a grid and axis labels, then three stored curve sets in a
 * fixed order, so that spectra lie underneath, dashed EQ curves over them and target curves on
 * top. The three setters share the Store template. It copies up to kCurveSlots curves with their
 * show flags, blanks every unused slot and schedules a repaint. It reports whether it stored
 * anything, and each setter emits its signal only then. The axes are rebuilt from the current
 * widget size on every paint rather than kept between paints.
 */
#include "graph/UIEqualizerAc.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/LanguageService.h"

namespace kavelo {

namespace {

// All points but the last, as the calibration graph has always drawn them.
std::vector<IntPoint> DropLast(std::vector<IntPoint> pts) {
    // An empty list is returned unchanged; the argument is taken by value, so the caller's points
    // stay whole.
    if (!pts.empty()) pts.pop_back();
    return pts;
}
}  // namespace

UIEqualizerAc::UIEqualizerAc(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    // Qt does not erase the widget before a paint, so the grid painting has to cover every pixel
    // of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The axes' units are words of the language in use.
    connect(&LanguageService::Instance(), &LanguageService::LanguageChanged, this,
            [this] { update(); });
}

template <class Curve>
bool UIEqualizerAc::Store(CurveSet<Curve>& set, const Curve* curves, int count,
                          const std::uint8_t* show) {
    // A null array or a non-positive count leaves the set exactly as it was, with no repaint and
    // no signal.
    if (count <= 0 || !curves) return false;
    // Longer inputs are cut to the slot count; with 8 slots, a count of 10 keeps curves 0 ... 7
    // and ignores the rest.
    set.count = std::min(count, kCurveSlots);
    for (int i = 0; i < kCurveSlots; ++i) {
        const bool used = i < set.count;
        // A null show array hides every stored curve. Slots past the count are hidden and reset to
        // a default curve, so a smaller set leaves no old curves behind.
        set.show[static_cast<size_t>(i)] = used && show ? show[i] : 0;
        set.curves[static_cast<size_t>(i)] = used ? curves[i] : Curve{};
    }
    update();
    return true;
}

void UIEqualizerAc::SetEqCurves(const ResponseCurve* curves, int count, const std::uint8_t* show) {
    // The signal follows only a successful store, after the repaint has been scheduled.
    if (Store(mEq, curves, count, show)) emit EqCurvesSet();
}

void UIEqualizerAc::SetTargetCurves(const ResponseCurve* curves, int count,
                                    const std::uint8_t* show) {
    if (Store(mTarget, curves, count, show)) emit TargetCurvesSet();
}

void UIEqualizerAc::SetSpectrumCurves(const SpectrumCurve* curves, int count,
                                      const std::uint8_t* show) {
    if (Store(mSpectrum, curves, count, show)) emit SpectrumCurvesSet();
}

bool UIEqualizerAc::SetAttribute(const QString& name, const QString& value) {
    // Text attributes are accepted for layout compatibility; the graph draws no text.
    return mTextStyle.Apply(name, value);
}

bool UIEqualizerAc::event(QEvent* event) {
    // Every event is first offered to ForwardAttribute, with SetAttribute as the receiver; QWidget
    // then handles the same event as usual.
    ForwardAttribute(this, event,
                     [this](const QString& n, const QString& v) { SetAttribute(n, v); });
    return QWidget::event(event);
}

void UIEqualizerAc::focusInEvent(QFocusEvent* event) {
    mFocused = true;
    QWidget::focusInEvent(event);
}

void UIEqualizerAc::focusOutEvent(QFocusEvent* event) {
    mFocused = false;
    QWidget::focusOutEvent(event);
}

void UIEqualizerAc::paintEvent(QPaintEvent*) {
    // The whole widget rectangle is used, so a resize needs no handler of its own.
    const AcAxes a = MakeAcAxes({0, 0, width(), height()});
    QPainter p(this);
    const auto gainToY = [&a](int g) { return AcGainToY(a, g); };
    const auto freqToX = [&a](int f) { return AcFreqToX(a, f); };
    PaintPlotGrid(p, a, palette().color(QPalette::Window), 1, kAcGainGrid, gainToY, freqToX);
    // A little smaller than the window's text, at its scale.
    QFont labels = ScaledFont(this);
    // A font sized in pixels shrinks to 85 %, truncated (16 px gives 13 px). A font sized in
    // points reports no pixel size and falls back to kAxisLabelPixels. The result is never below 8
    // px.
    labels.setPixelSize(
        std::max(8, labels.pixelSize() > 0 ? labels.pixelSize() * 85 / 100 : kAxisLabelPixels));
    PaintAxisLabels(p, a, labels, QColor::fromRgba(kAxisLabelRgba), kAcGainGrid, gainToY, freqToX);

    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < mSpectrum.count; ++i) {
        if (!mSpectrum.show[static_cast<size_t>(i)]) continue;
        const SpectrumCurve& c = mSpectrum.curves[static_cast<size_t>(i)];
        const auto pts = AcCurvePoints(a, c.freq.data(), c.db.data(), kSpectrumPoints, false);
        p.setPen(QPen(QColor::fromRgba(kSpectrumPalette[static_cast<size_t>(i)]), 2.0));
        // The spectrum points are smoothed as a cardinal spline with tension 0.5 and drawn as the
        // whole resulting chain.
        const auto chain = CardinalToBezier(pts, 0.5);
        p.drawPath(BezierChainPath(chain, static_cast<int>(chain.size())));
    }
    for (int i = 0; i < mEq.count; ++i) {
        if (!mEq.show[static_cast<size_t>(i)]) continue;
        const ResponseCurve& c = mEq.curves[static_cast<size_t>(i)];
        const auto pts = AcCurvePoints(a, c.freq.data(), c.db.data(), kResponsePoints, true);
        p.setPen(QPen(QColor::fromRgba(kEqPalette[static_cast<size_t>(i)]), 2.0, Qt::DashLine));
        // The EQ points are drawn as they come, without the cardinal conversion, with a count one
        // below their number.
        p.drawPath(BezierChainPath(pts, static_cast<int>(pts.size()) - 1));
    }
    // Every target shares this one pen, unlike the per-slot palettes of the other two sets.
    const QPen target(QColor::fromRgba(kTargetColor), 2.0);
    for (int i = 0; i < mTarget.count; ++i) {
        if (!mTarget.show[static_cast<size_t>(i)]) continue;
        const ResponseCurve& c = mTarget.curves[static_cast<size_t>(i)];
        const auto pts = AcCurvePoints(a, c.freq.data(), c.db.data(), kResponsePoints, true);
        p.setPen(target);
        const auto chain = CardinalToBezier(DropLast(pts), 0.5);
        p.drawPath(BezierChainPath(chain, static_cast<int>(chain.size())));
    }
}

}  // namespace kavelo
