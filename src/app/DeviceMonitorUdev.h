#pragma once

#include "app/DeviceMonitor.h"

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace kavelo {

// A libudev monitor on the "hidraw" subsystem. The interface name is "HID#"
// followed by the device path, which carries the bus, vendor and product ids
// ("/devices/.../0003:0483:5750.0001/hidraw/hidraw3").
class UdevDeviceMonitor : public DeviceMonitor {
    Q_OBJECT
public:
    explicit UdevDeviceMonitor(QObject* parent = nullptr);
    ~UdevDeviceMonitor() override;
    bool Start() override;

private:
    void OnReadable();
    udev* mUdev = nullptr;
    udev_monitor* mMonitor = nullptr;
    QSocketNotifier* mNotifier = nullptr;
};

// The interface name of a hidraw device from its udev action and device path;
// the action decides the change ("add", "remove", anything else).
DeviceMonitor::Change ChangeOfUdevAction(const QString& action);
QString HidInterfaceName(const QString& devicePath);

}  // namespace kavelo
