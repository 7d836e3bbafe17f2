/*
 * Reads measurement text into frequency and level points sorted by frequency and maps them onto
 * the program's response grid. ParseMeasurementText takes each non-blank, non-comment line of two
 * or three numbers with a positive first number as a point. It counts every other line, remembers
 * the first line holding a non-finite number, then sorts and keeps one point per frequency.
 * ResampleMeasurement interpolates on a log-frequency axis and leaves NaN outside the measured
 * span; the offset and prediction helpers work on grid arrays point by point, so that NaN carries
 * through them.
 */
#include "acoustics/Measurement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "control/DspRecords.h"
#include "control/TextLines.h"

namespace kavelo {

namespace {

// NaN marks grid points without data: any sum with it stays NaN, and AutoMeasurementOffset skips
// it through isfinite.
constexpr double kNoLevel = std::numeric_limits<double>::quiet_NaN();

bool IsComment(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return true;
    const char c = line[first];
    // Lines starting with '/' count as comments, so "//" lines do too; a negative number starts
    // with '-' and is not a comment.
    return c == '*' || c == '#' || c == ';' || c == '/';
}

// A field that is a number too large for a double ("1e999") or spells one
// that is not finite ("nan", "-inf", "Infinity"), as C and Python print them.
bool IsNonFiniteNumber(std::string_view field) {
    std::string text(field);
    std::replace(text.begin(), text.end(), ',', '.');
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // For example, "1,5" becomes "1.5" and is finite, giving false; "-inf" and "1e999" parse to
    // the end and are not finite, giving true; "abc" stops strtod at its start, giving false.
    return !text.empty() && end == text.c_str() + text.size() && !std::isfinite(v);
}

// The numbers of a data line, or fewer than two when it is none. `nonFinite`
// is set when the line holds only numbers and one of them is not finite.
std::vector<double> LineNumbers(std::string_view line, bool& nonFinite) {
    // A semicolon or tab anywhere on the line makes commas decimal marks, so "1000;85,5" splits
    // only at the semicolon, while "1000, 85.5" splits at the comma.
    const bool commaIsDecimal = line.find_first_of(";\t") != std::string_view::npos;
    std::vector<double> numbers;
    bool infinite = false;
    for (std::string_view field : SplitWords(line, commaIsDecimal ? "; \t" : ", \t")) {
        std::string_view rest;
        const std::optional<double> v = ReadDecimal(field, &rest);
        if (!v || !rest.empty()) {
            // A field that is neither a number nor a non-finite spelling makes the line a non-data
            // line; a non-finite spelling is only remembered.
            if (!IsNonFiniteNumber(field)) return {};
            infinite = true;
            continue;
        }
        if (!std::isfinite(*v)) infinite = true;
        numbers.push_back(*v);
    }
    // A line holding any non-finite number gives no point at all, so no NaN or infinite value
    // enters `points`.
    if (infinite) {
        nonFinite = true;
        return {};
    }
    return numbers;
}

}  // namespace

bool ParseMeasurementText(const std::string& text, MeasurementText& out) {
    out = MeasurementText{};
    int lineNumber = 0;
    for (std::string_view line : SplitLines(text)) {
        ++lineNumber;
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        bool nonFinite = false;
        const std::vector<double> n =
            IsComment(line) ? std::vector<double>{} : LineNumbers(line, nonFinite);
        if (nonFinite && out.nonFiniteLine == 0) out.nonFiniteLine = lineNumber;
        // The size test comes first, so n[0] is read only when it exists; !(n[0] > 0) also refuses
        // zero, negative and NaN frequencies, none of which the log axis can take.
        if ((n.size() != 2 && n.size() != 3) || !(n[0] > 0)) {
            ++out.otherLines;
            continue;
        }
        ++out.dataLines;
        out.points.push_back({n[0], n[1]});
    }
    // The sort is stable, so among equal frequencies the line read first stays first and is the
    // one std::unique keeps.
    std::stable_sort(
        out.points.begin(), out.points.end(),
        [](const MeasuredPoint& a, const MeasuredPoint& b) { return a.freq < b.freq; });
    out.points.erase(std::unique(out.points.begin(), out.points.end(),
                                 [](const MeasuredPoint& a, const MeasuredPoint& b) {
                                     return a.freq == b.freq;
                                 }),
                     out.points.end());
    if (out.points.size() < 2) return false;
    // Fails when all the data lies above kMaxFrequency or below kMinFrequency and so cannot
    // overlap the shown range.
    return out.points.front().freq <= kMaxFrequency && out.points.back().freq >= kMinFrequency;
}

ResponseArray ResampleMeasurement(const std::vector<MeasuredPoint>& points) {
    ResponseArray levels;
    levels.fill(kNoLevel);
    if (points.size() < 2) return levels;
    const ResponseArray& grid = ResponseGrid();
    // j never moves back, so each grid frequency is bracketed starting from where the previous one
    // stopped; b ends as the first point at or above f, or the last point.
    std::size_t j = 1;
    for (int k = 0; k < kResponsePoints; ++k) {
        const double f = grid[static_cast<std::size_t>(k)];
        if (f < points.front().freq || f > points.back().freq) continue;
        while (j + 1 < points.size() && points[j].freq < f) ++j;
        const MeasuredPoint& a = points[j - 1];
        const MeasuredPoint& b = points[j];
        // Example: a at 100 Hz and 80 dB, b at 1000 Hz and 90 dB, f at 316 Hz gives t of about 0.5
        // and about 85 dB. The frequencies are distinct after the parse, so the divisor is not
        // zero.
        const double t =
            (std::log10(f) - std::log10(a.freq)) / (std::log10(b.freq) - std::log10(a.freq));
        levels[static_cast<std::size_t>(k)] = a.spl + (b.spl - a.spl) * t;
    }
    return levels;
}

double AutoMeasurementOffset(const ResponseArray& levels) {
    const ResponseArray& grid = ResponseGrid();
    double sum = 0;
    int count = 0;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        if (grid[k] < kMinFrequency || grid[k] > kMaxFrequency || !std::isfinite(levels[k]))
            continue;
        sum += levels[k];
        ++count;
    }
    if (count == 0) return 0.0;
    // The mean within kMinFrequency ... kMaxFrequency is negated and rounded to a tenth of a dB,
    // so a mean of 84.26 dB gives -84.3.
    return -std::round(sum / count * 10.0) / 10.0;
}

ResponseArray OffsetLevels(const ResponseArray& levels, double offsetDb) {
    ResponseArray out;
    for (std::size_t k = 0; k < levels.size(); ++k) out[k] = levels[k] + offsetDb;
    return out;
}

ResponseArray PredictedResponse(const ResponseArray& measured, const ResponseArray& response) {
    ResponseArray out;
    for (std::size_t k = 0; k < measured.size(); ++k) out[k] = measured[k] + response[k];
    return out;
}

ResponseArray PredictedResponse(const ResponseArray& measured, const ResponseArray& through,
                                const ResponseArray& response) {
    ResponseArray out;
    for (std::size_t k = 0; k < measured.size(); ++k)
        out[k] = measured[k] - through[k] + response[k];
    return out;
}

}  // namespace kavelo
