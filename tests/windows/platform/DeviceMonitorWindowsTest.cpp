#include <gtest/gtest.h>

// windows.h first: dbt.h uses its types.
// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on

#include <QCoreApplication>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "app/DeviceMonitorWindows.h"
#include "app/MainWnd.h"

namespace kavelo {
namespace {

constexpr GUID kHidClass = {
    0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr GUID kOtherClass = {  // the USB device class: not a HID interface
    0xa5dcbf10,
    0x6530,
    0x11d2,
    {0x90, 0x1f, 0x00, 0xc0, 0x4f, 0xb9, 0x51, 0xed}};
const wchar_t kAmplifierPath[] =
    L"\\\\?\\HID#VID_0483&PID_5750#7&2a4b6c1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// A DEV_BROADCAST_DEVICEINTERFACE_W with `name` as the system lays it out: the
// name runs past the struct, dbcc_size counts it and its NUL.
std::vector<unsigned char> InterfaceBroadcast(const GUID& cls, const std::wstring& name,
                                              std::size_t sizeCut = 0) {
    const std::size_t size =
        offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (name.size() + 1) * sizeof(wchar_t);
    std::vector<unsigned char> bytes(size + 64, 0xEE);  // junk after the end
    auto* b = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
    b->dbcc_size = static_cast<DWORD>(size - sizeCut);
    b->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    b->dbcc_reserved = 0;
    b->dbcc_classguid = cls;
    std::memcpy(b->dbcc_name, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    return bytes;
}

struct Case {
    const char* what;
    WPARAM event;
    std::vector<unsigned char> broadcast;  // empty: no lParam
    DeviceMonitor::Change change;
    QString name;
};

TEST(DeviceMonitorWindows, ReadsEachKindOfDeviceChange) {
    DEV_BROADCAST_VOLUME volume{};
    volume.dbcv_size = sizeof(volume);
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    std::vector<unsigned char> volumeBytes(sizeof(volume));
    std::memcpy(volumeBytes.data(), &volume, sizeof(volume));
    const QString amplifier = QString::fromWCharArray(kAmplifierPath);
    const std::vector<Case> cases = {
        {"amplifier plugged in", DBT_DEVICEARRIVAL, InterfaceBroadcast(kHidClass, kAmplifierPath),
         DeviceMonitor::Change::Arrival, amplifier},
        {"amplifier pulled out", DBT_DEVICEREMOVECOMPLETE,
         InterfaceBroadcast(kHidClass, kAmplifierPath), DeviceMonitor::Change::Removal, amplifier},
        {"another class's interface",
         DBT_DEVICEARRIVAL,
         InterfaceBroadcast(kOtherClass, kAmplifierPath),
         DeviceMonitor::Change::Other,
         {}},
        {"a volume, not an interface",
         DBT_DEVICEARRIVAL,
         volumeBytes,
         DeviceMonitor::Change::Other,
         {}},
        {"devices changed, no broadcast",
         DBT_DEVNODES_CHANGED,
         {},
         DeviceMonitor::Change::Other,
         {}},
        {"arrival without a broadcast", DBT_DEVICEARRIVAL, {}, DeviceMonitor::Change::Other, {}},
        {"removal asked, not done",
         DBT_DEVICEQUERYREMOVE,
         InterfaceBroadcast(kHidClass, kAmplifierPath),
         DeviceMonitor::Change::Other,
         {}},
        // A size that ends before the NUL: the name stops at the size, never past it.
        {"name cut by its size", DBT_DEVICEARRIVAL,
         InterfaceBroadcast(kHidClass, L"\\\\?\\HID#VID_0483&PID_5750#X", 3 * sizeof(wchar_t)),
         DeviceMonitor::Change::Arrival, QStringLiteral("\\\\?\\HID#VID_0483&PID_5750")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DeviceChangeReport report =
            ReadDeviceChange(c.event, c.broadcast.empty() ? nullptr : c.broadcast.data());
        EXPECT_EQ(report.change, c.change);
        EXPECT_EQ(report.interfaceName, c.name);
        EXPECT_EQ(report.eventCode, static_cast<int>(c.event));
    }
}

struct Seen {
    DeviceMonitor::Change change;
    QString name;
    int code;
};

// The messages as Windows delivers them: sent to the monitor's window, through
// Qt's window procedure and the native event filters.
TEST(DeviceMonitorWindows, ReportsWhatIsSentToItsWindow) {
    WindowsDeviceMonitor monitor;
    std::vector<Seen> seen;
    QObject::connect(&monitor, &DeviceMonitor::DeviceChanged,
                     [&seen](DeviceMonitor::Change change, const QString& name, int code) {
                         seen.push_back({change, name, code});
                     });
    ASSERT_TRUE(monitor.Start());
    const HWND window = reinterpret_cast<HWND>(monitor.WindowHandle());
    ASSERT_NE(window, nullptr);

    auto arrival = InterfaceBroadcast(kHidClass, kAmplifierPath);
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                 reinterpret_cast<LPARAM>(arrival.data()));
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE,
                 reinterpret_cast<LPARAM>(arrival.data()));
    // Another message to the window is not a device change.
    SendMessageW(window, WM_NULL, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(arrival.data()));

    const QString amplifier = QString::fromWCharArray(kAmplifierPath);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].change, DeviceMonitor::Change::Arrival);
    EXPECT_EQ(seen[0].name, amplifier);
    // The main window knows the amplifier by that name.
    EXPECT_TRUE(CMainWnd::IsAmplifierInterface(seen[0].name));
    EXPECT_EQ(seen[1].change, DeviceMonitor::Change::Other);
    EXPECT_EQ(seen[1].code, DBT_DEVNODES_CHANGED);
    EXPECT_EQ(seen[2].change, DeviceMonitor::Change::Removal);
    EXPECT_EQ(seen[2].name, amplifier);
}

// A device change at another window (one of the application's own) is not
// the monitor's: each window gets its own copy of a broadcast.
TEST(DeviceMonitorWindows, IgnoresOtherWindows) {
    WindowsDeviceMonitor monitor;
    int reports = 0;
    QObject::connect(&monitor, &DeviceMonitor::DeviceChanged, [&reports] { ++reports; });
    ASSERT_TRUE(monitor.Start());
    auto arrival = InterfaceBroadcast(kHidClass, kAmplifierPath);
    MSG msg{};
    msg.hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(monitor.WindowHandle()) + 4);
    msg.message = WM_DEVICECHANGE;
    msg.wParam = DBT_DEVICEARRIVAL;
    msg.lParam = reinterpret_cast<LPARAM>(arrival.data());
    qintptr result = 0;
    EXPECT_FALSE(monitor.nativeEventFilter("windows_generic_MSG", &msg, &result));
    EXPECT_EQ(reports, 0);
    msg.hwnd = reinterpret_cast<HWND>(monitor.WindowHandle());
    monitor.nativeEventFilter("windows_generic_MSG", &msg, &result);
    EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace kavelo
