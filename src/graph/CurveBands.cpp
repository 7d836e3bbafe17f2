/*
 * Strokes Bézier chains into a 32-bit image one vertical band of columns at a time, and copies
 * chosen bands of columns from one image to another of the same size. Each band is painted through
 * a small image that shares the big image's pixel memory and row stride, so painting writes
 * straight into the caller's image. A shifted painter keeps chain coordinates in whole-image
 * logical units. CopyBands restores a band from a lower image before StrokeChainsInBands paints it
 * again, so a caller can refresh only the bands that changed.
 */
#include "graph/CurveBands.h"

#include <QPainter>
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "graph/ControlAttributes.h"

namespace kavelo {

void StrokeChainsInBands(QImage& image, const std::vector<ChainStroke>& chains, int bandWidth,
                         const std::vector<bool>* only) {
    // Does nothing for a null image, for any depth other than 32 bits, or when there are no
    // chains.
    if (image.isNull() || image.depth() != 32 || chains.empty()) return;
    const qreal dpr = image.devicePixelRatio();
    const int width = image.width();
    // A zero or negative band width is taken as 1, so the loop always advances.
    bandWidth = std::max(1, bandWidth);
    uchar* const bits = image.bits();
    for (int x0 = 0; x0 < width; x0 += bandWidth) {
        const int x1 = std::min(width, x0 + bandWidth);
        // Example: width 400 and bandWidth 150 give bands at x0 0, 150 and 300, with indices 0, 1
        // and 2; the last band is only 100 columns wide.
        const std::size_t index = static_cast<std::size_t>(x0 / bandWidth);
        // With `only`, a band whose index lies past the end of the vector counts as not set and is
        // skipped.
        if (only && (index >= only->size() || !(*only)[index])) continue;
        // The band image views the big image's buffer x0 pixels (4 bytes each) into the first row,
        // with the big image's bytesPerLine as its stride, so nothing is copied and the band must
        // not outlive `image`.
        QImage band(bits + static_cast<size_t>(x0) * 4, x1 - x0, image.height(),
                    image.bytesPerLine(), image.format());
        band.setDevicePixelRatio(dpr);
        QPainter p(&band);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(Qt::NoBrush);
        // Column x0 is in device pixels; dividing by dpr turns it into logical units, so
        // whole-image points land in the right columns. Example: dpr 2 and x0 300 translate by
        // -150.
        p.translate(-x0 / dpr, 0);
        for (const ChainStroke& c : chains) {
            if (!c.points) continue;
            // Half the pen plus the antialiased fringe, with room to spare.
            const double margin = c.pen.widthF() + 2.0;
            const SegmentRange near =
                ChainSegmentsNear(*c.points, c.segments, x0 / dpr, x1 / dpr, margin);
            if (near.IsEmpty()) continue;
            p.setPen(c.pen);
            p.drawPath(BezierChainPiece(*c.points, near));
        }
    }
}

void CopyBands(const QImage& from, QImage& to, const std::vector<bool>& bands, int bandWidth) {
    // Returns without copying when the sizes differ or either image is not 32 bits per pixel.
    if (from.size() != to.size() || from.depth() != 32 || to.depth() != 32) return;
    bandWidth = std::max(1, bandWidth);
    const int width = to.width();
    uchar* const toBits = to.bits();
    const uchar* const fromBits = from.constBits();
    for (std::size_t b = 0; b < bands.size(); ++b) {
        if (!bands[b]) continue;
        const int x0 = static_cast<int>(b) * bandWidth;
        // Band starts grow with b, so once one starts at or past the right edge, every later band
        // does too.
        if (x0 >= width) break;
        const std::size_t bytes =
            static_cast<std::size_t>(std::min(width, x0 + bandWidth) - x0) * 4;
        for (int y = 0; y < to.height(); ++y) {
            // Rows are copied one at a time because each image uses its own bytesPerLine.
            std::memcpy(toBits + static_cast<std::size_t>(y) * to.bytesPerLine() + x0 * 4,
                        fromBits + static_cast<std::size_t>(y) * from.bytesPerLine() + x0 * 4,
                        bytes);
        }
    }
}

}  // namespace kavelo
