// The amplifier's flash: ten stored scenes with their names and the valid set,
// and the DSP flash upgrade. Scene numbers run 1..10; 0 is the live state.
#include "sim/VirtualAmplifier.h"

namespace kavelo {

namespace {
// Subcommands of the FLASH class handled here, besides the upgrade ones. kId answers the current
// scene number, and kValid answers the set of stored scenes as a bit mask.
constexpr std::uint8_t kSave = 0x08, kRead = 0x09, kDelete = 0x0A, kName = 0x0B, kId = 0x0E,
                       kValid = 0x0F;
// ReadScene's destinations: the live settings, or the edit copy that the
// queries of that scene answer from.
constexpr std::uint8_t kToLive = 0, kToQueries = 255;

// True only for 1..kAmpScenes. The live state (0) and any larger number are not stored scenes.
bool IsStoredScene(std::uint8_t scene) { return scene >= 1 && scene <= kAmpScenes; }
}  // namespace

// The body holds the subcommand, then the optype, then the payload p. The payload length n is
// packet.length less three. Like the other handlers, this runs with mMutex held, so the scene
// arrays and the fault counters are changed here without further locking.
void VirtualAmplifier::HandleFlash(const Packet& packet) {
    const std::uint8_t subcmd = packet.body[0];
    const std::uint8_t optype = packet.body[1];
    const std::uint8_t* p = packet.body.data() + 2;
    const int n = packet.length - 3;
    // Answers ACK_READY or ACK_NOT_READY and echoes the scene number. It returns void, so each
    // case can end with `return ack(...)`.
    auto ack = [&](bool ok, std::uint8_t scene) {
        Reply(CMD_FLASH, subcmd, OP_ACK, {ok ? ACK_READY : ACK_NOT_READY, scene});
    };
    switch (subcmd) {
        case FLASH_UPG_START:
        case FLASH_UPG_DATA:
        case FLASH_UPG_FINISH:
            HandleUpgrade(packet);
            return;
        case kSave: {
            // Store-now 1 keeps what was written to the scene's edit copy;
            // 0 saves the live settings into the scene.
            if (optype != OP_SET || n < 2) return;
            const std::uint8_t k = p[0];
            if (!IsStoredScene(k)) return ack(false, k);
            // A refused save uses up one count of RefuseSceneSaves. It leaves the stored scene,
            // its edit copy and the current scene as they were, and it marks nothing changed, so
            // the store observer is not called.
            if (mRefusedSaves > 0) {
                --mRefusedSaves;
                return ack(false, k);
            }
            AmpStoredScene& scene = mScenes[k - 1];
            // With store-now 0, the live settings first overwrite the edit copy, so the copy and
            // flash both end up equal to live. For example, save k=3 with p[1]=0 gives
            // mSceneEdits[2] = live, mScenes[2].settings = live, valid, and current scene 3.
            if (p[1] == 0) mSceneEdits[k - 1] = mLive.settings;
            scene.settings = mSceneEdits[k - 1];
            scene.valid = true;
            mCurrentScene = k;
            ScenesChanged();
            return ack(true, k);
        }
        case kRead: {
            if (optype != OP_SET || n < 2) return;
            const std::uint8_t k = p[0];
            // An erased (not valid) scene is never loaded. The refusal comes before the
            // destination is even looked at.
            if (!IsStoredScene(k) || !mScenes[k - 1].valid) return ack(false, k);
            // Loading to live also makes k the current scene. Loading for queries only refreshes
            // the edit copy and leaves the current scene and the changed flag alone. Any other
            // destination is refused.
            if (p[1] == kToLive) {
                mLive.settings = mScenes[k - 1].settings;
                mCurrentScene = k;
                ScenesChanged();
            } else if (p[1] == kToQueries) {
                mSceneEdits[k - 1] = mScenes[k - 1].settings;
            } else {
                return ack(false, k);
            }
            return ack(true, k);
        }
        case kDelete: {
            if (optype != OP_SET || n < 1) return;
            const std::uint8_t k = p[0];
            if (!IsStoredScene(k)) return ack(false, k);
            if (mRefusedDeletes > 0) {
                --mRefusedDeletes;
                return ack(false, k);
            }
            // Erasing also resets the edit copy, so later queries of k answer the erased settings.
            // The current scene drops to 0 only if it was k.
            mScenes[k - 1] = ErasedScene();
            mSceneEdits[k - 1] = mScenes[k - 1].settings;
            if (mCurrentScene == k) mCurrentScene = 0;
            ScenesChanged();
            return ack(true, k);
        }
        case kName:
            if (optype == OP_SET) {
                if (n < 2) return;
                const std::uint8_t k = p[0];
                // The declared name length p[1] must be fully present in the payload. While saves
                // are being refused, a name write is refused too, but unlike kSave it does not use
                // up a refused save.
                if (!IsStoredScene(k) || n < 2 + p[1] || mRefusedSaves > 0) return ack(false, k);
                auto& name = mScenes[k - 1].name;
                // The name is cleared first, so a shorter name leaves zero padding. Bytes beyond
                // kAmpSceneNameBytes are dropped.
                name.fill(0);
                for (int i = 0; i < p[1] && i < kAmpSceneNameBytes; ++i) name[i] = p[2 + i];
                ScenesChanged();
                return ack(true, k);
            }
            // The reply is the scene number followed by the whole fixed-size name buffer, padding
            // included, whether or not the scene is valid. A bad query is answered NOT_READY with
            // the asked scene, or 0 when no payload came.
            if (optype == OP_GET && n >= 1 && IsStoredScene(p[0])) {
                const auto& name = mScenes[p[0] - 1].name;
                std::vector<std::uint8_t> reply(1 + name.size());
                reply[0] = p[0];
                for (std::size_t i = 0; i < name.size(); ++i) reply[1 + i] = name[i];
                Reply(CMD_FLASH, kName, OP_UPDATE, reply);
            } else if (optype == OP_GET) {
                Reply(CMD_FLASH, kName, OP_ACK, {ACK_NOT_READY, n >= 1 ? p[0] : std::uint8_t{0}});
            }
            return;
        case kId:
            if (optype == OP_GET) Reply(CMD_FLASH, kId, OP_UPDATE, {mCurrentScene});
            return;
        case kValid: {
            // Bit k - 1 stands for scene k.
            if (optype != OP_GET) return;
            int valid = 0;
            // For example, scenes 1 and 3 valid gives 0b101 = 5, sent high byte first as 0x00,
            // 0x05.
            for (int i = 0; i < kAmpScenes; ++i) valid |= mScenes[i].valid ? 1 << i : 0;
            Reply(CMD_FLASH, kValid, OP_UPDATE,
                  {static_cast<std::uint8_t>(valid >> 8), static_cast<std::uint8_t>(valid)});
            return;
        }
        default:
            return;
    }
}

}  // namespace kavelo
