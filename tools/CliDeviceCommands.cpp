// info, scene, source, volume and mem: short exchanges with the amplifier.
#include <cstdio>
#include <optional>
#include <variant>

#include "CliArgs.h"
#include "CliCommands.h"
#include "CliOutput.h"
#include "CliSession.h"
#include "base/BuildConstants.h"
#include "control/Conversions.h"
#include "control/MemoryEntry.h"
#include "control/ParseNumber.h"
#include "control/ReadBack.h"
#include "control/SceneNames.h"
#include "control/SpeakerRoles.h"

namespace kavelo::cli {

namespace {

// Scenes are numbered 1 to 10. Scene k is bit k - 1 of the valid-scene mask, so scene 10 is bit 9,
// value 512.
constexpr int kStoredScenes = 10;

// The first message with this id (and, when given, wParam) among `messages`.
const DeviceMessage* FindMessage(const std::vector<DeviceMessage>& messages, int id,
                                 std::optional<std::uintptr_t> wParam = std::nullopt) {
    // With no wParam given, any wParam matches. The returned pointer points into `messages`, so it
    // is only usable while that vector lives, for instance within the full expression that holds a
    // temporary from Take().
    for (const DeviceMessage& m : messages) {
        if (m.id == id && (!wParam || m.wParam == *wParam)) return &m;
    }
    return nullptr;
}

// A copy of the first such message's record: the messages are usually a
// temporary taken from a sink.
template <typename T>
std::optional<T> FindRecord(const std::vector<DeviceMessage>& messages, int id,
                            std::optional<std::uintptr_t> wParam = std::nullopt) {
    // std::get_if yields null when lParam holds another alternative. A message with the right id
    // but the wrong record type therefore gives nullopt rather than throwing.
    if (const DeviceMessage* m = FindMessage(messages, id, wParam)) {
        if (const T* record = std::get_if<T>(&m->lParam)) return *record;
    }
    return std::nullopt;
}

// Why a name given to "scene save" is refused, in the application's terms.
std::string SceneNameRefusal(const std::string& name, SceneNameVerdict verdict) {
    // Duplicate and Ok fall through to the generic text. RunScene reports a duplicate itself,
    // naming the scene that already has the name.
    switch (verdict) {
        case SceneNameVerdict::Empty:
            return "scene: a preset name cannot be empty or spaces only";
        case SceneNameVerdict::Control:
            return "scene: a preset name is one line: no tabs, line breaks or other control "
                   "characters";
        case SceneNameVerdict::InvalidText:
            return "scene: the name is not UTF-8 text";
        case SceneNameVerdict::TooManyBytes:
        case SceneNameVerdict::TooManyUnits:
            // name.size() counts UTF-8 bytes, not characters. A name of five two-byte letters is
            // reported as taking 10 bytes.
            return "scene: a name has 1 to " + std::to_string(kSceneNameLength) +
                   " characters in at most " + std::to_string(kSceneNameDeviceBytes) +
                   " bytes of UTF-8; \"" + name + "\" takes " + std::to_string(name.size()) +
                   " bytes";
        case SceneNameVerdict::Duplicate:
        case SceneNameVerdict::Ok:
            break;
    }
    return "scene: the name cannot be used";
}

int UsageError(CliContext& ctx, const std::string& message) {
    // The --help hint is appended to every usage failure, and the exit code is always kExitUsage.
    return Fail(ctx.err, kExitUsage, message + " (see kavelo-cli --help)");
}

int NoAnswer(CliContext& ctx, const std::string& what) {
    return Fail(ctx.err, kExitDevice, "the amplifier did not answer " + what);
}

// The valid-scene set, or nothing when the amplifier does not answer. Bit
// k - 1 stands for stored scene k.
std::optional<int> ReadValidScenes(CliSession& s) {
    // Draining the sink first means the record found after the request answers this request, not
    // one queued earlier.
    s.Main().Take();
    if (!s.Link().Get_Scene_Valid()) return std::nullopt;
    // Among WM_READ_SCENE_VALUE messages, wParam 15 picks the valid-scene record; wParam 11
    // carries the scene names further down.
    const auto valid = FindRecord<SceneValidRecord>(s.Main().Take(), WM_READ_SCENE_VALUE, 15);
    if (!valid) return std::nullopt;
    // For example, a mask of 5 (binary 101) means scenes 1 and 3 are stored.
    return valid->valid;
}

}  // namespace

int RunInfo(CliContext& ctx, const std::vector<std::string>& args) {
    CommandArgs a;
    std::string error;
    // No options are accepted and exactly zero positional arguments are allowed.
    if (!ParseCommandArgs(args, {}, {}, 0, 0, a, error)) return UsageError(ctx, "info: " + error);
    CliSession s(ctx.options, ctx.env, ctx.err);
    // AnyMode lets info connect to an amplifier in loader mode as well, unlike the other commands
    // here.
    const int connected = s.Connect(CliSession::Need::AnyMode);
    if (connected != kExitOk) return connected;

    DeviceLink& link = s.Link();
    // The handshake and the flash version both arrive during the connection. The sink is taken
    // once and both records are searched in that same vector.
    const auto connectMessages = s.Main().Take();
    const auto hand = FindRecord<McuHandshakeRecord>(connectMessages, WM_READ_MCU_VALUE, 8);
    const bool loader = !link.McuNormalMode;
    ctx.out << "model: " << (loader ? std::string("unknown") : std::to_string(link.DeviceModel))
            << " (" << MODEL_NAME << " is " << MODEL_ID << ")\n";
    if (hand) {
        ctx.out << "firmware: " << hand->masterVersion << '.' << hand->slaveVersion
                << " (this tool expects " << INNER_FW.major << '.' << INNER_FW.minor << ")\n";
    } else {
        ctx.out << "firmware: not reported\n";
    }
    if (const auto flash =
            FindRecord<McuFlashVersionRecord>(connectMessages, WM_READ_MCU_VALUE, 11)) {
        char text[32];
        // Each byte is printed as two digits, so a version of {1, 2, 3, 4} prints as "01020304".
        std::snprintf(text, sizeof text, "%02d%02d%02d%02d", flash->version[0], flash->version[1],
                      flash->version[2], flash->version[3]);
        ctx.out << "dsp flash version: " << text << '\n';
    }
    ctx.out << "loader mode: " << (loader ? "yes" : "no") << '\n';
    // Scene requests are never sent in loader mode.
    if (loader) return kExitOk;  // the loader answers nothing else

    const std::optional<int> valid = ReadValidScenes(s);
    if (!valid) return NoAnswer(ctx, "the valid-scene request");
    s.Scenes().Take();
    // A missing scene id answer does not fail the command; the "current scene" line is simply left
    // out.
    if (link.Get_Scene_ID()) {
        if (const auto id = FindRecord<std::int64_t>(s.Scenes().Take(), WM_SCENE_ID)) {
            ctx.out << "current scene: " << *id << '\n';
        }
    }
    std::string list;
    for (int k = 1; k <= kStoredScenes; ++k) {
        // The list is space-separated. A mask of 5 gives "1 3", and a mask of 0 prints "none".
        if (*valid & (1 << (k - 1))) list += (list.empty() ? "" : " ") + std::to_string(k);
    }
    ctx.out << "valid scenes: " << (list.empty() ? "none" : list) << '\n';
    for (int k = 1; k <= kStoredScenes; ++k) {
        // A failed name request aborts the command after the earlier lines have already been
        // printed, and exits with kExitDevice.
        if (!link.Get_Scene_Name(static_cast<std::uint8_t>(k))) {
            return NoAnswer(ctx, "the name request of scene " + std::to_string(k));
        }
        const auto name = FindRecord<SceneNameRecord>(s.Main().Take(), WM_READ_SCENE_VALUE, 11);
        // An empty or missing name drops the quoted part of the line; the slot is still shown as
        // stored or empty.
        const std::string text = name ? DeviceNameText(name->name, sizeof name->name) : "";
        ctx.out << "scene " << k << ": " << ((*valid & (1 << (k - 1))) ? "stored" : "empty")
                << (text.empty() ? "" : ", \"" + text + "\"") << '\n';
    }
    return kExitOk;
}

int RunScene(CliContext& ctx, const std::vector<std::string>& args) {
    CommandArgs a;
    std::string error;
    // --name takes a value, and exactly two positionals, the action and the scene number, are
    // required.
    if (!ParseCommandArgs(args, {"--name"}, {}, 2, 2, a, error)) {
        return UsageError(ctx, "scene: " + error);
    }
    const std::string& action = a.positional[0];
    int scene = 0;
    if (action != "load" && action != "save" && action != "delete") {
        return UsageError(ctx, "scene: the action is load, save or delete, not " + action);
    }
    if (!ParseIntInRange(a.positional[1], 1, kStoredScenes, scene)) {
        return UsageError(ctx, "scene: the scene number is 1 ... 10");
    }
    const std::string* name = a.Value("--name");
    // --name is refused for load and delete, even though it was parsed.
    if (name && action != "save") return UsageError(ctx, "scene: --name belongs to save");
    // The application's rule, checked here before anything is sent; whether
    // another preset has the name is asked of the amplifier below.
    const SceneNameVerdict verdict = name ? CheckSceneNameUtf8(*name) : SceneNameVerdict::Ok;
    if (verdict != SceneNameVerdict::Ok) return UsageError(ctx, SceneNameRefusal(*name, verdict));

    CliSession s(ctx.options, ctx.env, ctx.err);
    const int connected = s.Connect(CliSession::Need::Application);
    if (connected != kExitOk) return connected;
    DeviceLink& link = s.Link();
    const auto k = static_cast<std::uint8_t>(scene);
    const std::string label = "scene " + std::to_string(scene);

    if (action == "load") {
        const std::optional<int> valid = ReadValidScenes(s);
        if (!valid) return NoAnswer(ctx, "the valid-scene request");
        // Loading an empty slot is refused before any load is sent.
        if (!(*valid & (1 << (scene - 1)))) {
            return Fail(ctx.err, kExitRefused, label + " holds no stored settings");
        }
        if (!link.ReadScene(k, 0)) return NoAnswer(ctx, "the load of " + label);
        ctx.out << "loaded " << label << " into the live settings\n";
        return kExitOk;
    }
    if (action == "save") {
        if (name) {
            // A slot whose name record is missing keeps its value-initialized, empty entry.
            SceneNameTable names{};
            for (int n = 1; n <= kStoredScenes; ++n) {
                if (!link.Get_Scene_Name(static_cast<std::uint8_t>(n))) {
                    return NoAnswer(ctx, "the name request of scene " + std::to_string(n));
                }
                const auto reported =
                    FindRecord<SceneNameRecord>(s.Main().Take(), WM_READ_SCENE_VALUE, 11);
                if (reported) {
                    // Names stored on the amplifier are decoded as Windows-1252, so they can be
                    // compared with the new name in the same units.
                    names[n - 1] = SceneNameFromDeviceBytes(reported->name, kSceneNameBytes,
                                                            LegacyCodePage::Windows1252);
                }
            }
            int same = -1;
            // Scene index scene - 1 is passed as the slot being saved, so that slot's own current
            // name is not counted as a clash. On a duplicate, `same` is the 0-based index of the
            // clashing slot, printed as same + 1.
            if (CheckNewSceneName(*SceneNameUtf8ToUnits(*name), names, scene - 1, &same) ==
                SceneNameVerdict::Duplicate) {
                return Fail(ctx.err, kExitUsage,
                            "scene: scene " + std::to_string(same + 1) + " is already named \"" +
                                SceneNameToUtf8(names[same]) + "\"; a preset name is used once");
            }
            // The name is written before the settings are saved, as a separate exchange.
            const auto bytes = DeviceNameBytes(*name);
            if (!link.SetSceneName(k, std::vector<std::uint8_t>(bytes.begin(), bytes.end()))) {
                return NoAnswer(ctx, "the name of " + label);
            }
        }
        // Draining the Scenes sink makes any WM_READ_SCENE_VALUE found afterwards an answer to
        // this save.
        s.Scenes().Take();
        if (!link.SaveScene(k, 0)) return NoAnswer(ctx, "the save of " + label);
        // A save the link accepted but the amplifier never confirmed is reported as refused
        // (kExitRefused), not as no answer.
        if (!FindMessage(s.Scenes().Take(), WM_READ_SCENE_VALUE)) {
            return Fail(ctx.err, kExitRefused, "the amplifier refused to save " + label);
        }
        ctx.out << "saved the live settings as " << label << '\n';
        return kExitOk;
    }
    // Deleting an empty slot deletes nothing; saying "deleted" would be untrue.
    const std::optional<int> valid = ReadValidScenes(s);
    if (!valid) return NoAnswer(ctx, "the valid-scene request");
    // Uses the same mask test as load: scene 3 is stored when bit 2 is set.
    if (!(*valid & (1 << (scene - 1)))) {
        return Fail(ctx.err, kExitRefused, label + " is empty; there is nothing to delete");
    }
    s.Scenes().Take();
    if (!link.DeleteScene(k)) return NoAnswer(ctx, "the delete of " + label);
    // Only a WM_SCENE_DELETED message on the Scenes sink counts as a completed delete.
    if (!FindMessage(s.Scenes().Take(), WM_SCENE_DELETED)) {
        return Fail(ctx.err, kExitRefused, "the amplifier refused to delete " + label);
    }
    ctx.out << "deleted " << label << '\n';
    return kExitOk;
}

int RunSource(CliContext& ctx, const std::vector<std::string>& args) {
    CommandArgs a;
    std::string error;
    if (!ParseCommandArgs(args, {}, {}, 1, 1, a, error)) return UsageError(ctx, "source: " + error);
    int index = 0;
    if (!ParseIntInRange(a.positional[0], 0, 8, index)) {
        return UsageError(ctx, "source: the source number is 0 ... 8");
    }
    // The index is already limited to 0 to 8 here; the device code sent is looked up from it.
    const InputSourceInfo* source = InputSource(index);
    CliSession s(ctx.options, ctx.env, ctx.err);
    const int connected = s.Connect(CliSession::Need::Application);
    if (connected != kExitOk) return connected;
    DeviceLink& link = s.Link();
    if (!link.Source_Switch_Ctrl(static_cast<std::uint8_t>(source->deviceCode), true)) {
        return NoAnswer(ctx, "the source switch");
    }
    // The amplifier's own report tells whether it switched.
    s.Main().Take();
    if (!link.Get_Source()) return NoAnswer(ctx, "the source request");
    // The current source comes back as an int64 in the WM_READ_DSP_VALUE record with wParam 1.
    const auto code = FindRecord<std::int64_t>(s.Main().Take(), WM_READ_DSP_VALUE, 1);
    if (!code) return NoAnswer(ctx, "the source request");
    if (*code != source->deviceCode) {
        // The device code is mapped back to a source index, so the refusal names the source in the
        // same numbering the user typed.
        const int now = InputSourceFromDeviceCode(static_cast<int>(*code));
        return Fail(
            ctx.err, kExitRefused,
            "the amplifier stayed on source " + std::to_string(now) + " (" + SourceName(now) + ")");
    }
    ctx.out << "source " << index << " (" << SourceName(index) << ")\n";
    return kExitOk;
}

int RunVolume(CliContext& ctx, const std::vector<std::string>& args) {
    CommandArgs a;
    std::string error;
    if (!ParseCommandArgs(args, {}, {}, 1, 1, a, error)) return UsageError(ctx, "volume: " + error);
    int position = 0;
    if (!ParseIntInRange(a.positional[0], 0, kMaxMainVolume, position)) {
        return UsageError(ctx, "volume: the position is 0 ... 40");
    }
    CliSession s(ctx.options, ctx.env, ctx.err);
    const int connected = s.Connect(CliSession::Need::Application);
    if (connected != kExitOk) return connected;
    // MainVolumeSent turns the 0 to kMaxMainVolume position into the value the amplifier takes.
    // Nothing is read back afterwards; success means only that the link accepted the change.
    if (!s.Link().Main_Volume_Ctrl(static_cast<float>(MainVolumeSent(position)), true)) {
        return NoAnswer(ctx, "the volume change");
    }
    char text[64];
    // Position 0 is printed as off rather than as a dB figure.
    if (position == 0) {
        std::snprintf(text, sizeof text, "main volume 0 (off)\n");
    } else {
        std::snprintf(text, sizeof text, "main volume %d (%.1f dB)\n", position,
                      MainVolumeDb(position));
    }
    ctx.out << text;
    return kExitOk;
}

int RunMem(CliContext& ctx, const std::vector<std::string>& args) {
    CommandArgs a;
    std::string error;
    // Two or three positionals pass here; the next check then requires exactly two for read and
    // three for write, so "mem read 0x10 5" is refused.
    if (!ParseCommandArgs(args, {}, {}, 2, 3, a, error)) return UsageError(ctx, "mem: " + error);
    const std::string& action = a.positional[0];
    const bool write = action == "write";
    if ((action != "read" && !write) || a.positional.size() != (write ? 3u : 2u)) {
        return UsageError(ctx, "mem: use 'mem read ADDR' or 'mem write ADDR VALUE'");
    }
    // A typo must not read or write another word than the one meant.
    const auto number = [&](const std::string& text, const char* what, std::uint32_t& out) -> int {
        const MemoryEntry entry = ReadMemoryEntry(text);
        if (entry.verdict == MemoryEntryVerdict::Number) {
            out = entry.value;
            return kExitOk;
        }
        const std::string why = entry.verdict == MemoryEntryVerdict::TooLarge
                                    ? " does not fit 32 bits"
                                    : " is not a number";
        return Fail(ctx.err, kExitInput,
                    std::string("mem: the ") + what + " \"" + text + "\"" + why + "; " +
                        kMemoryEntryRule + "; nothing was sent");
    };
    std::uint32_t address = 0;
    // The address is parsed before the value, so a bad address is reported even when the value is
    // also bad.
    if (const int bad = number(a.positional[1], "address", address); bad != kExitOk) return bad;
    std::uint32_t value = 0;
    if (write) {
        if (const int bad = number(a.positional[2], "value", value); bad != kExitOk) return bad;
    }

    CliSession s(ctx.options, ctx.env, ctx.err);
    const int connected = s.Connect(CliSession::Need::Application);
    if (connected != kExitOk) return connected;
    DeviceLink& link = s.Link();
    // A write is always followed by a read-back of the same address, which confirms it.
    if (write && !link.Set_MemData(address, value, true)) return NoAnswer(ctx, "the memory write");
    s.Memory().Take();
    if (!link.Get_MemData(address)) return NoAnswer(ctx, "the memory read");
    const auto word = FindRecord<DspMemRecord>(s.Memory().Take(), WM_READ_MEM_VALUE);
    // A record for another address is treated as no answer, so a stale word is never printed as
    // this address's value.
    if (!word || word->address != address) return NoAnswer(ctx, "the memory read");
    char text[64];
    std::snprintf(text, sizeof text, "0x%08x: 0x%08x\n", word->address, word->data);
    // On a mismatch the word actually read is still printed to the output before the refusal goes
    // to the error stream.
    if (write && word->data != value) {
        ctx.out << text;
        char why[96];
        std::snprintf(why, sizeof why, "the amplifier kept 0x%08x at 0x%08x instead of 0x%08x",
                      word->data, address, value);
        return Fail(ctx.err, kExitRefused, why);
    }
    ctx.out << text;
    return kExitOk;
}

}  // namespace kavelo::cli
