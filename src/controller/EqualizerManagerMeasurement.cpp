// EqualizerManager: the current output's EQ from and to the filter lists of REW
// and Equalizer APO, and a measurement shown under its curve.
#include <QAbstractButton>
#include <algorithm>

#include "base/BuildConstants.h"
#include "base/Log.h"
#include "control/AtomicFile.h"
#include "control/EqOperations.h"
#include "control/TextLines.h"
#include "controller/ControlAccess.h"
#include "controller/EqualizerManager.h"
#include "graph/UIEqualizer.h"
#include "ui/LanguageService.h"

namespace kavelo {

using namespace controls;

namespace {

// Filter lists are a few kilobytes, measurements a few hundred.
constexpr std::size_t kMaxFilterFileBytes = 1u << 20;
// Both caps are whole mebibytes, because ReadFailureKey shifts by 20 to show a cap in MB: 1 for a
// filter list, 16 for a measurement.
constexpr std::size_t kMaxMeasurementBytes = 16u << 20;

// Why a file was not read: too large for what it should be, or unreadable.
QString ReadFailureKey(const QString& path, std::size_t maxBytes) {
    // This is asked only after a read has failed. A file over the cap gets the size message with
    // the cap in MB (1u << 20 >> 20 gives 1, 16u << 20 >> 20 gives 16). Any other failure gets the
    // plain read error.
    return FileExceeds(path.toStdString(), maxBytes)
               ? FormatNumbers(QStringLiteral("${file_too_large}"),
                               {static_cast<long long>(maxBytes >> 20)})
               : QStringLiteral("${file_read_error}");
}

// A report names this many lines (it scrolls); a real filter list has a few dozen,
// and a file of junk is not listed line by line.
constexpr int kReportedLines = 1000;
// Beyond this an offset is a typing mistake, not a level.
constexpr double kMaxOffsetDb = 200.0;

// Builds a Qt file-dialog filter with two entries separated by ";;": the translated type with its
// patterns first, then all files. For example, "*.txt" gives "<type> (*.txt);;<all files> (*)".
QString FileFilter(const char* typeKey, const char* patterns) {
    return GetText(QString::fromLatin1(typeKey)) + QStringLiteral(" (%1);;").arg(patterns) +
           GetText(QStringLiteral("${all_files}")) + QStringLiteral(" (*)");
}

// Each issue becomes its translated message carrying the file's line number. GainLimited also
// carries the gain bounds rounded to whole dB, and TooMany carries the output's band count, so the
// user sees the limit the filter ran into.
QString IssueText(const FilterMessage& m, const FilterLimits& limits) {
    switch (m.issue) {
        case FilterIssue::Off:
            return FormatNumbers(QStringLiteral("${filter_issue_off}"), {m.line});
        case FilterIssue::NotPeaking:
            return FormatNumbers(QStringLiteral("${filter_issue_not_peaking}"), {m.line});
        case FilterIssue::UnknownType:
            return FormatNumbers(QStringLiteral("${filter_issue_unknown}"), {m.line});
        case FilterIssue::MissingValue:
            return FormatNumbers(QStringLiteral("${filter_issue_missing}"), {m.line});
        case FilterIssue::FrequencyRange:
            return FormatNumbers(QStringLiteral("${filter_issue_frequency}"), {m.line});
        case FilterIssue::QLimitedWider:
            return FormatNumbers(QStringLiteral("${filter_issue_q_wider}"), {m.line});
        case FilterIssue::QLimitedNarrower:
            return FormatNumbers(QStringLiteral("${filter_issue_q_narrower}"), {m.line});
        case FilterIssue::GainLimited:
            return FormatNumbers(
                QStringLiteral("${filter_issue_gain}"),
                {m.line, std::lround(limits.minGain), std::lround(limits.maxGain)});
        case FilterIssue::TooMany:
            return FormatNumbers(QStringLiteral("${filter_issue_too_many}"),
                                 {m.line, limits.bands});
        case FilterIssue::PreampNotApplied:
            return FormatNumbers(QStringLiteral("${filter_issue_preamp}"), {m.line});
        case FilterIssue::CommandIgnored:
            return FormatNumbers(QStringLiteral("${filter_issue_command}"), {m.line});
    }
    // Reached only for a value outside the listed issues. The report line then holds just ": " and
    // the filter's text.
    return {};
}

// The summary followed by one line per refused or limited filter.
QString ImportReport(const QString& summary, const FilterImport& parsed,
                     const FilterLimits& limits) {
    QString text = summary;
    const int count = static_cast<int>(parsed.messages.size());
    // Messages are listed in the parser's order, at most kReportedLines of them. Each line is the
    // issue text, a colon and the filter's own text.
    for (int i = 0; i < count && i < kReportedLines; ++i) {
        const FilterMessage& m = parsed.messages[static_cast<std::size_t>(i)];
        text += QLatin1Char('\n') + IssueText(m, limits) + QStringLiteral(": ") +
                QString::fromStdString(m.text);
    }
    // For example, 1250 messages give 1000 listed lines and one closing line that counts the other
    // 250.
    if (count > kReportedLines)
        text += QLatin1Char('\n') +
                FormatNumbers(QStringLiteral("${filter_issue_more}"), {count - kReportedLines});
    return text;
}

}  // namespace

// ---------------------------------------------------------------- filter lists

void EqualizerManager::ImportFilterFile() {
    LogPrintA("%s\n", "EqualizerManager::ImportFilterFile");
    const QString path =
        ShowOpenFileDialog(mWindow.data(), FileFilter("${filter_file_type}", "*.txt"));
    // An empty path means the dialog was cancelled, and nothing is read or changed.
    if (path.isEmpty()) return;
    LogPrintA("GetOpenFileName %s ok\n", path.toUtf8().constData());
    std::string text;
    // Fails both for an unreadable file and for one above 1 MiB. The model is still untouched at
    // this point.
    if (!ReadFileCapped(path.toStdString(), kMaxFilterFileBytes, text)) {
        LogPrintA("filter import: %s cannot be read\n", path.toUtf8().constData());
        ConfirmBox(mWindow.data(), ReadFailureKey(path, kMaxFilterFileBytes));
        return;
    }
    // The import only ever targets the output being edited.
    const int current = mModel.live.currChannel;
    FilterLimits limits;
    // The gain bounds of band 0 are given to the parser as the bounds for every imported filter.
    limits.minGain = BandGainLimit(0, false);
    limits.maxGain = BandGainLimit(0, true);
    // The band count comes from the output's eqSize clamped to 0..kEqBands, so a size outside that
    // range never reaches the parser.
    limits.bands = std::clamp(mModel.live.channels[current].eqSize, 0, kEqBands);
    // Every message is logged, whether or not any filter survives.
    const FilterImport parsed = ParseFilterText(text, limits);
    for (const FilterMessage& m : parsed.messages)
        LogPrintA("filter import: %s\n", DescribeFilterMessage(m, limits).c_str());
    // When no filter survived, the output keeps its bands and the report goes out under the "none"
    // summary.
    if (parsed.filters.empty()) {
        ConfirmBox(mWindow.data(),
                   ImportReport(GetText(QStringLiteral("${filters_none}")), parsed, limits));
        return;
    }
    std::vector<EqBand> bands;
    // Bands are built in the order the file lists its filters.
    for (const ImportedFilter& f : parsed.filters) bands.push_back({f.gain, f.q, f.freq, 1});
    // ReplaceBands changes mModel.live and returns the commands that SendAndRedraw then sends.
    const OutputEdit edit = ReplaceBands(mModel.live, bands);
    LogPrintA("filter import: %d filters into output %d, %d commands\n",
              static_cast<int>(bands.size()), current + 1, static_cast<int>(edit.commands.size()));
    // Imported bands sit at any frequency: they are edited in PEQ mode.
    ShowEqMode(true);
    ShowBypassButton();
    SendAndRedraw(edit, -1);
    // The summary counts the imported bands and names the output 1-based, as the log does.
    const QString summary = FormatNumbers(QStringLiteral("${filters_imported}"),
                                          {static_cast<long long>(bands.size()), current + 1});
    ConfirmBox(mWindow.data(), ImportReport(summary, parsed, limits));
}

// Writes the current output's bands in the requested text format, titled with the model name and
// the 1-based output. For example, output index 2 is written as "output 3".
void EqualizerManager::ExportFilterFile(FilterTextFormat format) {
    LogPrintA("%s\n", "EqualizerManager::ExportFilterFile");
    const QString path =
        ShowSaveFileDialog(mWindow.data(), FileFilter("${filter_file_type}", "*.txt"), "txt");
    if (path.isEmpty()) return;
    LogPrintA("GetSaveFileName %s ok\n", path.toUtf8().constData());
    const int current = mModel.live.currChannel;
    const ChannelState& ch = mModel.live.channels[current];
    const std::string title = std::string(MODEL_NAME) + " output " + std::to_string(current + 1);
    // WriteFileAtomically is given the whole text. On failure only a box is shown and nothing is
    // counted.
    if (!WriteFileAtomically(path.toStdString(), WriteFilterText(ch, format, title))) {
        LogPrintA("filter export: %s cannot be written\n", path.toUtf8().constData());
        ConfirmBox(mWindow.data(), QStringLiteral("${filter_export_error}"));
        return;
    }
    // The count in the box is taken from ActiveBands, separately from the text that was written.
    const int count = static_cast<int>(ActiveBands(ch).size());
    LogPrintA("filter export: %d filters of output %d\n", count, current + 1);
    ConfirmBox(mWindow.data(), FormatNumbers(QStringLiteral("${filters_exported}"), {count}));
}

// ---------------------------------------------------------------- measurement

void EqualizerManager::LoadMeasurementFile() {
    LogPrintA("%s\n", "EqualizerManager::LoadMeasurementFile");
    const QString path = ShowOpenFileDialog(
        mWindow.data(), FileFilter("${measurement_file_type}", "*.txt *.frd *.csv"));
    if (path.isEmpty()) return;
    LogPrintA("GetOpenFileName %s ok\n", path.toUtf8().constData());
    std::string text;
    // The measurement cap is 16 MiB, sixteen times the filter-list cap.
    if (!ReadFileCapped(path.toStdString(), kMaxMeasurementBytes, text)) {
        LogPrintA("measurement: %s cannot be read\n", path.toUtf8().constData());
        ConfirmBox(mWindow.data(), ReadFailureKey(path, kMaxMeasurementBytes));
        return;
    }
    MeasurementText parsed;
    // A failed parse still fills dataLines, so the log can say how many data lines were seen.
    if (!ParseMeasurementText(text, parsed)) {
        LogPrintA("measurement: no response in %s (%d data lines)\n", path.toUtf8().constData(),
                  parsed.dataLines);
        ConfirmBox(mWindow.data(), QStringLiteral("${measurement_error}"));
        return;
    }
    Measurement m;
    // Order matters here: levels and the automatic offset are derived from parsed.points before
    // those points are moved into m.
    m.levels = ResampleMeasurement(parsed.points);
    m.autoOffset = AutoMeasurementOffset(m.levels);
    m.points = std::move(parsed.points);
    m.nonFiniteLine = parsed.nonFiniteLine;
    const int current = mModel.live.currChannel;
    // Keeps a copy of the output's settings at load time, together with the response they gave.
    // ShownMeasurementChain later draws that chain, and CurrentFitSource fits through it, unless
    // the measurement is marked as the raw driver.
    m.measuredWith = mModel.live.channels[current];
    m.chainDb = ChainResponse(m.measuredWith);
    LogPrintA("measurement: %d points for output %d, %d other lines, offset %.1f dB\n",
              static_cast<int>(m.points.size()), current + 1, parsed.otherLines, m.autoOffset);
    const auto pointCount = static_cast<long long>(m.points.size());
    // Each output holds at most one measurement, indexed by output. Loading replaces the previous
    // one with the object built here.
    mMeasurements[static_cast<std::size_t>(current)] = m;
    UpdateEqualizer(-1);
    // The curve alone is easy to miss on a busy graph: say what was taken.
    ConfirmBox(mWindow.data(),
               FormatNumbers(QStringLiteral("${measurement_shown}"), {current + 1, pointCount}));
}

// The prompt starts from the offset in use, the user's or the automatic one, with one decimal.
void EqualizerManager::SetMeasurementOffset() {
    LogPrintA("%s\n", "EqualizerManager::SetMeasurementOffset");
    auto& m = mMeasurements[static_cast<std::size_t>(mModel.live.currChannel)];
    if (!m) {
        ConfirmBox(mWindow.data(), QStringLiteral("${measurement_none}"));
        return;
    }
    QString buffer = QString::number(m->Offset(), 'f', 1);
    // Any answer other than 1 leaves the offset as it was.
    if (ShowNameEntry(mWindow.data(), QStringLiteral("${tips}"),
                      QStringLiteral("${measurement_offset_tips}"), buffer) != 1)
        return;
    const std::string typed = buffer.trimmed().toStdString();
    // Emptying the field drops the user's offset, so Offset() goes back to the automatic value.
    if (typed.empty()) {
        m->userOffset.reset();
    } else {
        std::string_view rest;
        const std::optional<double> v = ReadDecimal(typed, &rest);
        // The whole trimmed text must be a decimal with magnitude at most 200. "-12.5" is taken,
        // "12.5 dB" is refused because " dB" is left over, and "-250" is refused. A refusal keeps
        // the old offset.
        if (!v || !rest.empty() || std::fabs(*v) > kMaxOffsetDb) {
            ConfirmBox(mWindow.data(), QStringLiteral("${measurement_offset_error}"));
            return;
        }
        m->userOffset = *v;
    }
    LogPrintA("measurement offset %.1f dB (%s)\n", m->Offset(), m->userOffset ? "user" : "auto");
    UpdateEqualizer(-1);
}

// Does nothing without a measurement or when the flag is unchanged, which saves a log line and a
// redraw. With raw set, no chain is drawn and the fit gets no measuredThrough.
void EqualizerManager::SetMeasurementRawDriver(bool raw) {
    auto& m = mMeasurements[static_cast<std::size_t>(mModel.live.currChannel)];
    if (!m || m->rawDriver == raw) return;
    m->rawDriver = raw;
    LogPrintA("measurement of output %d: %s\n", mModel.live.currChannel + 1,
              raw ? "the raw driver" : "through the output's settings when it was loaded");
    UpdateEqualizer(-1);
}

void EqualizerManager::ClearMeasurement() {
    LogPrintA("%s\n", "EqualizerManager::ClearMeasurement");
    // Resetting an output that has no measurement is harmless; the graph is redrawn either way.
    mMeasurements[static_cast<std::size_t>(mModel.live.currChannel)].reset();
    UpdateEqualizer(-1);
}

// ---------------------------------------------------------------- Auto EQ

std::optional<EqFitSource> EqualizerManager::CurrentFitSource() const {
    const int current = mModel.live.currChannel;
    // Gives no source for an out-of-range current output or an output without a measurement.
    if (current < 0 || current >= kOutputChannels) return std::nullopt;
    const auto& m = mMeasurements[static_cast<std::size_t>(current)];
    if (!m) return std::nullopt;
    EqFitSource source;
    source.points = m->points;
    source.nonFiniteLine = m->nonFiniteLine;
    source.channel = mModel.live.channels[current];
    // Left unset for a raw-driver measurement, so the fit treats the points as the bare driver.
    if (!m->rawDriver) source.measuredThrough = m->measuredWith;
    source.mode = PeqMode() ? EqFitMode::Peq : EqFitMode::Geq;
    // Same band-0 gain bounds as the filter import.
    source.minGain = BandGainLimit(0, false);
    source.maxGain = BandGainLimit(0, true);
    return source;
}

// Only draws a preview; nothing is sent and the model is untouched. The fitted bands overwrite the
// first min(fitted, held) bands of a copy of the output, and the rest keep their values. For
// example, 5 fitted bands over 10 held bands leave bands 5..9 as they are.
void EqualizerManager::PreviewFittedBands(const std::vector<EqBand>& bands) {
    UIEqualizer* curve = Curve();
    if (!curve) return;
    ChannelState fitted = mModel.live.channels[mModel.live.currChannel];
    const std::size_t count = std::min(bands.size(), fitted.bands.size());
    std::copy(bands.begin(), bands.begin() + static_cast<std::ptrdiff_t>(count),
              fitted.bands.begin());
    // As the band update would leave it: the EQ is heard when a band has a gain.
    fitted.bypass = HasBandGain(fitted) ? 0 : 1;
    ResponseCurve response;
    ComputeChannelResponse(fitted, response);
    curve->SetPreviewResponse(&response.db);
}

void EqualizerManager::EndFitPreview() {
    // Passing null removes the preview curve.
    if (UIEqualizer* curve = Curve()) curve->SetPreviewResponse(nullptr);
}

bool EqualizerManager::ApplyFittedBands(int channel, const std::vector<EqBand>& bands) {
    // Refused when disconnected, or when the fit was made for an output that is no longer current.
    if (!IsConnected() || channel != mModel.live.currChannel) return false;
    EndFitPreview();
    // What was changed before is a step of its own, the fit another one.
    RecordUserEdit(true);
    const OutputEdit edit = ReplaceBands(mModel.live, bands);
    LogPrintA("auto eq: %d bands into output %d, %d commands\n", static_cast<int>(bands.size()),
              channel + 1, static_cast<int>(edit.commands.size()));
    ShowBypassButton();
    SendAndRedraw(edit, -1);
    // The editors show the fit, so that typing into one edits the fit, not
    // the bands it replaced.
    RefreshBandEditors(channel);
    // Closes the fit as its own undo step. The true argument records it even while a mouse button
    // is held.
    RecordUserEdit(true);
    return true;
}

// Shifts the stored levels by the offset in use into the mShownMeasurement member and returns its
// address. The pointer shows the last output asked for and stays valid until the next call. The
// channel is not range-checked here.
const ResponseArray* EqualizerManager::ShownMeasurement(int channel) {
    const auto& m = mMeasurements[static_cast<std::size_t>(channel)];
    if (!m) return nullptr;
    mShownMeasurement = OffsetLevels(m->levels, m->Offset());
    return &mShownMeasurement;
}

const ResponseArray* EqualizerManager::ShownMeasurementChain(int channel) const {
    const auto& m = mMeasurements[static_cast<std::size_t>(channel)];
    // Null without a measurement or for a raw-driver one. Otherwise this is the chain response
    // saved at load.
    if (!m || m->rawDriver) return nullptr;
    return &m->chainDb;
}

}  // namespace kavelo
