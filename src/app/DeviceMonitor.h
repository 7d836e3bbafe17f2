#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace kavelo {

// Arrival and removal of HID interfaces, as interface names. The main window
// tests a name for the amplifier's ids itself, so a monitor reports every HID
// interface. Tests drive the base class directly through Report().
class DeviceMonitor : public QObject {
    Q_OBJECT
public:
    enum class Change { Arrival, Removal, Other };
    using QObject::QObject;
    // Starts watching; false when the system offers no notifications (the
    // application then runs without automatic plug detection).
    virtual bool Start() { return true; }
    void Report(Change change, const QString& interfaceName, int eventCode = 0) {
        emit DeviceChanged(change, interfaceName, eventCode);
    }

signals:
    void DeviceChanged(kavelo::DeviceMonitor::Change change, const QString& interfaceName,
                       int eventCode);
};

// The system's monitor: libudev's on Linux (DeviceMonitorUdev.cpp),
// WM_DEVICECHANGE on Windows (DeviceMonitorWindows.cpp).
std::unique_ptr<DeviceMonitor> MakeSystemDeviceMonitor();

}  // namespace kavelo
