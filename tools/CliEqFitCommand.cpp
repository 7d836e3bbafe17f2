// eq fit: one output's EQ fitted to a target from a measurement, with the
// output's own crossover in the model, then written like an import.
#include <cmath>
#include <cstdio>
#include <optional>

#include "CliArgs.h"
#include "CliEqEdit.h"
#include "acoustics/EqFit.h"
#include "base/BuildConstants.h"
#include "control/AtomicFile.h"
#include "control/EqOperations.h"
#include "control/FilterText.h"
#include "control/TextLines.h"

namespace kavelo::cli {

namespace {

// Measurement exports with fine resolution run to a few megabytes.
constexpr std::size_t kMaxCurveFileBytes = 16u << 20;

// Same as the eq usage error, but prefixed "eq fit: ".
int Usage(CliContext& ctx, const std::string& error) {
    return Fail(ctx.err, kExitUsage, "eq fit: " + error + " (see kavelo-cli --help)");
}

// Used for every refusal made before any command is sent, including the fit's own failure after
// the read; the message always ends "; nothing sent".
int Refuse(CliContext& ctx, const std::string& error) {
    return Fail(ctx.err, kExitInput, "eq fit: " + error + "; nothing sent");
}

// A whole decimal number (a decimal comma is read as a point), nothing around it.
std::optional<double> ReadNumber(const std::string& text) {
    // Any text left after the number refuses it: "-1.5" gives -1.5, but "3dB" gives no value.
    std::string_view rest;
    const std::optional<double> v = ReadDecimal(text, &rest);
    if (!v || !rest.empty()) return std::nullopt;
    return v;
}

// On failure, sets `code` to the printed refusal's exit code and returns false, so callers just
// return `code`.
bool ReadCurveFile(CliContext& ctx, const std::string& path, std::vector<MeasuredPoint>& points,
                   int& code) {
    std::string text, error;
    if (!ReadFileCapped(path, kMaxCurveFileBytes, text)) {
        code = Refuse(ctx, path + ": cannot be read");
        return false;
    }
    if (!ReadFitCurve(text, points, error)) {
        code = Refuse(ctx, path + ": " + error);
        return false;
    }
    return true;
}

// Formats one value with a printf format into a 64-byte buffer; snprintf cuts longer output rather
// than overrunning.
std::string Fixed(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Two forms: a note that nothing would change when the fit is already within tolerance, or the
// bands and the residual before and after.
void PrintFit(std::ostream& out, int channel, const EqFitResult& r) {
    if (r.withinTolerance) {
        out << "output " << channel << " already follows the target over " << Fixed("%.0f", r.low)
            << " ... " << Fixed("%.0f", r.high) << " Hz: residual " << Fixed("%.2f", r.before.rms)
            << " dB RMS, " << Fixed("%.2f", r.before.max) << " dB max; no band would lower it by "
            << Fixed("%.1f", kEqFitKeepDb) << " dB RMS or more, nothing to change\n";
        return;
    }
    out << "fitted output " << channel << " over " << Fixed("%.0f", r.low) << " ... "
        << Fixed("%.0f", r.high) << " Hz with " << r.usedBands << " band(s)\n";
    for (std::size_t b = 0; b < r.bands.size(); ++b) {
        const EqBand& band = r.bands[b];
        // Bands with no gain are skipped, but numbering keeps each band's position, so band
        // numbers can have gaps.
        if (band.eqGain == 0.0f) continue;
        out << "band " << b + 1 << ": " << band.freq << " Hz  Q " << Fixed("%.1f", band.eqFactor)
            << "  " << Fixed("%+.1f", band.eqGain) << " dB\n";
    }
    out << "residual before: " << Fixed("%.2f", r.before.rms) << " dB RMS, "
        << Fixed("%.2f", r.before.max) << " dB max; after: " << Fixed("%.2f", r.after.rms)
        << " dB RMS, " << Fixed("%.2f", r.after.max) << " dB max\n";
}

}  // namespace

int RunEqFit(CliContext& ctx, const std::vector<std::string>& args) {
    CommandArgs a;
    std::string error;
    // Exactly one positional, the measurement file; --geq, --dry-run and --raw are flags without a
    // value.
    if (!ParseCommandArgs(args,
                          {"--channel", "--target", "--tilt", "--range", "--bands", "--max-boost",
                           "--smoothing", "-o", "--format"},
                          {"--geq", "--dry-run", "--raw"}, 1, 1, a, error))
        return Usage(ctx, error);
    int channel = 0;
    const std::string* channelText = a.Value("--channel");
    if (!channelText || !ParseIntInRange(*channelText, 1, kOutputChannels, channel))
        return Usage(ctx, "--channel N with an output 1 ... 8 is needed");
    if (a.Value("--target") && a.Value("--tilt"))
        return Usage(ctx, "--target and --tilt exclude each other");
    const bool dryRun = a.Has("--dry-run");
    // Without --dry-run the filters go to the amplifier, so -o and --format would have nothing to
    // shape.
    if (!dryRun && (a.Value("-o") || a.Value("--format")))
        return Usage(ctx, "-o and --format go with --dry-run");
    FilterTextFormat format = FilterTextFormat::Rew;
    if (const std::string* f = a.Value("--format")) {
        if (*f == "apo") {
            format = FilterTextFormat::Apo;
        } else if (*f != "rew") {
            return Usage(ctx, "--format is rew or apo");
        }
    }

    // Every number and file is checked before the amplifier is touched.
    EqFitRequest request;
    request.mode = a.Has("--geq") ? EqFitMode::Geq : EqFitMode::Peq;
    if (const std::string* t = a.Value("--tilt")) {
        const std::optional<double> v = ReadNumber(*t);
        if (!v) return Refuse(ctx, "--tilt takes a number of dB per octave, not " + *t);
        request.target.kind = EqFitTargetKind::Tilt;
        request.target.tiltDbPerOctave = *v;
    }
    if (const std::string* t = a.Value("--range")) {
        // LOW-HIGH; the dash that separates them is the one after the first character.
        const std::size_t dash = t->find('-', 1);
        const std::optional<double> low =
            dash == std::string::npos ? std::nullopt : ReadNumber(t->substr(0, dash));
        const std::optional<double> high =
            dash == std::string::npos ? std::nullopt : ReadNumber(t->substr(dash + 1));
        if (!low || !high) return Refuse(ctx, "--range takes LOW-HIGH in Hz, not " + *t);
        request.low = *low;
        request.high = *high;
    }
    if (const std::string* t = a.Value("--bands")) {
        const std::optional<double> v = ReadNumber(*t);
        // A value that changes when cut to a whole number is refused (8.5 is, 8 is not), and
        // anything beyond a million is kept away from the narrowing to int.
        if (!v || *v != static_cast<double>(static_cast<long long>(*v)) || std::fabs(*v) > 1e6)
            return Refuse(ctx, "--bands takes a whole number of bands, not " + *t);
        request.bands = static_cast<int>(*v);
    }
    if (const std::string* t = a.Value("--max-boost")) {
        const std::optional<double> v = ReadNumber(*t);
        if (!v) return Refuse(ctx, "--max-boost takes a number of dB, not " + *t);
        request.maxBoostDb = *v;
    }
    if (const std::string* t = a.Value("--smoothing")) {
        int n = 0;
        // The range check comes first, then only 0, 3, 6 and 12 pass; 4, for example, is refused.
        if (!ParseIntInRange(*t, 0, 12, n) || (n != 0 && n != 3 && n != 6 && n != 12))
            return Refuse(ctx, "--smoothing is 3, 6, 12 (1/N octave) or 0 (none), not " + *t);
        request.smoothing = n;
    }
    int code = kExitOk;
    const std::string& path = a.positional[0];
    // Files are read only after every option is checked, measurement first, then the target curve.
    if (!ReadCurveFile(ctx, path, request.measurement, code)) return code;
    if (const std::string* t = a.Value("--target")) {
        request.target.kind = EqFitTargetKind::Curve;
        if (!ReadCurveFile(ctx, *t, request.target.curve, code)) return code;
    }
    // An empty string means the request can be fitted; any other text is the refusal to print.
    const std::string refused = EqFitCheck(request);
    if (!refused.empty()) return Refuse(ctx, refused);

    CliSession s(ctx.options, ctx.env, ctx.err);
    const int connected = s.Connect(CliSession::Need::Application);
    if (connected != kExitOk) return connected;
    ModelReceiver receiver(s.Link());
    const int read = ReadLive(s, "reading");
    if (read != kExitOk) return read;
    const DspState before = receiver.Model().live;
    // The output's current settings go into the model, so the fit accounts for its crossover.
    request.channel = before.channels[channel - 1];
    // Installers measure with the output's crossover and EQ on: unless told
    // the measurement is of the raw driver, it went through them as they are.
    if (!a.Has("--raw")) request.measuredThrough = request.channel;
    const EqFitResult fit = EqFit(request);
    if (!fit.ok) return Refuse(ctx, fit.error);
    // Nothing is sent; on a dry run the note goes to the error stream, leaving standard output
    // empty.
    if (fit.withinTolerance) {
        PrintFit(dryRun ? ctx.err : ctx.out, channel, fit);
        return kExitOk;
    }

    if (dryRun) {
        ChannelState fitted = request.channel;
        // Fitted bands replace the output's bands from the first one; any later bands keep their
        // current values.
        std::copy(fit.bands.begin(), fit.bands.end(), fitted.bands.begin());
        // An output with no band gain is written as bypassed, so a flat result exports as bypassed
        // rather than as zero-gain bands.
        fitted.bypass = HasBandGain(fitted) ? 0 : 1;
        const std::string text = WriteFilterText(
            fitted, format, std::string(MODEL_NAME) + " output " + std::to_string(channel));
        const std::string* out = a.Value("-o");
        if (!out || *out == "-") {
            // The filters own standard output; the summary goes beside them.
            ctx.out << text;
            PrintFit(ctx.err, channel, fit);
            return kExitOk;
        }
        // When the filters go to a file, standard output is free, so the summary goes there.
        if (!WriteFileAtomically(*out, text))
            return Fail(ctx.err, kExitInput, *out + ": cannot be written");
        PrintFit(ctx.out, channel, fit);
        return kExitOk;
    }

    DspState live = before;
    // As in eq import: ReplaceBands finds the output through currChannel, while `before` stays as
    // read for SendEqEdit's comparison.
    live.currChannel = channel - 1;
    const OutputEdit edit = ReplaceBands(live, fit.bands);
    const int sent = SendEqEdit(ctx, s, receiver, before, edit, "the fit");
    if (sent != kExitOk) return sent;
    PrintFit(ctx.out, channel, fit);
    ctx.out << "wrote output " << channel << " (" << edit.commands.size() << " commands)\n";
    return kExitOk;
}

}  // namespace kavelo::cli
