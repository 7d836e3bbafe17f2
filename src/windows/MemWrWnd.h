#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "ui/SettingKeys.h"
#include "ui/WindowImplBase.h"

class QLabel;
class QLineEdit;

namespace kavelo {

class DeviceLink;

// The memory window keeps the last address and value between openings: integer
// keys "mem_addr" and "mem_data" (0 when missing).

// Runs a request off the UI thread on a worker that outlives the window (the
// controller's, joined when the link closes), so the window never waits for a
// silent amplifier. Empty: the window runs its own thread and joins it.
using BackgroundRunner = std::function<void(std::function<void()> work)>;

// A service tool: reads and writes single 32-bit words of the DSP's memory by address.
// Replies come back as WM_READ_MEM_VALUE through the link's MemReceiver slot; every
// read and write says its outcome in the window's status line.
class CMemWrWnd : public WindowImplBase {
    Q_OBJECT
public:
    // `link` outlives the window, and so does what `background` runs on.
    CMemWrWnd(QWidget* owner, DeviceLink& link, SettingKeys keys, BackgroundRunner background = {});
    ~CMemWrWnd() override;

    QString GetSkinFile() const override { return QStringLiteral("XML_MEM_WR"); }
    QString GetWindowClassName() const override { return QStringLiteral("MemWrWnd"); }
    QString GetWindowTitleKey() const override { return QStringLiteral("${mem_title}"); }

    // Show the value as "0x%08x" in its edit and remember it at once.
    void SetAddress(std::uint32_t address);
    void SetData(std::uint32_t data);

protected:
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    bool HandleCustomMessage(int id, std::uintptr_t wParam, const Payload& lParam,
                             const QString& text) override;

private:
    // The edit's number; false (and the refusal shown) when it does not fit 32 bits.
    bool ReadNumber(QLineEdit* edit, std::uint32_t* value);
    void OnRead();
    void OnWrite();
    // Sends the request of `write` (a write, then its read-back) or a read off
    // the UI thread; its reply comes as WM_READ_MEM_VALUE, its silence as a
    // message of the window's own.
    void StartRequest(bool write, std::uint32_t address, std::uint32_t value);
    void JoinReader();
    void ShowStatus(const QString& text);

    DeviceLink& mLink;
    SettingKeys mKeys;
    BackgroundRunner mBackground;
    QLineEdit* mAddress = nullptr;
    QLineEdit* mData = nullptr;
    QLabel* mStatus = nullptr;
    // One request at a time; its number tells its outcome from a late one's.
    struct Pending {
        bool write = false;
        std::uint32_t address = 0;
        std::uint32_t value = 0;
        std::uint64_t number = 0;
    };
    std::optional<Pending> mPending;
    std::uint64_t mRequests = 0;
    std::thread mReader;  // only without a background runner
};

// Opens the memory window modally over `owner`; returns its result (0).
int ShowMemoryWindow(QWidget* owner, DeviceLink& link, SettingKeys keys,
                     BackgroundRunner background = {});

}  // namespace kavelo
