// The device manager: takes the adapters a hot-plug monitor reports, creates and starts a
// USB2YKW<n> device for each (AddDevice, then the start processing), and removes the device when
// its adapter leaves (queued requests fail, clients are disconnected, the name becomes free).
#pragma once

#include "driver/device_namespace.h"
#include "driver/device_object.h"
#include "driver/device_server.h"

#include "platform/usb/usb_hotplug.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace usb2ykw {

class DeviceManager : public platform::UsbDeviceListener {
public:
    // Without a link directory the devices get no sockets (driver tests).
    explicit DeviceManager(std::optional<SocketLinkOptions> links, const std::string& registryPath = "");
    ~DeviceManager() override;

    void usbDeviceArrived(std::uint64_t id, std::unique_ptr<platform::UsbPort> port) override;
    void usbDeviceLeft(std::uint64_t id) override;
    void RemoveAll();

    // The name ("USB2YKW<n>") of the device made for a bus id; empty when there is none.
    std::string NameOf(std::uint64_t id) const;
    DeviceObject* DeviceOf(std::uint64_t id) const;
    std::vector<std::string> Names() const;

    DriverObject& Driver() { return driver_; }
    DeviceNamespace& Namespace() { return names_; }

private:
    void Remove(std::unique_ptr<PhysicalDevice> physical);

    DriverObject driver_;
    DeviceNamespace names_;
    std::unique_ptr<SocketLinkFactory> links_;
    mutable std::mutex mutex_;
    std::map<std::uint64_t, std::unique_ptr<PhysicalDevice>> devices_;
};

}  // namespace usb2ykw
