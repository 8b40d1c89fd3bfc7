#include "common/registry_helpers.h"

#include <cstring>
#include <string>

bool ReadRegistryString(platform::Hive root, const char* subKey, const char* valueName, char* buffer) {
    if (subKey == nullptr || buffer == nullptr) {
        return false;
    }
    std::string text;
    const platform::SettingsStore store;
    if (store.readString(root, subKey, valueName != nullptr ? valueName : "", text, kRegistryBufferSize) !=
        platform::StatusCode::Ok) {
        return false;
    }
    // A stored text may hold a zero of its own; the caller sees the text up to it, as a C string.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool WriteRegistryString(platform::Hive root, const char* subKey, const char* valueName, const char* value) {
    if (subKey == nullptr || value == nullptr) {
        return false;
    }
    platform::SettingsStore store;
    return store
        .writeString(root, subKey, valueName != nullptr ? valueName : "", value, platform::ValueType::ExpandString)
        .ok();
}
