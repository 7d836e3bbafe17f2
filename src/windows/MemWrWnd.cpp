#include "windows/MemWrWnd.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <cstdio>

#include "base/Log.h"
#include "control/MemoryEntry.h"
#include "device/DeviceLink.h"
#include "ui/LanguageService.h"
#include "ui/ScreenDpi.h"
#include "ui/WindowMessage.h"

namespace kavelo {

namespace {

// The link may post a late reply at any time from its reading thread, so the sink in
// its slot lives as long as the process; each memory window borrows it while open.
QtMessageSink& MemorySink() {
    static QtMessageSink sink(nullptr);
    return sink;
}

QString Hex32(std::uint32_t value) { return QString::asprintf("0x%08x", value); }

// The configuration keeps the 32-bit pattern as a signed decimal.
int AsStored(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// The end of a request sent off the UI thread: wParam its number, lParam 1 when
// the amplifier answered, 0 when it did not.
constexpr int WM_MEM_REQUEST_DONE = 1292;

// Numbers requests across windows, so a late end is never taken for a newer one's.
std::atomic<std::uint64_t> gMemRequests{0};

}  // namespace

CMemWrWnd::CMemWrWnd(QWidget* owner, DeviceLink& link, SettingKeys keys,
                     BackgroundRunner background)
    : WindowImplBase(owner),
      mLink(link),
      mKeys(std::move(keys)),
      mBackground(std::move(background)) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

CMemWrWnd::~CMemWrWnd() {
    MemorySink().Reset();
    JoinReader();
}

void CMemWrWnd::JoinReader() {
    if (mReader.joinable()) mReader.join();
}

void CMemWrWnd::InitWindow() {
    ApplyDpi(StartupDpiFromScreens());
    mAddress = FindControl<QLineEdit>(QStringLiteral("addr_edit"));
    mData = FindControl<QLineEdit>(QStringLiteral("data_edit"));
    mStatus = FindControl<QLabel>(QStringLiteral("mem_status"));
    SetAddress(static_cast<std::uint32_t>(mKeys.Get(QStringLiteral("mem_addr"), 0)));
    SetData(static_cast<std::uint32_t>(mKeys.Get(QStringLiteral("mem_data"), 0)));
    MemorySink().SetReceiver(this);
    mLink.MemReceiver = &MemorySink();
}

void CMemWrWnd::SetAddress(std::uint32_t address) {
    SetControlText(mAddress, Hex32(address));
    mKeys.Set(QStringLiteral("mem_addr"), AsStored(address));
}

void CMemWrWnd::SetData(std::uint32_t data) {
    SetControlText(mData, Hex32(data));
    mKeys.Set(QStringLiteral("mem_data"), AsStored(data));
}

void CMemWrWnd::ShowStatus(const QString& text) { SetControlText(mStatus, text); }

bool CMemWrWnd::ReadNumber(QLineEdit* edit, std::uint32_t* value) {
    if (!edit) return false;
    const QString text = edit->text();
    const MemoryEntry entry = ReadMemoryEntry(text.toStdString());
    *value = entry.value;
    if (entry.verdict == MemoryEntryVerdict::Number) return true;
    // Cutting the number down or reading a typo as 0 would touch another word than the
    // one the user meant.
    const bool tooLarge = entry.verdict == MemoryEntryVerdict::TooLarge;
    LogPrintA(tooLarge ? "%s: %s does not fit in 32 bits, nothing sent\n"
                       : "%s: \"%s\" is not a number, nothing sent\n",
              edit->objectName().toUtf8().constData(), text.toUtf8().constData());
    ShowStatus(tooLarge ? QStringLiteral("${mem_too_large}") : QStringLiteral("${mem_not_number}"));
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
}

void CMemWrWnd::OnRead() {
    if (mPending) {
        // One request at a time: the amplifier answers them in order or not at all.
        LogPrintA("read_btn: the previous request still waits for its reply\n");
        ShowStatus(QStringLiteral("${mem_reading}"));
        return;
    }
    std::uint32_t address = 0;
    if (!ReadNumber(mAddress, &address)) return;
    SetAddress(address);
    LogPrintA("read_btn read dsp mem, addr(0x%08x)\n", address);
    StartRequest(false, address, 0);
}

void CMemWrWnd::OnWrite() {
    if (mPending) {
        LogPrintA("write_btn: the previous request still waits for its reply\n");
        ShowStatus(QStringLiteral("${mem_reading}"));
        return;
    }
    std::uint32_t address = 0;
    std::uint32_t value = 0;
    if (!ReadNumber(mAddress, &address) || !ReadNumber(mData, &value)) return;
    SetAddress(address);
    SetData(value);
    LogPrintA("write_btn write dsp mem, addr(0x%08x), data(0x%08x)\n", address, value);
    StartRequest(true, address, value);
}

void CMemWrWnd::StartRequest(bool write, std::uint32_t address, std::uint32_t value) {
    if (!mLink.IsDeviceOpen()) {
        LogPrintA("%s: the amplifier is not connected, nothing sent\n",
                  write ? "write_btn" : "read_btn");
        ShowStatus(QStringLiteral("${mem_not_connected}"));
        return;
    }
    const std::uint64_t number = ++gMemRequests;
    mPending = Pending{write, address, value, number};
    ShowStatus(QStringLiteral("${mem_reading}"));
    // The write waits for its acknowledgement and is read back, so the window
    // can say what the word holds now; the reply is decoded while it is read and
    // comes back as a message. A silent amplifier holds the worker, not the window.
    auto work = [&link = mLink, write, address, value, number] {
        bool answered = true;
        if (write) answered = link.Set_MemData(address, value, true);
        if (answered) answered = link.Get_MemData(address);
        if (!answered) LogPrintA("mem request: no reply for addr(0x%08x)\n", address);
        MemorySink().Post(DeviceMessage{WM_MEM_REQUEST_DONE, static_cast<std::uintptr_t>(number),
                                        std::int64_t{answered ? 1 : 0}});
    };
    if (mBackground) {
        mBackground(work);
        return;
    }
    JoinReader();
    mReader = std::thread(work);
}

void CMemWrWnd::Notify(TNotifyUI& msg) {
    LogPrintA("Notify %s\n", msg.sType.toUtf8().constData());
    const QString name = msg.pSender ? msg.pSender->objectName() : QString();
    if (msg.sType == QLatin1String("click")) {
        if (name == QLatin1String("read_btn")) OnRead();
        if (name == QLatin1String("write_btn")) OnWrite();
    }
    // Enter in either field reads: writing is never one key away.
    if (msg.sType == QLatin1String("return") &&
        (name == QLatin1String("addr_edit") || name == QLatin1String("data_edit")))
        OnRead();
    WindowImplBase::Notify(msg);
}

bool CMemWrWnd::HandleCustomMessage(int id, std::uintptr_t wParam, const Payload& lParam,
                                    const QString& text) {
    if (id == WM_MEM_REQUEST_DONE) {
        if (!mPending || mPending->number != wParam) return true;  // another window's
        const auto* answered = std::get_if<std::int64_t>(&lParam);
        if (!answered || *answered == 0) ShowStatus(QStringLiteral("${mem_no_reply}"));
        mPending.reset();
        return true;
    }
    if (id != WM_READ_MEM_VALUE)
        return WindowImplBase::HandleCustomMessage(id, wParam, lParam, text);
    const auto* record = std::get_if<DspMemRecord>(&lParam);
    if (!record) {
        LogPrintA("mem data without its record, ignored\n");
        return true;
    }
    LogPrintA("mem data = addr(0x%08x), data(0x%08x)\n", record->address, record->data);
    SetAddress(record->address);
    SetData(record->data);
    if (mPending && mPending->address == record->address) {
        // Answered: the next request may go (the worker's end notice is then ignored).
        const Pending answered = *mPending;
        mPending.reset();
        if (!answered.write) {
            ShowStatus(FormatText(QStringLiteral("${mem_read_value}"),
                                  {Hex32(record->data), Hex32(record->address)}));
        } else if (record->data == answered.value) {
            ShowStatus(FormatText(QStringLiteral("${mem_written}"),
                                  {Hex32(record->data), Hex32(record->address)}));
        } else {
            ShowStatus(
                FormatText(QStringLiteral("${mem_write_differs}"),
                           {Hex32(answered.value), Hex32(record->address), Hex32(record->data)}));
        }
    }
    return true;
}

int ShowMemoryWindow(QWidget* owner, DeviceLink& link, SettingKeys keys,
                     BackgroundRunner background) {
    return RunModalWindow(new CMemWrWnd(owner, link, std::move(keys), std::move(background)),
                          QStringLiteral("memwrwnd"));
}

}  // namespace kavelo
