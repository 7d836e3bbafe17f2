// FLASH class scene commands: always sent at once with their own time-outs.
#include <string>

#include "base/Log.h"
#include "device/DeviceLink.h"

namespace kavelo {

namespace {
// Subcommand bytes of the FLASH class. flash_ack_process matches its replies on the same values:
// 0x08 save, 0x09 read, 0x0A delete, 0x0B name, 0x0E id, 0x0F valid.
constexpr std::uint8_t FLASH_SAVE_SCENE = 0x08;
constexpr std::uint8_t FLASH_READ_SCENE = 0x09;
constexpr std::uint8_t FLASH_DELETE_SCENE = 0x0A;
constexpr std::uint8_t FLASH_SCENE_NAME = 0x0B;
constexpr std::uint8_t FLASH_SCENE_ID = 0x0E;
constexpr std::uint8_t FLASH_SCENE_VALID = 0x0F;
// Storing to flash takes the amplifier longer than a setting change.
constexpr int kSceneStoreTimeoutMs = 20000;
}  // namespace

// Sends scene, then storeNow, and returns only what Exchange returns. Whether the amplifier
// accepted or refused reaches mSceneAck through flash_ack_process.
bool DeviceLink::SaveScene(std::uint8_t scene, std::uint8_t storeNow) {
    LogPrintA("SaveScene scene(%d) immediately=%d\n", scene, storeNow);
    const std::uint8_t payload[] = {scene, storeNow};
    return Exchange(CMD_FLASH, FLASH_SAVE_SCENE, OP_SET, payload, 2, kSceneStoreTimeoutMs);
}

bool DeviceLink::ReadScene(std::uint8_t fromScene, std::uint8_t toScene) {
    LogPrintA("ReadScene from scene(%d) to scene(%d)\n", fromScene, toScene);
    const std::uint8_t payload[] = {fromScene, toScene};
    return Exchange(CMD_FLASH, FLASH_READ_SCENE, OP_SET, payload, 2, kSceneStoreTimeoutMs);
}

bool DeviceLink::DeleteScene(std::uint8_t scene) {
    LogPrintA("DeleteScene scene(%d)\n", scene);
    const std::uint8_t payload[] = {scene};
    return Exchange(CMD_FLASH, FLASH_DELETE_SCENE, OP_SET, payload, 1, kSceneStoreTimeoutMs);
}

// mSceneAck is reset to NoReply before sending, so an exchange that gets no usable acknowledgement
// reports NoReply, while a valid one sets Done or Refused. A failed exchange returns NoReply
// whatever mSceneAck holds.
DeviceLink::SceneAck DeviceLink::SceneExchange(const std::function<bool()>& exchange) {
    // Under the exchange lock, so no other exchange's acknowledgement can come between.
    std::lock_guard<std::recursive_mutex> lock(mExchange);
    mSceneAck = static_cast<int>(SceneAck::NoReply);
    if (!exchange()) return SceneAck::NoReply;
    return static_cast<SceneAck>(mSceneAck.load());
}

DeviceLink::SceneAck DeviceLink::SaveSceneAcked(std::uint8_t scene, std::uint8_t storeNow) {
    // The lambda captures by reference and runs inside SceneExchange, while the arguments are
    // still alive.
    return SceneExchange([&] { return SaveScene(scene, storeNow); });
}

DeviceLink::SceneAck DeviceLink::ReadSceneAcked(std::uint8_t fromScene, std::uint8_t toScene) {
    return SceneExchange([&] { return ReadScene(fromScene, toScene); });
}

DeviceLink::SceneAck DeviceLink::DeleteSceneAcked(std::uint8_t scene) {
    return SceneExchange([&] { return DeleteScene(scene); });
}

bool DeviceLink::SetSceneName(std::uint8_t scene, const std::vector<std::uint8_t>& name) {
    // Refuses a name too long for one packet: the two header bytes plus the name must fit within
    // kMaxHostPayload.
    if (2 + name.size() > kMaxHostPayload) return false;
    const std::string text(name.begin(), name.end());
    LogPrintA("SetSceneName scene(%d), len(%d), (name)%s\n", scene, static_cast<int>(name.size()),
              text.c_str());
    // The payload is the scene, the name length, then the raw name bytes, with no terminator
    // added.
    std::vector<std::uint8_t> payload = {scene, static_cast<std::uint8_t>(name.size())};
    payload.insert(payload.end(), name.begin(), name.end());
    return Exchange(CMD_FLASH, FLASH_SCENE_NAME, OP_SET, payload.data(),
                    static_cast<std::uint8_t>(payload.size()), kDefaultReplyTimeoutMs);
}

// The amplifier answers with a 0x0B update, which flash_ack_process posts as a SceneNameRecord
// whose index is one below the reported byte.
bool DeviceLink::Get_Scene_Name(std::uint8_t nameIndex) {
    LogPrintA("Get_Scene_Name: index(%d)\n", nameIndex);
    const std::uint8_t payload[] = {nameIndex};
    return Exchange(CMD_FLASH, FLASH_SCENE_NAME, OP_GET, payload, 1, kDefaultReplyTimeoutMs);
}

bool DeviceLink::Get_Scene_ID() {
    LogPrintA("Get_Scene_ID\n");
    mReportedSceneId = -1;  // a missed answer must not leave an older one standing
    return Exchange(CMD_FLASH, FLASH_SCENE_ID, OP_GET, nullptr, 0, kDefaultReplyTimeoutMs);
}

// The 0x0F reply holds two bytes, high first: 0x01, 0x05 gives 261.
bool DeviceLink::Get_Scene_Valid() {
    LogPrintA("Get_Scene_Valid\n");
    return Exchange(CMD_FLASH, FLASH_SCENE_VALID, OP_GET, nullptr, 0, kDefaultReplyTimeoutMs);
}

}  // namespace kavelo
