#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "control/DspRecords.h"
#include "control/ProfileFiles.h"
#include "device/DeviceLink.h"

// The command sequences that bring a profile into the amplifier and read its
// stored scenes out again. Qt-free: the scene and profile windows run them on
// their workers, and kavelo-cli runs them directly. Replies travel as posted
// messages to the link's receivers; applying them to a model is the receiver's
// business.
namespace kavelo {

// Called after each command with the number done and the number in the run.
using TransferProgress = std::function<void(int done, int total)>;
// Polled before each command; true ends the run (its owner is going away).
using TransferStop = std::function<bool()>;

// A run is abandoned after this many unanswered commands in a row: the
// amplifier has stopped talking, and waiting out every remaining time-out
// would hold the user for hours.
inline constexpr int kTransferMaxMissedReplies = 3;

// What a sequence did. A command "failed" when it could not be written, no
// reply arrived within its time-out, or it was not sent because the run was
// abandoned (stop requested, link closed, too many misses in a row). An
// isolated miss does not end the run: one lost reply costs one setting, not
// the rest of the profile.
struct TransferResult {
    int commands = 0;
    int failed = 0;
    bool abandoned = false;
    bool ok() const { return failed == 0; }
};

// The pause before a stored scene's settings are read after a ReadScene the
// amplifier did not acknowledge; taken on the link's clock.
inline constexpr int kSceneReadSettleMs = 1000;

// The link and lock of a profile as the amplifier will hold them once they
// are written: link on needs a linkable pair (else it is off, and said so in
// the log) and implies lock on; the partners come from the roles, and each
// pair's left output is copied onto its right one, as the amplifier copies
// when it is told the pairs. Returns the pairs (from, to) to send.
std::vector<std::array<int, 2>> SettleProfileLink(DspState& state);

// Writes `state` into the amplifier's live settings (scene 0). Link is off
// while the values go out (a linked amplifier would copy each one onto the
// partner); lock and link as the profile has them (settled as above) come last. Every command
// waits for its reply, the mix levels included: a queued command is dropped
// while the queue gate is closed and its loss would not be seen.
TransferResult SetReadCurProfileToMCU(DeviceLink& link, const DspState& state,
                                      const TransferProgress& progress = {},
                                      const TransferStop& stop = {});

// Writes the stored scenes of `whole` (each with its name), empties the slots
// the file holds empty (left alone when the file does not say which are
// stored), and then the live state, every command waiting for its reply. The
// file's current scene is stored last, so that the amplifier marks it current.
TransferResult SetReadWholeProfileToMCU(DeviceLink& link, const WholeProfile& whole,
                                        const TransferProgress& progress = {},
                                        const TransferStop& stop = {});

// Asks the amplifier for every setting of stored scene `scene` (1 ... 10) and
// for the scene names. The replies carry the scene number and reach the
// link's main receiver, which stores them into the matching slot. What is
// read is saved, so every request must be answered: an unanswered one is
// asked once more, and a second silence abandons the run.
TransferResult ReadSceneIntoSlot(DeviceLink& link, int scene, const TransferProgress& progress = {},
                                 const TransferStop& stop = {});

// Everything a whole-configuration save holds: the ten stored scenes into their
// slots, then the live state (ReadScene (0, 0) and the full read-back), every
// request answered as above. ok() only when all of it was read; a file must
// not be written otherwise. Progress counts over the whole run.
TransferResult ReadWholeConfiguration(DeviceLink& link, const TransferProgress& progress = {},
                                      const TransferStop& stop = {});

// The scene the amplifier marks current (0: none), or -1 without an answer.
int ReadCurrentScene(DeviceLink& link);

// A name slot (UTF-16LE, zero padded) as the amplifier stores it: UTF-8 in a
// zero-filled 16-byte buffer, cut before a character that would not fit whole.
std::array<std::uint8_t, kSceneNameBytes> SceneNameToDeviceBytes(const SceneName& name);

}  // namespace kavelo
