#pragma once

#include <QAbstractNativeEventFilter>
#include <QString>
#include <cstdint>

#include "app/DeviceMonitor.h"

class QWindow;

namespace kavelo {

// Arrival and removal of HID interfaces from WM_DEVICECHANGE. Windows sends it
// to a window that asked for the HID interface class
// (RegisterDeviceNotificationW); a hidden window of the monitor's own takes
// it, and the monitor, a native event filter, reads it before Qt does. The
// interface name is the device path Windows gives, which carries the ids
// ("\\?\HID#VID_0483&PID_5750#...#{4d1e55b2-...}").
class WindowsDeviceMonitor : public DeviceMonitor, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit WindowsDeviceMonitor(QObject* parent = nullptr);
    ~WindowsDeviceMonitor() override;
    // Needs a QGuiApplication (the hidden window). False, with a log line,
    // when the window or the registration fails.
    bool Start() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    // The window the notifications go to (0 before Start()).
    std::uintptr_t WindowHandle() const { return mWindowHandle; }

private:
    QWindow* mWindow = nullptr;
    std::uintptr_t mWindowHandle = 0;
    void* mNotification = nullptr;
};

// What one WM_DEVICECHANGE says: `event` is its wParam (DBT_...), `broadcast`
// its lParam (a DEV_BROADCAST_HDR, or null for events that carry none). An
// arrival or removal of an interface of the HID class is reported with the
// interface's name; everything else is Other with the event as its code.
struct DeviceChangeReport {
    DeviceMonitor::Change change = DeviceMonitor::Change::Other;
    QString interfaceName;
    int eventCode = 0;
};
DeviceChangeReport ReadDeviceChange(std::uintptr_t event, const void* broadcast);

}  // namespace kavelo
