/*
 * An interactive equalizer plot. Band markers are dragged for gain (and for frequency too when
 * mDragAllDirection is 1), Q handles set the factor, and "H" and "L" handles set the corner
 * frequencies, all drawn over up to kCurveSlots response curves plus an optional measurement and
 * prediction. The owner pushes data in through SetBands, SetCurves, SetMeasurement,
 * SetPreviewResponse and setCurEqHpLp; the mouse handlers edit the band table and handles in place
 * and report through Notify. Painting keeps three images, each built from the one below:
 * mBackground (grid, labels, logo or bypass hint, measurement), mLayer (plus the shown non-current
 * curves) and mFrame (plus the prediction and the current curve). Dirty flags rebuild a whole
 * image; per-band vectors rebuild only the columns where curve points moved.
 */
#include "graph/UIEqualizer.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "acoustics/Measurement.h"
#include "ui/LanguageService.h"

namespace kavelo {

// Drag steps and paints are traced for debugging only; enable with
// QT_LOGGING_RULES="kavelo.equalizer.debug=true".
Q_LOGGING_CATEGORY(lcEqualizer, "kavelo.equalizer", QtWarningMsg)

namespace {
const QColor kRed = QColor::fromRgba(0xFFFF0000);
const QColor kWhite = QColor::fromRgba(0xFFFFFFFF);
const QColor kBypassTextColor = QColor::fromRgba(0x77777777);
const QColor kOtherCurveColor = QColor::fromRgba(0xFF646464);
const QColor kCurrentCurveColor = QColor::fromRgba(0xFF00C000);
// Apart from every layout colour of the outputs: the measurement a light grey,
// the prediction white, both legible on the dark plot.
const QColor kMeasurementColor = QColor::fromRgba(0xFFB0B0B0);
const QColor kPredictedColor = QColor::fromRgba(0xFFFFFFFF);
// Columns per band when curves are stroked into the kept images.
constexpr int kCurveBandWidth = 150;

QRect ToQRect(const IntRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

// mCurves is sized to every slot up front, so indexing by slot stays in range however few curves
// the owner sends.
UIEqualizer::UIEqualizer(QWidget* parent) : QWidget(parent), mCurves(kCurveSlots) {
    setMouseTracking(true);  // hover selects bands
    // paintEvent covers every pixel with mFrame, so Qt does not need to erase the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The all-bypass hint is a language text.
    connect(&LanguageService::Instance(), &LanguageService::LanguageChanged, this, [this] {
        InvalidateBackground();
        update();
    });
}

UIEqualizer::~UIEqualizer() = default;

void UIEqualizer::SetBands(const EqBand* bands, int count, int selected) {
    // A null pointer means no bands; otherwise the count is clamped to 0 through kEqMaxBands.
    mBandCount = bands ? std::clamp(count, 0, kEqMaxBands) : 0;
    bool allZero = true;
    for (int i = 0; i < mBandCount; ++i) {
        mBands[static_cast<size_t>(i)] = bands[i];
        if (bands[i].eqGain != 0.0f) allZero = false;
    }
    // Once SetEqBypassed has been called, its value decides; until then, the hint shows when every
    // gain is exactly zero.
    const bool hint = mEqBypassed.value_or(allZero);
    // The hint is drawn into mBackground, so the images are rebuilt only when the hint flips.
    if (mAllBypass != hint) InvalidateBackground();
    mAllBypass = hint;
    // An index outside the table is still stored but sets no user text.
    mCurrentControlIndex = selected;
    if (selected >= 0 && selected < mBandCount) SetUserText(QString::number(selected));
    // FullLayout places every marker again from the new frequencies and gains.
    FullLayout();
}

void UIEqualizer::SetEqBypassed(bool bypassed) {
    // From now on, this flag overrides the all-zero test in SetBands.
    mEqBypassed = bypassed;
    if (mAllBypass != bypassed) InvalidateBackground();
    // No repaint is requested here; the change shows at the next paint.
    mAllBypass = bypassed;
}

void UIEqualizer::setCurEqHpLp(int hp, int lp) {
    mScale = DisplayScaleOf(this);
    const EqAxes axes = MakeEqAxes(OwnRect());
    // A frequency outside kEqMinFreq through kEqMaxFreq hides the handle: -1 and an empty
    // rectangle, which paint and the mouse handlers test.
    if (hp >= kEqMinFreq && hp <= kEqMaxFreq) {
        mHpFreq = hp;
        mHpRect = HpHandleRect(axes, hp, mScale);
        qCDebug(lcEqualizer, "setCurEqHpLp mHpFreq(%d)", hp);
    } else {
        mHpFreq = -1;
        mHpRect = {};
    }
    if (lp >= kEqMinFreq && lp <= kEqMaxFreq) {
        mLpFreq = lp;
        mLpRect = LpHandleRect(axes, lp, mScale);
        qCDebug(lcEqualizer, "setCurEqHpLp mHpFreq(%d)", lp);
    } else {
        mLpFreq = -1;
        mLpRect = {};
    }
    update();
}

void UIEqualizer::SetCurves(const ResponseCurve* curves, int count, int current,
                            const std::uint8_t* show) {
    if (count <= 0 || !curves) return;
    const int used = std::min(count, kCurveSlots);
    // Only what changed is rebuilt: during a drag the owner hands in all eight curves
    // though usually only the current output's moved.
    const bool currentChanged = current != mCurrent || used != mSlotCount;
    for (int i = 0; i < kCurveSlots; ++i) {
        const size_t k = static_cast<size_t>(i);
        // A null `show` shows nothing, and slots at or beyond `used` get an empty curve and are
        // hidden.
        const bool shown = i < used && show && show[i] != 0;
        const ResponseCurve next = i < used ? curves[i] : ResponseCurve{};
        const bool dataChanged = next.freq != mCurves[k].freq || next.db != mCurves[k].db;
        if (dataChanged || currentChanged) mPointsDirty[k] = true;
        // Moved points are repainted where they moved (RebuildPoints).
        if (i != current && shown != mShow[k]) mLayerDirty = true;
        mShow[k] = shown;
        if (dataChanged) mCurves[k] = next;
    }
    // Switching the current curve moves curves between mLayer and mFrame, so the whole layer is
    // rebuilt.
    if (currentChanged) mLayerDirty = true;
    mSlotCount = used;
    mCurrent = current;
    update();
}

void UIEqualizer::SetMeasurement(const ResponseArray* levels, const ResponseArray* through) {
    if (!levels) {
        // Clearing a measurement that is already absent changes nothing.
        if (!mHasMeasurement) return;
        mHasMeasurement = false;
    } else {
        ResponseArray chain{};
        // Without a `through` array, a zero-filled one is stored.
        if (through) chain = *through;
        // Compared bit for bit: the levels hold not-a-number where nothing was measured.
        if (mHasMeasurement &&
            std::memcmp(levels->data(), mMeasured.data(), sizeof(double) * levels->size()) == 0 &&
            std::memcmp(chain.data(), mThrough.data(), sizeof(double) * chain.size()) == 0)
            return;
        mMeasured = *levels;
        mThrough = chain;
        mHasMeasurement = true;
    }
    mMeasurementDirty = true;
    // The measurement is stroked into mBackground, so all three images are rebuilt.
    InvalidateBackground();
    update();
}

void UIEqualizer::SetPreviewResponse(const ResponseArray* response) {
    if (!response && !mHasPreview) return;
    // A null response drops the preview; otherwise the preview replaces the current curve in
    // GetPredicted.
    mHasPreview = response != nullptr;
    if (response) mPreview = *response;
    // The prediction's points are recomputed in RebuildPoints under mMeasurementDirty.
    mMeasurementDirty = true;
    InvalidateBackground();
    update();
}

ResponseArray UIEqualizer::GetPredicted() const {
    // The preview comes first; otherwise the current curve's dB values are used, or a zero-filled
    // array when there is no current curve.
    if (mHasPreview) return PredictedResponse(mMeasured, mThrough, mPreview);
    const bool curve = mCurrent >= 0 && mCurrent < mSlotCount;
    ResponseArray flat{};
    return PredictedResponse(mMeasured, mThrough,
                             curve ? mCurves[static_cast<size_t>(mCurrent)].db : flat);
}

EqBand UIEqualizer::GetBand(int index) const {
    // An out-of-range index yields a default band; GetMarkerRect and GetMarkerCenter likewise
    // return default values.
    if (index < 0 || index >= mBandCount) return {};
    return mBands[static_cast<size_t>(index)];
}

IntRect UIEqualizer::GetMarkerRect(int index) const {
    if (index < 0 || index >= mBandCount) return {};
    return mMarkers[static_cast<size_t>(index)].rect;
}

IntPoint UIEqualizer::GetMarkerCenter(int index) const {
    if (index < 0 || index >= mBandCount) return {};
    return mMarkers[static_cast<size_t>(index)].center;
}

void UIEqualizer::FullLayout() {
    mScale = DisplayScaleOf(this);
    const EqAxes axes = MakeEqAxes(OwnRect());
    // A new plot, zero line or scale (checked against the scale the background was last built at)
    // invalidates every point list and image. Otherwise only the markers are placed again.
    if (!(axes.plot == mAxes.plot) || axes.y0 != mAxes.y0 || mScale != mLayerScale) {
        mPointsDirty.fill(true);
        mMeasurementDirty = true;
        InvalidateBackground();
    }
    mAxes = axes;
    // mLayoutValid is set once the axes are non-degenerate and is never cleared here; until it is
    // set, paintEvent calls FullLayout every time.
    if (mAxes.H != 0 && mAxes.W != 0 && mAxes.y0 != 0) mLayoutValid = true;
    for (int i = 0; i < mBandCount; ++i) {
        Marker& m = mMarkers[static_cast<size_t>(i)];
        const EqBand& b = mBands[static_cast<size_t>(i)];
        m.center = {EqFreqToX(mAxes, b.freq), EqGainToY(mAxes, b.eqGain)};
        m.rect = MarkerRect(mAxes.plot, m.center.x, m.center.y, mScale);
        // Labels start at 1: band 0 is shown as "1".
        m.label = QString::number(i + 1);
    }
    // The marker rectangles were just computed above, so they are not recomputed for the selected
    // band.
    LayoutSelected(false);
    LayoutHandles();
    mNeedsFullLayout = false;
}

void UIEqualizer::PartialLayout() {
    LayoutSelected(true);
    LayoutHandles();
}

void UIEqualizer::LayoutSelected(bool recomputeMarkerRect) {
    // The Q handles start empty and stay empty unless the drag-all mode lays them out below.
    mQLeft = mQRight = {};
    if (!BandSelected()) {
        // No band (or one the table does not hold): no info text, no Q handles.
        mInfoText.clear();
        mInfoRect = {};
        return;
    }
    Marker& m = mMarkers[static_cast<size_t>(mCurrentControlIndex)];
    const EqBand& b = mBands[static_cast<size_t>(mCurrentControlIndex)];
    // A drag moves m.center without touching m.rect, so PartialLayout passes true to rebuild the
    // rectangle here at paint time.
    if (recomputeMarkerRect) m.rect = MarkerRect(mAxes.plot, m.center.x, m.center.y, mScale);
    // Units as the language in use writes them.
    const QString gain = QString::asprintf("%.1f ", static_cast<double>(b.eqGain)) + DbUnit();
    if (mDragAllDirection == 1) {
        // %3 takes the Q and %4 the gain. Example: frequency 1000, Q 1.414 and gain -3 give
        // "1000", the Hz unit, "1.41 Q -3.0" and the dB unit.
        mInfoText = QStringLiteral("%1 %2 %3 Q %4")
                        .arg(b.freq)
                        .arg(HzUnit())
                        .arg(QString::asprintf("%0.2f", static_cast<double>(b.eqFactor)), gain);
        mInfoRect = InfoRect(mAxes.plot, m.center.x, m.center.y, mScale, true);
        QHandleRects(mAxes.plot, m.center.x, m.center.y, b.eqFactor, mScale, mQLeft, mQRight);
    } else {
        // In gain-only mode, the info shows the gain alone and there are no Q handles.
        mInfoText = gain;
        mInfoRect = InfoRect(mAxes.plot, m.center.x, m.center.y, mScale, false);
    }
}

void UIEqualizer::LayoutHandles() {
    // Hidden handles keep the empty rectangles that setCurEqHpLp gave them; a dragged handle's
    // rectangle follows mHpFreq or mLpFreq here.
    if (mHpFreq >= kEqMinFreq && mHpFreq <= kEqMaxFreq)
        mHpRect = HpHandleRect(mAxes, mHpFreq, mScale);
    if (mLpFreq >= kEqMinFreq && mLpFreq <= kEqMaxFreq)
        mLpRect = LpHandleRect(mAxes, mLpFreq, mScale);
}

// Each image is copied from the one below it, so a new background makes all three dirty.
void UIEqualizer::InvalidateBackground() {
    mBackgroundDirty = true;
    mLayerDirty = true;
    mFrameDirty = true;
}

void UIEqualizer::MarkMovedBands(std::vector<bool>& bands, const std::vector<IntPoint>& before,
                                 const std::vector<IntPoint>& after) const {
    if (bands.empty()) return;
    const int segments = BezierSegments(static_cast<int>(after.size()));
    // When the lengths differ, or the points changed but form no segment, the change cannot be
    // placed, so every band is marked.
    if (before.size() != after.size() || (segments == 0 && before != after)) {
        std::fill(bands.begin(), bands.end(), true);
        return;
    }
    const double dpr = devicePixelRatioF();
    // The widest pen drawn, its antialiased fringe and room to spare, as the bands
    // are cut when stroked.
    const double margin = 3.0 * mScale / 100.0 + 2.0;
    const int last = static_cast<int>(bands.size()) - 1;
    const int n = static_cast<int>(after.size());
    for (int j = 0; j < n; ++j) {
        if (before[static_cast<size_t>(j)] == after[static_cast<size_t>(j)]) continue;
        // Segment s is drawn from points 3s ... 3s + 3 and lies within their hull.
        const int firstSegment = j >= 1 ? (j - 1) / 3 : 0;
        const int lastSegment = std::min(j / 3, segments - 1);
        int x0 = INT_MAX, x1 = INT_MIN;
        // Both the old and the new points are included, so the columns the curve left and the
        // columns it entered are both repainted.
        for (int k = 3 * firstSegment; k <= std::min(n - 1, 3 * lastSegment + 3); ++k) {
            for (const std::vector<IntPoint>* points : {&before, &after}) {
                x0 = std::min(x0, (*points)[static_cast<size_t>(k)].x);
                x1 = std::max(x1, (*points)[static_cast<size_t>(k)].x);
            }
        }
        // Example: x0 100, x1 200, margin 5 and dpr 2 give 190 / 150, which floors to band 1, and
        // 410 / 150, which floors to band 2. A negative result is clamped to band 0 below.
        const int b0 = static_cast<int>(std::floor((x0 - margin) * dpr / kCurveBandWidth));
        const int b1 = static_cast<int>(std::floor((x1 + margin) * dpr / kCurveBandWidth));
        for (int b = std::max(0, b0); b <= std::min(last, b1); ++b)
            bands[static_cast<size_t>(b)] = true;
    }
}

void UIEqualizer::RebuildPoints() {
    const int pixels = static_cast<int>(std::ceil(width() * devicePixelRatioF()));
    const size_t bandCount =
        static_cast<size_t>(std::max(0, pixels + kCurveBandWidth - 1) / kCurveBandWidth);
    for (std::vector<bool>* bands : {&mLayerBands, &mFrameBands}) {
        // A vector whose length changes is reset to all false.
        if (bands->size() != bandCount) bands->assign(bandCount, false);
    }
    std::vector<IntPoint> before;
    bool currentRebuilt = false;
    for (int i = 0; i < kCurveSlots; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (!mPointsDirty[k]) continue;
        mPointsDirty[k] = false;
        std::vector<IntPoint>& pts = mPoints[k];
        // The swap keeps the old points in `before` for MarkMovedBands and reuses the old buffer.
        before.swap(pts);
        pts.clear();
        // Slots at or beyond mSlotCount end up with no points.
        if (i < mSlotCount) {
            // Other outputs are smoothed; the current one is drawn as computed.
            const ResponseCurve& c = mCurves[k];
            EqCurvePoints(mAxes, c.freq.data(), c.db.data(), kResponsePoints, i != mCurrent, pts);
        }
        // A change to the current curve marks frame bands, a change to a shown other curve marks
        // layer bands, and a change to a hidden curve marks none.
        if (i == mCurrent) {
            MarkMovedBands(mFrameBands, before, pts);
            currentRebuilt = true;
        } else if (mShow[k]) {
            MarkMovedBands(mLayerBands, before, pts);
        }
    }
    if (mMeasurementDirty) {
        mMeasuredPoints.clear();
        if (mHasMeasurement)
            EqCurvePoints(mAxes, ResponseGrid().data(), mMeasured.data(), kResponsePoints, false,
                          mMeasuredPoints);
    }
    // The prediction moves with the current curve, and only where that moved.
    if (mMeasurementDirty || currentRebuilt) {
        // `before` now holds the previous prediction, so only the columns where the prediction
        // moved are marked.
        before.swap(mPredictedPoints);
        mPredictedPoints.clear();
        if (mHasMeasurement) {
            const ResponseArray predicted = GetPredicted();
            EqCurvePoints(mAxes, ResponseGrid().data(), predicted.data(), kResponsePoints, false,
                          mPredictedPoints);
        }
        MarkMovedBands(mFrameBands, before, mPredictedPoints);
    }
    // The flag is cleared only after both the measured and the predicted points have been rebuilt.
    mMeasurementDirty = false;
}

// The type is converted from Latin-1 before it is passed on.
void UIEqualizer::Notify(const char* type) { NotifyOwner(this, QString::fromLatin1(type)); }

void UIEqualizer::SelectBand(int index) {
    mCurrentControlIndex = index;
    SetUserText(QString::number(index));
}

void UIEqualizer::SetUserText(const QString& text) {
    mUserText = text;
    // Also the control's "userdata", which the window layer reads as an index.
    setProperty("userdata", text);
}

bool UIEqualizer::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("curvecolor")) {
        // Colour i is used for slot i; slots past the end of the list use a fallback colour.
        mCurveColors = ParseColorList(value, kMaxCurveColors);
    } else if (name == QLatin1String("curvelogo")) {
        mLogo = value;
        // A logo that cannot be loaded is logged and treated as absent, so the
        // all-bypass hint is not lost behind an empty picture.
        mLogoPixmap = LoadSkinImage(value);
    } else if (name == QLatin1String("bypassfont")) {
        mBypassFont = value.trimmed().toInt();
    } else if (name == QLatin1String("font")) {
        mFont = value.trimmed().toInt();
    } else if (mTextStyle.Apply(name, value)) {
        if (name == QLatin1String("autocalcwidth")) updateGeometry();
    } else {
        return false;
    }
    // Every handled attribute rebuilds all three images.
    InvalidateBackground();
    update();
    return true;
}

void UIEqualizer::SetFontAttribute(const QVariant& value) {
    // A QFont becomes the widget font, and the resulting FontChange reaches changeEvent; any other
    // value is read as a skin font index.
    if (value.metaType().id() == QMetaType::QFont) {
        setFont(value.value<QFont>());
        return;
    }
    SetAttribute(QStringLiteral("font"), value.toString());
}

void UIEqualizer::SetText(const QString& text) {
    mText = text;
    // The text affects the size only when the width is calculated automatically.
    if (mTextStyle.autoCalcWidth) updateGeometry();
    update();
}

bool UIEqualizer::event(QEvent* event) {
    ForwardAttribute(this, event,
                     [this](const QString& n, const QString& v) { SetAttribute(n, v); });
    return QWidget::event(event);
}

void UIEqualizer::changeEvent(QEvent* event) {
    const auto t = event->type();
    // Palette, font and style feed the colours and text drawn into the background.
    if (t == QEvent::PaletteChange || t == QEvent::FontChange || t == QEvent::StyleChange) {
        InvalidateBackground();
        update();
    }
    QWidget::changeEvent(event);
}

void UIEqualizer::resizeEvent(QResizeEvent* event) {
    // Markers and handles follow the new plot at the next paint.
    mNeedsFullLayout = true;
    QWidget::resizeEvent(event);
}

void UIEqualizer::focusInEvent(QFocusEvent* event) {
    mFocused = true;
    QWidget::focusInEvent(event);
}

void UIEqualizer::focusOutEvent(QFocusEvent* event) {
    mFocused = false;
    QWidget::focusOutEvent(event);
}

void UIEqualizer::PaintBackground(QPainter& p) const {
    const int S = mScale;
    const int L = mAxes.plot.left, T = mAxes.plot.top, R = mAxes.plot.right, B = mAxes.plot.bottom;
    const auto gainToY = [this](int g) { return EqGainToY(mAxes, g); };
    const auto freqToX = [this](int f) { return EqFreqToX(mAxes, f); };
    // The grid pen width is S / 100 in integer division. Example: scale 150 gives 1.
    PaintPlotGrid(p, mAxes, palette().color(QPalette::Window), S / 100, kEqGainGrid, gainToY,
                  freqToX);
    QFont labels = font();
    // Label size follows the scale but never goes below 8 pixels.
    labels.setPixelSize(std::max(8, kAxisLabelPixels * S / 100));
    PaintAxisLabels(p, mAxes, labels, QColor::fromRgba(kAxisLabelRgba), kEqGainGrid, gainToY,
                    freqToX);

    if (!mLogoPixmap.isNull()) {
        // The logo is scaled by S / 100 (scale 200 doubles it) and centred in the plot.
        const QSize size = mLogoPixmap.size() * S / 100;
        const QRect at(QPoint(L + (mAxes.W - size.width()) / 2, T + (mAxes.H - size.height()) / 2),
                       size);
        p.drawPixmap(at, mLogoPixmap);
    } else if (mAllBypass) {
        mTextStyle.Draw(p, QRect(L, T + 40, R - L, B - T - 40),
                        kavelo::GetText(QStringLiteral("${all_bypass}")),
                        SkinFont(this, mBypassFont), kBypassTextColor);
    }
}

// Output i's curve in its layout colour (or `fallback`), `width` wide.
ChainStroke UIEqualizer::CurveStroke(int i, const QColor& fallback, double width) const {
    const size_t k = static_cast<size_t>(i);
    // The fallback colour is used when the colour list is shorter than the slot index.
    const QColor color = k < mCurveColors.size() ? mCurveColors[k] : fallback;
    const int n = static_cast<int>(mPoints[k].size()) - 1;
    return {&mPoints[k], BezierSegments(n),
            QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)};
}

void UIEqualizer::PaintOtherCurves(const std::vector<bool>* only) {
    const int colors = static_cast<int>(mCurveColors.size());
    // The pen is 2 times scale/100 when the colour list reaches the current slot, otherwise 3.
    // Example: scale 150 gives 3.0 or 4.5.
    const double width = (colors > mCurrent ? 2.0 : 3.0) * mScale / 100.0;
    std::vector<ChainStroke> chains;
    chains.reserve(kCurveSlots);
    for (int i = 0; i < mSlotCount; ++i) {
        if (i == mCurrent || !mShow[static_cast<size_t>(i)]) continue;
        chains.push_back(CurveStroke(i, kOtherCurveColor, width));
    }
    // A null `only` repaints every band.
    StrokeChainsInBands(mLayer, chains, kCurveBandWidth, only);
}

void UIEqualizer::PaintCurrentCurve(const std::vector<bool>* only) {
    std::vector<ChainStroke> chains;
    if (mHasMeasurement) {
        // The prediction is stroked first, so the current curve lies on top of it.
        chains.push_back({&mPredictedPoints,
                          BezierSegments(static_cast<int>(mPredictedPoints.size()) - 1),
                          QPen(kPredictedColor, 2.0 * mScale / 100.0, Qt::SolidLine, Qt::RoundCap,
                               Qt::RoundJoin)});
    }
    if (mCurrent >= 0 && mCurrent < mSlotCount)
        chains.push_back(CurveStroke(mCurrent, kCurrentCurveColor, 2.0 * mScale / 100.0));
    StrokeChainsInBands(mFrame, chains, kCurveBandWidth, only);
}

void UIEqualizer::PaintMeasurement() {
    if (!mHasMeasurement) return;
    // The measurement is always stroked across every band of the freshly filled background.
    StrokeChainsInBands(
        mBackground,
        {{&mMeasuredPoints, BezierSegments(static_cast<int>(mMeasuredPoints.size()) - 1),
          QPen(kMeasurementColor, 1.5 * mScale / 100.0, Qt::SolidLine, Qt::RoundCap,
               Qt::RoundJoin)}},
        kCurveBandWidth);
}

void UIEqualizer::paintEvent(QPaintEvent*) {
    qCDebug(lcEqualizer, "DoPaint!!");
    // A full layout runs before the first valid layout, after a resize, or when the display scale
    // changed; otherwise only the selected band and the handles are laid out again.
    if (!mLayoutValid || mNeedsFullLayout || mScale != DisplayScaleOf(this))
        FullLayout();
    else
        PartialLayout();
    // This must follow the layout, because the points are computed from mAxes.
    RebuildPoints();

    // Each kept image is rebuilt from the one below it only when something on it
    // changed, and reused while the size stays.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    // An empty widget paints nothing; dirty flags and marked bands stay set for the next paint.
    if (pixels.isEmpty()) return;
    // A new pixel size or ratio reallocates all three images and rebuilds them in full.
    if (mBackground.size() != pixels || mBackground.devicePixelRatioF() != dpr) {
        for (QImage* img : {&mBackground, &mLayer, &mFrame}) {
            *img = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            img->setDevicePixelRatio(dpr);
        }
        InvalidateBackground();
    }
    if (mBackgroundDirty) {
        mBackground.fill(Qt::transparent);
        {
            QPainter background(&mBackground);
            PaintBackground(background);
        }
        PaintMeasurement();
        mBackgroundDirty = false;
        // FullLayout compares mLayerScale with the current scale to detect a scale change.
        mLayerScale = mScale;
    }
    auto any = [](const std::vector<bool>& bands) {
        return std::find(bands.begin(), bands.end(), true) != bands.end();
    };
    if (mLayerDirty) {
        // A raw byte copy works because all three images share the same size and format.
        std::copy_n(mBackground.constBits(), mBackground.sizeInBytes(), mLayer.bits());
        PaintOtherCurves(nullptr);
        mLayerDirty = false;
        // mFrame is built from mLayer, so it must follow.
        mFrameDirty = true;
    } else if (any(mLayerBands)) {
        CopyBands(mBackground, mLayer, mLayerBands, kCurveBandWidth);
        PaintOtherCurves(&mLayerBands);
        // Columns that changed in the layer sit under the frame too, so they are copied up and
        // repainted there.
        for (size_t b = 0; b < mFrameBands.size(); ++b)
            if (mLayerBands[b]) mFrameBands[b] = true;
    }
    if (mFrameDirty) {
        std::copy_n(mLayer.constBits(), mLayer.sizeInBytes(), mFrame.bits());
        PaintCurrentCurve(nullptr);
        mFrameDirty = false;
    } else if (any(mFrameBands)) {
        CopyBands(mLayer, mFrame, mFrameBands, kCurveBandWidth);
        PaintCurrentCurve(&mFrameBands);
    }
    // The marks have been used; RebuildPoints sets them again when points move.
    std::fill(mLayerBands.begin(), mLayerBands.end(), false);
    std::fill(mFrameBands.begin(), mFrameBands.end(), false);

    const int S = mScale;
    QPainter p(this);
    // An opaque background fills the whole frame, which can then be copied rather
    // than blended.
    if (palette().color(QPalette::Window).alpha() == 255)
        p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), mFrame);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Texts are antialiased like the curves under them (it matters for large faces,
    // which are filled as outlines).
    p.setRenderHint(QPainter::Antialiasing, true);

    const QFont textFont = SkinFont(this, mFont);
    for (int i = 0; i < mBandCount; ++i) {
        const Marker& m = mMarkers[static_cast<size_t>(i)];
        // The selected band's label is red and the others are white.
        mTextStyle.Draw(p, ToQRect(m.rect), m.label, textFont,
                        i == mCurrentControlIndex ? kRed : kWhite);
    }
    if (BandSelected()) {
        mTextStyle.Draw(p, ToQRect(mInfoRect), mInfoText, textFont, kRed);
        if (mDragAllDirection == 1) {
            // The Q handle boxes are drawn without antialiasing, with a pen S / 100 wide.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(kRed, S / 100));
            p.drawRect(ToQRect(mQLeft));
            p.drawRect(ToQRect(mQRight));
        }
    }
    if (mHpFreq != -1)
        mTextStyle.Draw(p, ToQRect(mHpRect), QStringLiteral("H"), textFont,
                        mCapture == Capture::Hp ? kRed : kWhite);
    if (mLpFreq != -1)
        mTextStyle.Draw(p, ToQRect(mLpRect), QStringLiteral("L"), textFont,
                        mCapture == Capture::Lp ? kRed : kWhite);
}

void UIEqualizer::mousePressEvent(QMouseEvent* event) {
    // Buttons other than the left one go straight to the base class.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
    // Q handles are tested before markers, so a Q handle lying over a marker takes the press.
    if (mDragAllDirection == 1 && BandSelected() &&
        (mQLeft.Contains(x, y) || mQRight.Contains(x, y))) {
        setCursor(Qt::SizeHorCursor);
        mCapture = Capture::Factor;
    } else if (mCapture != Capture::Factor) {
        for (int i = 0; i < mBandCount; ++i) {
            if (!mMarkers[static_cast<size_t>(i)].rect.Contains(x, y)) continue;
            setCursor(mDragAllDirection == 1 ? Qt::SizeAllCursor : Qt::SizeVerCursor);
            SelectBand(i);
            mCapture = Capture::Index;
            break;
        }
    }
    // A corner handle is tested only when nothing else was captured, and taking it deselects the
    // band.
    if (mCapture == Capture::None && mHpFreq != -1 && mHpRect.Contains(x, y)) {
        setCursor(Qt::SizeHorCursor);
        mCurrentControlIndex = -1;
        mCapture = Capture::Hp;
    }
    // The low-pass handle can take the press only if the high-pass handle did not.
    if (mCapture == Capture::None && mLpFreq != -1 && mLpRect.Contains(x, y)) {
        setCursor(Qt::SizeHorCursor);
        mCurrentControlIndex = -1;
        mCapture = Capture::Lp;
    }
    update();
    QWidget::mousePressEvent(event);
}

// A corner dragged past the other one stops at it, however far the pointer went
// in one move; a hidden corner sets no bound.
int UIEqualizer::HpDragLimit(int f) const { return mLpFreq != -1 ? std::min(f, mLpFreq) : f; }
// Example: dragging the high-pass corner to 5000 while the low-pass corner is at 3000 stops it at
// 3000.
int UIEqualizer::LpDragLimit(int f) const { return mHpFreq != -1 ? std::max(f, mHpFreq) : f; }

void UIEqualizer::mouseMoveEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
    // With nothing captured, hovering over a marker selects it. mHoverSelection is true only
    // during that Notify, so the handler can tell a hover from a press.
    if (mCapture == Capture::None) {
        for (int i = 0; i < mBandCount; ++i) {
            if (!mMarkers[static_cast<size_t>(i)].rect.Contains(x, y)) continue;
            setCursor(Qt::PointingHandCursor);
            if (i != mCurrentControlIndex) {
                SelectBand(i);
                mHoverSelection = true;
                Notify("equalizer_eq");
                mHoverSelection = false;
                update();
            }
            // Over a marker, the function returns before the cursor is reset below.
            return;
        }
        const bool overQ = mDragAllDirection == 1 && BandSelected() &&
                           (mQLeft.Contains(x, y) || mQRight.Contains(x, y));
        const bool overHandle =
            (mHpFreq != -1 && mHpRect.Contains(x, y)) || (mLpFreq != -1 && mLpRect.Contains(x, y));
        setCursor(overQ || overHandle ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }

    // The pointer is clamped to the plot, so the derived frequency and gain stay on the axes.
    const IntPoint c = ClampToPlot(mAxes.plot, x, y);
    switch (mCapture) {
        case Capture::Index: {
            if (!BandSelected()) return;
            qCDebug(lcEqualizer, "INDEX_CAPTURED move x(%d) y(%d) ", c.x, c.y);
            Marker& m = mMarkers[static_cast<size_t>(mCurrentControlIndex)];
            EqBand& b = mBands[static_cast<size_t>(mCurrentControlIndex)];
            // Outside drag-all mode, only the gain moves; x and the frequency are kept.
            if (mDragAllDirection == 1) m.center.x = c.x;
            m.center.y = c.y;
            const double g = EqYToGain(mAxes, c.y);
            const int f = EqXToFreq(mAxes, c.x);
            bool changed = false;
            // Gain changes of 0.001 or less do not count as a change and send no notification.
            if (std::fabs(b.eqGain - g) > 0.001) {
                b.eqGain = static_cast<float>(g);
                changed = true;
            }
            if (mDragAllDirection == 1 && b.freq != f) {
                b.freq = f;
                changed = true;
            }
            qCDebug(lcEqualizer, "freq (%d) gain(%.2f) ", b.freq, static_cast<double>(b.eqGain));
            // The control repaints on every move but notifies only on a change; the marker's
            // rectangle follows at paint through PartialLayout.
            update();
            if (changed) Notify("equalizer_eq");
            break;
        }
        case Capture::Factor: {
            if (!BandSelected()) return;
            qCDebug(lcEqualizer, "FACTOR_CAPTURED move x(%d) y(%d) ", c.x, c.y);
            EqBand& b = mBands[static_cast<size_t>(mCurrentControlIndex)];
            // Q comes from the pointer's x and the marker's centre x.
            const float q =
                EqXToQ(c.x, mMarkers[static_cast<size_t>(mCurrentControlIndex)].center.x, mScale);
            update();
            // Q changes smaller than 0.01 are ignored.
            if (std::fabs(b.eqFactor - q) >= 0.01f) {
                b.eqFactor = q;
                Notify("equalizer_eq");
            }
            break;
        }
        case Capture::Hp: {
            qCDebug(lcEqualizer, "HP_CAPTURED move x(%d) y(%d) mHpFreq(%d)", c.x, c.y, mHpFreq);
            // The corner is held on its side of the other corner before it is compared.
            const int f = HpDragLimit(EqXToFreq(mAxes, c.x));
            update();
            if (f != mHpFreq) {
                mHpFreq = f;
                Notify("equalizer_hp");
            }
            break;
        }
        case Capture::Lp: {
            qCDebug(lcEqualizer, "HP_CAPTURED move x(%d) y(%d) mLpFreq(%d)", c.x, c.y, mLpFreq);
            const int f = LpDragLimit(EqXToFreq(mAxes, c.x));
            update();
            if (f != mLpFreq) {
                mLpFreq = f;
                Notify("equalizer_lp");
            }
            break;
        }
        case Capture::None:
            break;
    }
}

void UIEqualizer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || mCapture == Capture::None)
        return QWidget::mouseReleaseEvent(event);
    const IntPoint c =
        ClampToPlot(mAxes.plot, event->position().toPoint().x(), event->position().toPoint().y());
    const Capture was = mCapture;
    // The capture ends before the owner hears of it, so a notification handler sees
    // the control at rest.
    mCapture = Capture::None;
    switch (was) {
        case Capture::Index:
            setCursor(Qt::PointingHandCursor);
            if (BandSelected()) {
                Marker& m = mMarkers[static_cast<size_t>(mCurrentControlIndex)];
                EqBand& b = mBands[static_cast<size_t>(mCurrentControlIndex)];
                // On release, the final values are set without the move thresholds, and the owner
                // is always notified.
                if (mDragAllDirection == 1) {
                    m.center.x = c.x;
                    b.freq = EqXToFreq(mAxes, c.x);
                }
                m.center.y = c.y;
                b.eqGain = static_cast<float>(EqYToGain(mAxes, c.y));
                // The rectangle is rebuilt now, so it matches the final centre even before the
                // next paint.
                m.rect = MarkerRect(mAxes.plot, m.center.x, m.center.y, mScale);
                qCDebug(lcEqualizer, "freq (%d) gain(%.2f) ", b.freq,
                        static_cast<double>(b.eqGain));
                qCDebug(lcEqualizer, "INDEX_CAPTURED up x(%d) y(%d) ", c.x, c.y);
                Notify("equalizer_eq");
            }
            break;
        case Capture::Factor:
            setCursor(Qt::ArrowCursor);
            if (BandSelected()) {
                mBands[static_cast<size_t>(mCurrentControlIndex)].eqFactor = EqXToQ(
                    c.x, mMarkers[static_cast<size_t>(mCurrentControlIndex)].center.x, mScale);
                Notify("equalizer_eq");
            }
            break;
        case Capture::Hp: {
            setCursor(Qt::ArrowCursor);
            // On release, the corner is notified even when its frequency did not change.
            mHpFreq = HpDragLimit(EqXToFreq(mAxes, c.x));
            Notify("equalizer_hp");
            break;
        }
        case Capture::Lp: {
            setCursor(Qt::ArrowCursor);
            mLpFreq = LpDragLimit(EqXToFreq(mAxes, c.x));
            Notify("equalizer_lp");
            break;
        }
        case Capture::None:
            break;
    }
    update();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace kavelo
