/*
 * Owns the driver object and a map from bus id to physical device. DriverEntry fills the driver at
 * construction; each arrival then runs the driver's AddDevice and StartDevice, and only a started
 * device enters the map. Removal takes the entry out under the mutex and deletes the device after
 * releasing it.
 */
#include "driver/device_manager.h"

#include "driver/USB2YKW.h"
#include "driver/driver_log.h"
#include "driver/drventry.h"

namespace usb2ykw {

DeviceManager::DeviceManager(std::optional<SocketLinkOptions> links, const std::string& registryPath) {
    // Without options links_ stays null, so the driver gets no link factory.
    if (links) links_ = std::make_unique<SocketLinkFactory>(*links);
    DriverEntry(&driver_, registryPath);
    driver_.names = &names_;
    driver_.links = links_.get();
}

DeviceManager::~DeviceManager() { RemoveAll(); }

void DeviceManager::usbDeviceArrived(std::uint64_t id, std::unique_ptr<platform::UsbPort> port) {
    auto physical = std::make_unique<PhysicalDevice>();
    physical->id = id;
    physical->port = std::move(port);
    const NTSTATUS added = driver_.addDevice(&driver_, physical.get());
    // AddDevice may report success yet attach no device. Both cases drop the physical device and
    // release its port.
    if (!NT_SUCCESS(added) || physical->attachedDevice == nullptr) {
        DriverLog("no device for the adapter: AddDevice failed (status 0x%08X)", added);
        return;
    }
    DeviceObject* device = physical->attachedDevice;
    auto* object = static_cast<CUSB2YKW*>(device->extension);
    const NTSTATUS started = object->StartDevice();
    if (!NT_SUCCESS(started)) {
        DriverLog("%s: start failed (status 0x%08X)", device->name.c_str(), started);
        // A failed start deletes the device that AddDevice created.
        Remove(std::move(physical));
        return;
    }
    // Stored only after a successful start, so DeviceOf and Names never return a device that has
    // not started.
    std::lock_guard lock(mutex_);
    devices_[id] = std::move(physical);
}

void DeviceManager::usbDeviceLeft(std::uint64_t id) {
    std::unique_ptr<PhysicalDevice> physical;
    {
        std::lock_guard lock(mutex_);
        const auto it = devices_.find(id);
        if (it == devices_.end()) return;
        physical = std::move(it->second);
        devices_.erase(it);
    }
    Remove(std::move(physical));
}

void DeviceManager::RemoveAll() {
    std::map<std::uint64_t, std::unique_ptr<PhysicalDevice>> devices;
    {
        std::lock_guard lock(mutex_);
        // The swap empties the map under the lock, and Remove then runs for each device without
        // it.
        devices.swap(devices_);
    }
    for (auto& [id, physical] : devices) Remove(std::move(physical));
}

void DeviceManager::Remove(std::unique_ptr<PhysicalDevice> physical) {
    DeleteDevice(physical->attachedDevice);
    physical->attachedDevice = nullptr;
    physical->port.reset();
}

std::string DeviceManager::NameOf(std::uint64_t id) const {
    DeviceObject* device = DeviceOf(id);
    if (device == nullptr) return {};
    const std::string prefix = "\\Device\\";
    // "\Device\USB2YKW0" gives "USB2YKW0".
    return device->name.substr(prefix.size());
}

DeviceObject* DeviceManager::DeviceOf(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    const auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : it->second->attachedDevice;
}

std::vector<std::string> DeviceManager::Names() const {
    std::vector<std::string> names;
    std::lock_guard lock(mutex_);
    // 8 is the length of "\Device\", the same prefix NameOf strips.
    for (const auto& [id, physical] : devices_) names.push_back(physical->attachedDevice->name.substr(8));
    return names;
}

}  // namespace usb2ykw
