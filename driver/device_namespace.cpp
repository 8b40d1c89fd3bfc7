/*
 * Keeps a mutex-guarded set of names: Create claims a name only when absent, Delete frees it,
 * Exists checks it.
 */
#include "driver/device_namespace.h"

namespace usb2ykw {

bool DeviceNamespace::Create(const std::string& name) {
    std::lock_guard lock(mutex_);
    return names_.insert(name).second;
}

void DeviceNamespace::Delete(const std::string& name) {
    std::lock_guard lock(mutex_);
    names_.erase(name);
}

bool DeviceNamespace::Exists(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return names_.count(name) != 0;
}

}  // namespace usb2ykw
