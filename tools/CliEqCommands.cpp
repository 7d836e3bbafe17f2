// eq import and eq export: one output's EQ from and to the filter lists of REW
// and Equalizer APO, on the amplifier's live settings (eq fit has its own file).
#include <algorithm>
#include <variant>

#include "CliArgs.h"
#include "CliCommands.h"
#include "CliEqEdit.h"
#include "CliReadBack.h"
#include "CliSession.h"
#include "CliStateDiff.h"
#include "base/BuildConstants.h"
#include "control/AtomicFile.h"
#include "control/EqOperations.h"
#include "control/FilterText.h"
#include "control/TextLines.h"

namespace kavelo::cli {

namespace {

// Filter lists are a few kilobytes; anything near this is not one.
constexpr std::size_t kMaxFilterFileBytes = 1u << 20;

// Prefixes the message with "eq: " and a pointer to --help, and returns whatever Fail returns for
// kExitUsage so callers can return it directly.
int Usage(CliContext& ctx, const std::string& error) {
    return Fail(ctx.err, kExitUsage, "eq: " + error + " (see kavelo-cli --help)");
}

// True only when --channel was given and parses as a whole number from 1 to kOutputChannels; the
// result stays 1-based, and callers subtract 1 to index channels.
bool ReadChannel(const CommandArgs& a, int& channel) {
    const std::string* text = a.Value("--channel");
    return text && ParseIntInRange(*text, 1, kOutputChannels, channel);
}

std::string OutputTitle(int channel) {
    return std::string(MODEL_NAME) + " output " + std::to_string(channel);
}

// What the amplifier reports after `commands` when it reported `before`: the
// bands and bypass flags sent, as their wire encodings carry them back.
DspState ExpectedAfter(const DspState& before, const DspCommands& commands) {
    // First pass: apply every band and bypass command to a copy, so AsReportedBack can turn the
    // sent values into their reported form; when two commands touch the same band, the later one
    // wins.
    DspState sent = before;
    for (const DspCommand& c : commands) {
        if (const auto* eq = std::get_if<EqCmd>(&c)) {
            sent.channels[eq->channel].bands[eq->band] = {eq->gain, eq->q, eq->freq, 1};
        } else if (const auto* p = std::get_if<PeqBypassCmd>(&c)) {
            sent.channels[p->channel].bypass = static_cast<std::uint8_t>(p->bypass);
        }
    }
    const DspState reported = AsReportedBack(sent);
    // Second pass starts again from `before`, so only fields a command touched take the reported
    // form, and every other field keeps exactly the value read from the amplifier.
    DspState expected = before;
    for (const DspCommand& c : commands) {
        if (const auto* eq = std::get_if<EqCmd>(&c)) {
            expected.channels[eq->channel].bands[eq->band] =
                reported.channels[eq->channel].bands[eq->band];
        } else if (const auto* p = std::get_if<PeqBypassCmd>(&c)) {
            expected.channels[p->channel].bypass = reported.channels[p->channel].bypass;
        }
    }
    return expected;
}

}  // namespace

int SendEqEdit(CliContext& ctx, CliSession& s, ModelReceiver& receiver, const DspState& before,
               const OutputEdit& edit, const std::string& what) {
    // MissedReplies counts over the whole session, so only the growth during this edit is charged
    // to it.
    const int missedBefore = s.MissedReplies();
    int unsent = 0;
    for (const DspCommand& c : edit.commands) unsent += SendDspCommand(s.Link(), c, true) ? 0 : 1;
    const int missed = s.MissedReplies() - missedBefore;
    // Any lost command stops here, before the read-back; for example, 1 unsent and 2 missed of 12
    // reports "3 of 12 commands got no reply".
    if (unsent + missed > 0) {
        return Fail(ctx.err, kExitDevice,
                    std::to_string(unsent + missed) + " of " +
                        std::to_string(edit.commands.size()) +
                        " commands got no reply; the output holds part of the filters");
    }
    // The comparison below reads receiver.Model().live, so the receiver must already be listening
    // on this session's link when this read runs.
    const int checked = ReadLive(s, "checking");
    if (checked != kExitOk) return checked;
    std::vector<std::string> differences;
    CompareStates("live", ExpectedAfter(before, edit.commands), receiver.Model().live, false,
                  differences);
    // Each differing field goes to standard output first; the failure line with their count then
    // goes to the error stream.
    for (const std::string& line : differences) ctx.out << line << '\n';
    if (!differences.empty()) {
        return Fail(ctx.err, kExitRefused,
                    std::to_string(differences.size()) + " field(s) differ after " + what);
    }
    return kExitOk;
}

namespace {

int Import(CliContext& ctx, const std::vector<std::string>& args) {
    CommandArgs a;
    std::string error;
    int channel = 0;
    // Exactly one positional, the filter file's path, with --channel as the only option that takes
    // a value and no flags.
    if (!ParseCommandArgs(args, {"--channel"}, {}, 1, 1, a, error)) return Usage(ctx, error);
    if (!ReadChannel(a, channel)) return Usage(ctx, "--channel N with an output 1 ... 8 is needed");
    const std::string& path = a.positional[0];
    std::string text;
    // The file is read before connecting, so an unreadable or oversized list never opens a
    // session.
    if (!ReadFileCapped(path, kMaxFilterFileBytes, text)) {
        return Fail(ctx.err, kExitInput, path + ": cannot be read as a filter list");
    }

    CliSession s(ctx.options, ctx.env, ctx.err);
    const int connected = s.Connect(CliSession::Need::Application);
    if (connected != kExitOk) return connected;
    ModelReceiver receiver(s.Link());
    const int read = ReadLive(s, "reading");
    if (read != kExitOk) return read;
    const DspState before = receiver.Model().live;
    DspState live = before;
    // ReplaceBands gets only the state and the bands, so the output to edit travels in
    // currChannel; `before` keeps the value as read for the comparison.
    live.currChannel = channel - 1;

    FilterLimits limits;
    // The parser may accept only as many bands as this output reports, held to 0 ... kEqBands; a
    // negative reported size, for example, allows 0 bands.
    limits.bands = std::clamp(live.channels[channel - 1].eqSize, 0, kEqBands);
    const FilterImport parsed = ParseFilterText(text, limits);
    // Parser messages are printed even when some filters were accepted, so skipped or adjusted
    // lines stay visible.
    for (const FilterMessage& m : parsed.messages)
        ctx.out << path << ": " << DescribeFilterMessage(m, limits) << '\n';
    if (parsed.filters.empty()) {
        return Fail(ctx.err, kExitInput, path + ": no filter the amplifier can take; nothing sent");
    }
    std::vector<EqBand> bands;
    // Each imported filter becomes a band whose fourth field is 1, the same value ExpectedAfter
    // writes, so the two agree on it.
    for (const ImportedFilter& f : parsed.filters) bands.push_back({f.gain, f.q, f.freq, 1});
    const OutputEdit edit = ReplaceBands(live, bands);

    // Checked against `before`, the state read back, not `live`, whose currChannel was changed
    // only locally.
    const int sent = SendEqEdit(ctx, s, receiver, before, edit, "the import");
    if (sent != kExitOk) return sent;
    ctx.out << "imported " << parsed.filters.size() << " filter(s) into output " << channel << " ("
            << edit.commands.size() << " commands)\n";
    return kExitOk;
}

int Export(CliContext& ctx, const std::vector<std::string>& args) {
    CommandArgs a;
    std::string error;
    int channel = 0;
    // No positionals; --channel, -o and --format take values, and there are no flags.
    if (!ParseCommandArgs(args, {"--channel", "-o", "--format"}, {}, 0, 0, a, error))
        return Usage(ctx, error);
    if (!ReadChannel(a, channel)) return Usage(ctx, "--channel N with an output 1 ... 8 is needed");
    // REW is the default; any --format other than "rew" or "apo" is a usage error.
    FilterTextFormat format = FilterTextFormat::Rew;
    if (const std::string* f = a.Value("--format")) {
        if (*f == "apo") {
            format = FilterTextFormat::Apo;
        } else if (*f != "rew") {
            return Usage(ctx, "--format is rew or apo");
        }
    }

    ControllerModel model;
    const int read = ReadAmplifierSettings(ctx, false, model);
    if (read != kExitOk) return read;
    const std::string text =
        WriteFilterText(model.live.channels[channel - 1], format, OutputTitle(channel));
    const std::string* path = a.Value("-o");
    // Without -o, or with "-", the list goes to standard output and no file is written.
    if (!path || *path == "-") {
        ctx.out << text;
        return kExitOk;
    }
    // The text is written whole or not at all; a failed write is reported as an input error.
    if (!WriteFileAtomically(*path, text))
        return Fail(ctx.err, kExitInput, *path + ": cannot be written");
    return kExitOk;
}

}  // namespace

int RunEq(CliContext& ctx, const std::vector<std::string>& args) {
    if (args.empty()) return Usage(ctx, "import, export or fit is needed");
    // Everything after the action word is passed on, so each action parses its own options.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "import") return Import(ctx, rest);
    if (args[0] == "export") return Export(ctx, rest);
    if (args[0] == "fit") return RunEqFit(ctx, rest);
    return Usage(ctx, "unknown action " + args[0]);
}

}  // namespace kavelo::cli
