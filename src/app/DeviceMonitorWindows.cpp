/*
 * Receives WM_DEVICECHANGE for HID interfaces on Windows and forwards each one through
 * DeviceMonitor::Report. Start creates a hidden native window, registers it for HID interface
 * notifications and installs this object as a native event filter. nativeEventFilter picks the
 * messages sent to that window and hands them to ReadDeviceChange. ReadDeviceChange checks the
 * broadcast's type, size and class before it reads the interface name. The destructor undoes
 * registration, filter and window in that order.
 */
#include "app/DeviceMonitorWindows.h"

// windows.h first: dbt.h uses its types.
// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on

#include <QCoreApplication>
#include <QWindow>
#include <cstddef>
#include <cwchar>

#include "base/Log.h"

namespace kavelo {

namespace {

// The HID interface class (what HidD_GetHidGuid returns), spelled out so that
// nothing links hid.dll for one constant.
constexpr GUID kHidInterfaceClass = {
    0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

}  // namespace

DeviceChangeReport ReadDeviceChange(std::uintptr_t event, const void* broadcast) {
    DeviceChangeReport report;
    report.eventCode = static_cast<int>(event);
    // Other events come back with only their code set, and with the report's default change and
    // empty name.
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return report;
    const auto* header = static_cast<const DEV_BROADCAST_HDR*>(broadcast);
    // The size must at least reach the name field before any device-interface member is read.
    if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        header->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) {
        return report;
    }
    const auto* device = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(broadcast);
    if (!IsEqualGUID(device->dbcc_classguid, kHidInterfaceClass)) return report;
    // The name ends with a NUL within dbch_size; never read past the size.
    const std::size_t room =
        (header->dbch_size - offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) /
        sizeof(wchar_t);
    // wcsnlen stops at the NUL or at the end of the broadcast, whichever comes first. For example,
    // a size of 40 bytes past the name's offset allows 20 wide characters.
    const std::size_t length = wcsnlen(device->dbcc_name, room);
    report.interfaceName =
        QString::fromWCharArray(device->dbcc_name, static_cast<qsizetype>(length));
    report.change = event == DBT_DEVICEARRIVAL ? DeviceMonitor::Change::Arrival
                                               : DeviceMonitor::Change::Removal;
    return report;
}

WindowsDeviceMonitor::WindowsDeviceMonitor(QObject* parent) : DeviceMonitor(parent) {}

WindowsDeviceMonitor::~WindowsDeviceMonitor() {
    if (mNotification) UnregisterDeviceNotification(static_cast<HDEVNOTIFY>(mNotification));
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    delete mWindow;
}

bool WindowsDeviceMonitor::Start() {
    // A second call after success does nothing.
    if (mNotification) return true;
    if (!mWindow) {
        // Never shown: it exists to receive the notifications.
        mWindow = new QWindow;
        mWindow->setObjectName(QStringLiteral("DeviceNotificationWindow"));
        mWindow->create();
        // The native handle is kept as an integer so that nativeEventFilter can match msg->hwnd
        // against it.
        mWindowHandle = static_cast<std::uintptr_t>(mWindow->winId());
    }
    if (!mWindowHandle) {
        LogPrintA("device notifications: no window to receive them\n");
        return false;
    }
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kHidInterfaceClass;
    // The filter restricts notifications to the HID interface class. They go to the hidden
    // window's handle.
    mNotification = RegisterDeviceNotificationW(reinterpret_cast<HWND>(mWindowHandle), &filter,
                                                DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!mNotification) {
        LogPrintA("device notifications: RegisterDeviceNotificationW failed (error %lu)\n",
                  static_cast<unsigned long>(GetLastError()));
        return false;
    }
    // Installed only after registration succeeds, so a failed Start leaves no filter behind.
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
}

bool WindowsDeviceMonitor::nativeEventFilter(const QByteArray& eventType, void* message,
                                             qintptr* result) {
    (void)result;
    // Only native Windows messages for this monitor's own window are handled; every other message
    // passes through untouched.
    if (eventType != "windows_generic_MSG" || !message) return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_DEVICECHANGE ||
        reinterpret_cast<std::uintptr_t>(msg->hwnd) != mWindowHandle) {
        return false;
    }
    const DeviceChangeReport report =
        ReadDeviceChange(msg->wParam, reinterpret_cast<const void*>(msg->lParam));
    Report(report.change, report.interfaceName, report.eventCode);
    // Qt has nothing to do with it; the answer (TRUE) is Windows' default.
    return false;
}

std::unique_ptr<DeviceMonitor> MakeSystemDeviceMonitor() {
    return std::make_unique<WindowsDeviceMonitor>();
}

}  // namespace kavelo
