/*
 * Turns filter-list text into peaking filters the amplifier can hold, and writes an output's
 * active bands back as such text. ParseFilterText takes the lines in order. FilterBody strips the
 * Filter prefix, the state and type words are checked, and ReadPeak reads frequency, gain and Q.
 * The values are then range-checked and the RBJ Q converted, and each note carries its line number
 * for DescribeFilterMessage. WriteFilterText converts each Q back from the gain as it is printed.
 */
#include "control/FilterText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "control/DspOperations.h"
#include "control/PeakingQ.h"
#include "control/TextLines.h"

namespace kavelo {

namespace {

// Compares ASCII without regard to case, lengths first, so "fc" matches "Fc" but "Hz" never
// matches "kHz"; the unsigned char cast keeps tolower defined for bytes above 0x7F.
bool Same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool OneOf(std::string_view word, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view n) { return Same(word, n); });
}

bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Drops spaces and tabs at both ends only, so "\t Filter 1: ON \t" becomes "Filter 1: ON"; an
// all-blank line gives an empty view.
std::string_view Trim(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The words after "Filter:" or "Filter N:", or empty when the line is no filter.
std::optional<std::vector<std::string_view>> FilterBody(const std::vector<std::string_view>& w) {
    if (w.empty()) return std::nullopt;
    std::size_t body = 0;
    // Three spellings are accepted: "Filter:" and "Filter12:" put the body after the first word,
    // and "Filter 12:" puts it after the second. In "Filter12:" the digits lie between the
    // six-letter prefix and the colon, and a size above 7 leaves at least one digit there.
    if (Same(w[0], "Filter:")) {
        body = 1;
    } else if (w.size() >= 2 && Same(w[0], "Filter") && w[1].size() >= 2 && w[1].back() == ':' &&
               AllDigits(w[1].substr(0, w[1].size() - 1))) {
        body = 2;
    } else if (w[0].size() > 7 && Same(w[0].substr(0, 6), "Filter") && w[0].back() == ':' &&
               AllDigits(w[0].substr(6, w[0].size() - 7))) {
        body = 1;  // "Filter1:"
    } else {
        return std::nullopt;
    }
    return std::vector<std::string_view>(w.begin() + static_cast<std::ptrdiff_t>(body), w.end());
}

// A number and its unit, written together ("100Hz") or apart ("100 Hz").
struct Quantity {
    double value = 0;
    std::string_view unit;
};
// Moves i past the number and, when the number's own word carried no unit, past a following Hz,
// kHz or dB word. So "100Hz" and "100" "Hz" both give 100 Hz, while a following "Q" stays for the
// caller. On a word that is no number, i stays put.
std::optional<Quantity> ReadQuantity(const std::vector<std::string_view>& w, std::size_t& i) {
    if (i >= w.size()) return std::nullopt;
    std::string_view rest;
    const std::optional<double> v = ReadDecimal(w[i], &rest);
    if (!v) return std::nullopt;
    ++i;
    Quantity q{*v, rest};
    if (rest.empty() && i < w.size() && OneOf(w[i], {"Hz", "kHz", "dB"})) q.unit = w[i++];
    return q;
}

struct PeakValues {
    std::optional<double> freq, gain, q;
};

// Reads "Fc 100 Hz Gain -3 dB Q 2" and the bandwidth forms "BW Oct 0.5" and
// "BW/60 30" (sixtieths of an octave), which stand for a Q.
PeakValues ReadPeak(const std::vector<std::string_view>& w, std::size_t i) {
    PeakValues v;
    // Octaves N give Q = sqrt(2^N) / (2^N - 1): one octave gives about 1.414 and half an octave
    // about 2.87. Zero, negative, NaN or more than 20 octaves give no Q, and assigning that also
    // empties a Q read earlier.
    auto bandwidthQ = [](double octaves) -> std::optional<double> {
        if (!(octaves > 0) || octaves > 20) return std::nullopt;
        const double p = std::pow(2.0, octaves);
        return std::sqrt(p) / (p - 1.0);
    };
    // A word that is no known key is skipped alone. A key whose value fails to read consumes only
    // itself, so that value word is tried as a key next.
    while (i < w.size()) {
        const std::string_view key = w[i++];
        if (Same(key, "Fc")) {
            const auto q = ReadQuantity(w, i);
            if (!q) continue;
            // Fc takes no unit, Hz or kHz, so "Fc 2.5 kHz" gives 2500; any other unit, such as dB,
            // leaves the frequency unset.
            if (q->unit.empty() || Same(q->unit, "Hz"))
                v.freq = q->value;
            else if (Same(q->unit, "kHz"))
                v.freq = q->value * 1000.0;
        } else if (Same(key, "Gain")) {
            const auto q = ReadQuantity(w, i);
            if (q && (q->unit.empty() || Same(q->unit, "dB"))) v.gain = q->value;
        } else if (Same(key, "Q")) {
            const auto q = ReadQuantity(w, i);
            if (q && q->unit.empty()) v.q = q->value;
        } else if (Same(key, "BW") && i < w.size() && Same(w[i], "Oct")) {
            ++i;
            if (const auto q = ReadQuantity(w, i)) v.q = bandwidthQ(q->value);
        } else if (Same(key, "BW/60")) {
            // BW/60 counts sixtieths of an octave, so "BW/60 30" is half an octave, a Q of about
            // 2.87.
            if (const auto q = ReadQuantity(w, i)) v.q = bandwidthQ(q->value / 60.0);
        }
    }
    return v;
}

// Equalizer APO commands that would change where or how the filters act.
bool IsApoCommand(std::string_view word) {
    // Needs a trailing colon with a name before it, compared without the colon and ignoring case:
    // "include:" counts, but "Include" alone does not.
    if (word.size() < 2 || word.back() != ':') return false;
    return OneOf(word.substr(0, word.size() - 1),
                 {"Channel", "Device", "Include", "GraphicEQ", "Copy", "Delay", "Convolution",
                  "Stage", "If", "ElseIf", "Else", "EndIf", "Eval", "LoudnessCorrection"});
}

// Nearest multiple of step, with halves going away from zero: RoundTo(-3.04, 0.1) is -30 tenths,
// that is -3.0.
double RoundTo(double v, double step) { return std::round(v / step) * step; }

}  // namespace

FilterImport ParseFilterText(const std::string& text, const FilterLimits& limits) {
    FilterImport result;
    const std::vector<std::string_view> lines = SplitLines(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = Trim(lines[n]);
        const int number = static_cast<int>(n) + 1;
        auto note = [&](FilterIssue issue) {
            result.messages.push_back({number, issue, std::string(line)});
        };
        // Blank lines and lines starting with #, ; or * are passed over without a message.
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '*') continue;
        const std::vector<std::string_view> w = SplitWords(line);
        // Accepts "Preamp:" and "Preamp :", and reads the value like a gain, either bare or in dB.
        if (Same(w[0], "Preamp:") || (w.size() >= 2 && Same(w[0], "Preamp") && w[1] == ":")) {
            std::size_t i = Same(w[0], "Preamp:") ? 1 : 2;
            const auto q = ReadQuantity(w, i);
            if (!q || !(q->unit.empty() || Same(q->unit, "dB"))) {
                note(FilterIssue::MissingValue);
                continue;
            }
            // The last readable preamp wins, and each readable one is reported as not applied.
            result.preampDb = q->value;
            note(FilterIssue::PreampNotApplied);
            continue;
        }
        const auto body = FilterBody(w);
        if (!body) {
            if (IsApoCommand(w[0])) note(FilterIssue::CommandIgnored);
            continue;  // headers and notes of the exporting program
        }
        const std::vector<std::string_view>& b = *body;
        if (b.size() < 2 || !OneOf(b[0], {"ON", "OFF"})) {
            // REW writes an unused slot as "Filter 3: ON None".
            if (b.size() >= 2 && Same(b[1], "None")) continue;
            note(FilterIssue::MissingValue);
            continue;
        }
        // An empty slot is passed over whether it is ON or OFF, and this comes before the OFF
        // check, so it gives no Off message.
        if (Same(b[1], "None")) continue;
        if (Same(b[0], "OFF")) {
            note(FilterIssue::Off);
            continue;
        }
        // PK, PEQ and Modal are all read as peaking. Known other types and unknown types are told
        // apart only in the message.
        if (!OneOf(b[1], {"PK", "PEQ", "Modal"})) {
            const bool known =
                OneOf(b[1], {"LP",     "HP",    "LPQ",    "HPQ", "BP",   "LS",  "HS",   "LSC",
                             "HSC",    "LSQ",   "HSQ",    "LS6", "LS12", "HS6", "HS12", "LS6dB",
                             "LS12dB", "HS6dB", "HS12dB", "NO",  "AP",   "BP6", "LP1",  "HP1"});
            note(known ? FilterIssue::NotPeaking : FilterIssue::UnknownType);
            continue;
        }
        const PeakValues v = ReadPeak(b, 2);
        // Q must be above zero, which a NaN Q also fails; gain and frequency must be finite.
        if (!v.freq || !v.gain || !v.q || !(*v.q > 0) || !std::isfinite(*v.gain) ||
            !std::isfinite(*v.freq)) {
            note(FilterIssue::MissingValue);
            continue;
        }
        // The frequency is rounded to whole Hz before the range test, so 19.6 Hz becomes 20 and is
        // judged as 20.
        const double freq = std::round(*v.freq);
        if (freq < kMinFrequency || freq > kMaxFrequency) {
            note(FilterIssue::FrequencyRange);
            continue;
        }
        // Counted after validation, so only accepted filters take a band, and each valid filter
        // past limits.bands gets its own TooMany message.
        if (static_cast<int>(result.filters.size()) >= limits.bands) {
            note(FilterIssue::TooMany);
            continue;
        }
        ImportedFilter f;
        f.line = number;
        f.freq = static_cast<int>(freq);
        // Rounded to 0.1 dB, then clamped: with the default range of -18 ... 12 dB, -20.04 becomes
        // -20.0, then -18, and GainLimited is noted below.
        const double gain = RoundTo(*v.gain, 0.1);
        f.gain =
            static_cast<float>(std::clamp(gain, double{limits.minGain}, double{limits.maxGain}));
        // The file's Q is RBJ's; the band gets the Q that draws the same curve
        // at the gain it will hold. The amplifier holds Q in tenths: only a Q
        // whose tenth lies outside the editors' range is reported.
        const double q = AmplifierQFromRbj(*v.q, f.gain, freq);
        if (!std::isfinite(q)) {
            note(FilterIssue::MissingValue);
            continue;
        }
        f.q = QuantiseEqFactor(q);
        // Judged on the Q in tenths, so a Q that rounds onto kMaxEqFactor draws no message; a
        // limited filter is still added.
        if (RoundTo(q, 0.1) > kMaxEqFactor) note(FilterIssue::QLimitedWider);
        if (RoundTo(q, 0.1) < kMinEqFactor) note(FilterIssue::QLimitedNarrower);
        if (f.gain != static_cast<float>(gain)) note(FilterIssue::GainLimited);
        result.filters.push_back(f);
    }
    return result;
}

std::string DescribeFilterMessage(const FilterMessage& m, const FilterLimits& limits) {
    char what[128];
    switch (m.issue) {
        case FilterIssue::Off:
            std::snprintf(what, sizeof what, "switched off; skipped");
            break;
        case FilterIssue::NotPeaking:
            std::snprintf(what, sizeof what,
                          "the amplifier's EQ has peaking filters only; skipped");
            break;
        case FilterIssue::UnknownType:
            std::snprintf(what, sizeof what, "unknown filter type; skipped");
            break;
        case FilterIssue::MissingValue:
            std::snprintf(what, sizeof what, "a value is missing or unreadable; skipped");
            break;
        case FilterIssue::FrequencyRange:
            std::snprintf(what, sizeof what, "frequency outside %d ... %d Hz; skipped",
                          kMinFrequency, kMaxFrequency);
            break;
        case FilterIssue::QLimitedWider:
            std::snprintf(what, sizeof what,
                          "Q converted to the amplifier's is above %.1f; limited, so the band "
                          "is wider than the file's",
                          double{kMaxEqFactor});
            break;
        case FilterIssue::QLimitedNarrower:
            std::snprintf(what, sizeof what,
                          "Q converted to the amplifier's is below %.1f; limited, so the band "
                          "is narrower than the file's",
                          double{kMinEqFactor});
            break;
        case FilterIssue::GainLimited:
            std::snprintf(what, sizeof what, "gain outside %g ... %g dB; limited to the nearer end",
                          double{limits.minGain}, double{limits.maxGain});
            break;
        case FilterIssue::TooMany:
            std::snprintf(what, sizeof what, "the output has %d bands; skipped", limits.bands);
            break;
        case FilterIssue::PreampNotApplied:
            std::snprintf(what, sizeof what, "the preamp is not applied (set the output's volume)");
            break;
        case FilterIssue::CommandIgnored:
            std::snprintf(what, sizeof what, "Equalizer APO command not supported; ignored");
            break;
    }
    // Gives "line N: reason: the line"; limits shape only the GainLimited and TooMany reasons.
    return "line " + std::to_string(m.line) + ": " + what + ": " + m.text;
}

std::vector<EqBand> ActiveBands(const ChannelState& channel) {
    std::vector<EqBand> bands;
    if (channel.bypass == 1) return bands;
    const int n = std::clamp(channel.eqSize, 0, kEqBands);
    for (int b = 0; b < n; ++b) {
        const EqBand& band = channel.bands[static_cast<std::size_t>(b)];
        // Below the gain's resolution a band does nothing.
        // and a band without a finite design (Q of 0 or below, only from a
        // hand-made profile) draws nothing.
        if (band.enable == 1 && std::fabs(band.eqGain) >= 0.05f && band.eqFactor > 0 &&
            std::isfinite(band.eqFactor))
            bands.push_back(band);
    }
    return bands;
}

std::string WriteFilterText(const ChannelState& channel, FilterTextFormat format,
                            const std::string& title) {
    const std::vector<EqBand> bands = ActiveBands(channel);
    std::string text;
    const bool rew = format == FilterTextFormat::Rew;
    const char* bypassed = "the output's EQ is bypassed: no filter is active";
    // Apart from a REW title that itself looks like a filter or a command, these header lines are
    // ones ParseFilterText passes over.
    if (rew) {
        text = "Filter Settings file\n\n" + title + "\n";
        if (channel.bypass == 1) text += std::string("Notes: ") + bypassed + "\n";
        text += "\nEqualiser: Generic\n";
    } else {
        text = "# " + title + "\n";
        if (channel.bypass == 1) text += std::string("# ") + bypassed + "\n";
    }
    int number = 0;
    for (const EqBand& b : bands) {
        // The gain as written, so that the Q belongs to the gain a reader sees.
        const double gain = RoundTo(b.eqGain, 0.1);
        // Three decimals: near the top octaves a hundredth of RBJ Q can move
        // the amplifier's Q by more than the half tenth a round trip allows.
        const double q = RbjQFromAmplifier(b.eqFactor, gain, b.freq);
        char line[128];
        // The REW form pads its fields to fixed widths and the APO form uses single spaces;
        // ParseFilterText reads both as "Filter N:" peaking lines.
        std::snprintf(line, sizeof line,
                      rew ? "Filter %2d: ON  PK       Fc %5d Hz  Gain %5.1f dB  Q %6.3f\n"
                          : "Filter %d: ON PK Fc %d Hz Gain %.1f dB Q %.3f\n",
                      ++number, b.freq, gain, q);
        text += line;
    }
    return text;
}

}  // namespace kavelo
