// The names of the device objects that exist: a name can be taken once.
#pragma once

#include <mutex>
#include <set>
#include <string>

namespace usb2ykw {

class DeviceNamespace {
public:
    // False when the name exists already.
    bool Create(const std::string& name);
    void Delete(const std::string& name);
    bool Exists(const std::string& name) const;

private:
    mutable std::mutex mutex_;
    std::set<std::string> names_;
};

}  // namespace usb2ykw
