// fw check and fw flash: upgrade files checked offline and written to the
// amplifier through the device link's upgrade engine.
#include "CliArgs.h"
#include "CliCommands.h"
#include "CliSession.h"
#include "base/BuildConstants.h"
#include "firmware/UpgradeImage.h"
#include "firmware/UpgradeTransfer.h"

namespace kavelo::cli {

namespace {

// Text for messages; Unknown, and any value outside the listed kinds, gives "unknown".
const char* KindText(UpgradeFileKind kind) {
    switch (kind) {
        case UpgradeFileKind::Bootloader:
            return "bootloader image";
        case UpgradeFileKind::DspFlash:
            return "DSP flash image";
        case UpgradeFileKind::Mcu:
            return "MCU application image";
        case UpgradeFileKind::Combined:
            return "combined MCU and DSP file";
        case UpgradeFileKind::Unknown:
            break;
    }
    return "unknown";
}

// Every check the upgrade would make before sending anything, without an
// amplifier: the parser the name selects, run as if one were connected.
int CheckFile(const std::string& path, UpgradeFileKind kind, UpgradeImages& images) {
    // The build's model id lets the parser reject files made for another model, and deviceOpen set
    // to true makes it run the checks it runs for a connected amplifier.
    UpgradeParseContext ctx;
    ctx.modelId = static_cast<std::uint8_t>(MODEL_ID);
    ctx.deviceOpen = true;
    return ParseUpgradeFile(kind, images, ctx, path);
}

std::string RefusalText(const std::string& path, UpgradeFileKind kind, int result) {
    // The kind comes from the file name alone, so an unrecognised name is refused without opening
    // the file.
    if (kind == UpgradeFileKind::Unknown) {
        return path +
               ": not an upgrade file name (one containing BL_UPG.BIN, FLASH_UPG.BIN, "
               "MCU_UPG.BIN or UPG_FW.bin)";
    }
    if (result == UPG_FILE_OPEN_FAIL) return path + ": cannot be opened";
    // Only a checksum mismatch in a file otherwise right for this model gets the "download it
    // again" advice; every other refusal gets the general text.
    if (ExplainUpgradeResult(result, path) == UpgradeRefusal::Damaged) {
        return path + ": " + KindText(kind) + " for the " + MODEL_NAME +
               ", but damaged: its checksum does not match (download it again)";
    }
    return path + ": " + KindText(kind) +
           " refused (size, kind, model or checksum does not match this amplifier)";
}

int Check(CliContext& ctx, const std::string& path) {
    const UpgradeFileKind kind = RecogniseUpgradeFile(path);
    UpgradeImages images;
    const int result = CheckFile(path, kind, images);
    // fw check returns the parser's own result code as its exit code, whether valid or not.
    if (result != UPG_FILE_VALID) {
        Fail(ctx.err, result, RefusalText(path, kind, result));
        return result;
    }
    ctx.out << path << ": valid " << KindText(kind);
    if (images.HasMcuImage()) ctx.out << ", MCU image " << images.mcuImage.size() << " bytes";
    if (images.HasDspImage()) ctx.out << ", DSP image " << images.dspImage.size() << " bytes";
    ctx.out << '\n';
    return UPG_FILE_VALID;
}

int Flash(CliContext& ctx, const std::string& path) {
    // Refuse a bad file before the amplifier is touched.
    const UpgradeFileKind kind = RecogniseUpgradeFile(path);
    UpgradeImages images;
    // The whole file is parsed before connecting; a refusal here uses the input exit code, not the
    // parser's code.
    const int checked = CheckFile(path, kind, images);
    if (checked != UPG_FILE_VALID)
        return Fail(ctx.err, kExitInput, RefusalText(path, kind, checked));

    CliSession s(ctx.options, ctx.env, ctx.err);
    // Unlike eq and apply, this does not require the amplifier to be in its application mode.
    const int connected = s.Connect(CliSession::Need::AnyMode);
    if (connected != kExitOk) return connected;
    DeviceLink& link = s.Link();
    // The engine opens the file again by its path; the images parsed above serve only the offline
    // check.
    const int started = link.UpgradeStart(path);
    switch (started) {
        case UPG_FILE_VALID:
            break;
        case UPG_FILE_OPEN_FAIL:
        case UPG_FILE_INVALID:
            return Fail(ctx.err, kExitInput, RefusalText(path, kind, started));
        case UPG_CONNECT_FAIL:
            return Fail(ctx.err, kExitDevice, "the amplifier did not come back in upgrade mode");
        default:
            return Fail(ctx.err, kExitRefused, "the amplifier refused to start the upgrade");
    }
    for (;;) {
        // Each step returns Done, Failed or a progress value out of 100; the loop ends only on
        // Done or Failed.
        const std::uint8_t step = link.UpgradeStep();
        if (step == kUpgradeStepDone) break;
        if (step == kUpgradeStepFailed) {
            // The progress line is closed first, so the error starts on its own line.
            s.ProgressDone();
            // A closed device means the link was lost; an open one means the amplifier rejected
            // the data.
            if (!link.IsDeviceOpen()) {
                return Fail(ctx.err, kExitDevice, "the amplifier went away during the upgrade");
            }
            return Fail(ctx.err, kExitRefused, "the amplifier did not accept the upgrade");
        }
        s.Progress("flashing", step, 100);
    }
    // The bar is shown full before closing, since the last step seen may have been below 100.
    s.Progress("flashing", 100, 100);
    s.ProgressDone();
    ctx.out << "firmware upgrade complete (" << KindText(kind) << "); the amplifier restarts\n";
    return kExitOk;
}

}  // namespace

int RunFirmware(CliContext& ctx, const std::vector<std::string>& args) {
    CommandArgs a;
    std::string error;
    // Exactly two positionals, the action and the file, with no options.
    if (!ParseCommandArgs(args, {}, {}, 2, 2, a, error) ||
        (a.positional[0] != "check" && a.positional[0] != "flash")) {
        // The parse itself may have succeeded; then only the action word was wrong.
        if (error.empty()) error = "the action is check or flash";
        return Fail(ctx.err, kExitUsage, "fw: " + error + " (see kavelo-cli --help)");
    }
    return a.positional[0] == "check" ? Check(ctx, a.positional[1]) : Flash(ctx, a.positional[1]);
}

}  // namespace kavelo::cli
