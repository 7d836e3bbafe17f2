// dump and apply: the live state (and the stored scenes) read back into a
// profile, and profiles written into the amplifier and checked.
#include <memory>

#include "CliArgs.h"
#include "CliCommands.h"
#include "CliProfileInput.h"
#include "CliReadBack.h"
#include "CliSession.h"
#include "CliStateDiff.h"
#include "control/ProfileTransfer.h"
#include "control/ReadBack.h"

namespace kavelo::cli {

namespace {

int Usage(CliContext& ctx, const std::string& command, const std::string& error) {
    return Fail(ctx.err, kExitUsage, command + ": " + error + " (see kavelo-cli --help)");
}

int WriteOutput(CliContext& ctx, const std::string* path, const std::string& text, bool whole,
                const ControllerModel& model) {
    if (!path || *path == "-") {
        ctx.out << text;
        return kExitOk;
    }
    const ProfileResult r =
        whole ? WriteWholeProfile(model, *path) : WriteSceneProfile(model.live, *path);
    if (r != ProfileResult::Ok) return Fail(ctx.err, kExitInput, *path + ": cannot be written");
    return kExitOk;
}

int StoredSceneCount(int validScenes) {
    int n = 0;
    for (int k = 0; k < kSceneSlots; ++k) n += (validScenes >> k) & 1;
    return n;
}

std::string SceneList(int validScenes) {
    std::string list;
    for (int k = 1; k <= kSceneSlots; ++k) {
        if (validScenes & (1 << (k - 1))) list += (list.empty() ? "" : " ") + std::to_string(k);
    }
    return list.empty() ? "none" : list;
}

// Which slots hold a scene and which one is current belong to a whole
// configuration as much as the settings do.
void CompareSceneSet(const WholeProfile& file, int deviceValid, int deviceCurrent,
                     std::vector<std::string>& differences, std::vector<std::string>& notes) {
    // Without the file's own set, its unnamed slots were left as the amplifier had them.
    const int mask = file.sceneSetKnown ? (1 << kSceneSlots) - 1 : file.validScenes;
    if ((deviceValid & mask) != (file.validScenes & mask)) {
        differences.push_back("stored scenes: file " + SceneList(file.validScenes & mask) +
                              ", amplifier " + SceneList(deviceValid & mask));
    }
    if (deviceCurrent < 0) {
        differences.push_back("current scene: the amplifier did not answer");
    } else if (file.currentScene > 0 && deviceCurrent != file.currentScene) {
        differences.push_back("current scene: file " + std::to_string(file.currentScene) +
                              ", amplifier " + std::to_string(deviceCurrent));
    } else if (file.currentScene == 0 && deviceCurrent != 0) {
        // Storing a scene always marks it current; the amplifier cannot unmark it.
        notes.push_back("current scene: the file names none; the amplifier marks scene " +
                        std::to_string(deviceCurrent) + ", the last one stored");
    }
}

}  // namespace

int RunDump(CliContext& ctx, const std::vector<std::string>& args) {
    CommandArgs a;
    std::string error;
    if (!ParseCommandArgs(args, {"-o"}, {"--whole"}, 0, 0, a, error)) {
        return Usage(ctx, "dump", error);
    }
    const bool whole = a.Has("--whole");
    // apply, response and the application tell the two kinds apart by the
    // extension, so a file is named for what it holds or not written at all.
    const std::string* out = a.Value("-o");
    if (out && *out != "-" && IsWholeProfilePath(*out) != whole) {
        return Usage(ctx, "dump",
                     whole ? "a whole configuration is written to a .wpf file, not " + *out
                           : "a .wpf file holds a whole configuration: add --whole, or write "
                             "the live settings to a .spf file");
    }
    ControllerModel model;
    const int read = ReadAmplifierSettings(ctx, whole, model);
    if (read != kExitOk) return read;
    const std::string text = whole ? WholeProfileText(model) : SceneProfileText(model.live);
    return WriteOutput(ctx, a.Value("-o"), text, whole, model);
}

int RunApply(CliContext& ctx, const std::vector<std::string>& args) {
    CommandArgs a;
    std::string error;
    if (!ParseCommandArgs(args, {}, {}, 1, 1, a, error)) return Usage(ctx, "apply", error);
    const std::string& path = a.positional[0];
    const bool whole = IsWholeProfilePath(path);
    WholeProfile file;
    const int loaded =
        whole ? LoadWholeProfile(path, file, ctx.err) : LoadSceneProfile(path, file.live, ctx.err);
    if (loaded != kExitOk) return loaded;
    // Written, and so compared, as the amplifier will hold it: link and lock too.
    SettleProfileLink(file.live);
    if (whole)
        for (DspState& scene : file.scenes) SettleProfileLink(scene);

    CliSession s(ctx.options, ctx.env, ctx.err);
    const int connected = s.Connect(CliSession::Need::Application);
    if (connected != kExitOk) return connected;
    DeviceLink& link = s.Link();
    s.Scenes().Take();
    const auto progress = [&](int done, int total) { s.Progress("writing", done, total); };
    const TransferResult written = whole ? SetReadWholeProfileToMCU(link, file, progress)
                                         : SetReadCurProfileToMCU(link, file.live, progress);
    s.ProgressDone();
    if (!written.ok()) {
        return Fail(ctx.err, kExitDevice,
                    std::to_string(written.failed) + " of " + std::to_string(written.commands) +
                        " commands got no reply; the amplifier holds part of the profile");
    }
    std::vector<std::string> differences;
    if (whole) {
        int saved = 0;
        for (const DeviceMessage& m : s.Scenes().Take()) saved += m.id == WM_READ_SCENE_VALUE;
        const int stored = StoredSceneCount(file.validScenes);
        if (saved < stored) {
            differences.push_back(std::to_string(stored - saved) +
                                  " scene(s) were not stored by the amplifier");
        }
    }

    ModelReceiver receiver(link);
    const int read = whole ? ReadWhole(s, "checking") : ReadLive(s, "checking");
    if (read != kExitOk) return read;
    const ControllerModel device = receiver.Model();
    std::vector<std::string> notes;
    CompareStates("live", AsReportedBack(file.live), device.live, true, differences);
    NoteUnwritten("live", file.live, device.live, notes);
    if (whole) {
        for (int k = 0; k < kSceneSlots; ++k) {
            // An empty slot has no settings to compare, only its absence.
            if ((file.validScenes & (1 << k)) == 0) continue;
            const std::string where = "scene " + std::to_string(k + 1);
            CompareStates(where, AsReportedBack(file.scenes[k]), device.scenes[k], false,
                          differences);
            NoteUnwritten(where, file.scenes[k], device.scenes[k], notes);
        }
        // Slots a file without its scene set left alone keep the amplifier's names.
        auto named = std::make_unique<WholeProfile>(file);
        for (int k = 0; k < kSceneSlots; ++k) {
            if (!file.sceneSetKnown && (file.validScenes & (1 << k)) == 0)
                named->names[k] = device.names[k];
        }
        CompareNames(*named, device, differences);
        CompareSceneSet(file, device.validScenes, ReadCurrentScene(link), differences, notes);
    }
    for (const std::string& line : notes) ctx.out << "note: " << line << '\n';
    for (const std::string& line : differences) ctx.out << line << '\n';
    if (!differences.empty()) {
        return Fail(ctx.err, kExitRefused,
                    std::to_string(differences.size()) +
                        " field(s) differ from the profile after writing it");
    }
    ctx.out << "applied " << path << "; every field reads back as written\n";
    return kExitOk;
}

}  // namespace kavelo::cli
