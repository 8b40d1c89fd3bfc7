// The per-user profile of a GUI program, kept in the user hive of the settings store: under
// Software\<company>\<application title>, one key per section, numbers as 32-bit values and texts
// as strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/settings_store.h"

namespace platform::ui {

class Profile {
public:
    Profile(const std::string& company, const std::string& applicationTitle);
    // The key that holds a section.
    std::string sectionKey(std::string_view section) const;

    std::string readString(std::string_view section, std::string_view entry, std::string_view defaultValue) const;
    std::uint32_t readInt(std::string_view section, std::string_view entry, std::uint32_t defaultValue) const;
    bool readBinary(std::string_view section, std::string_view entry, std::vector<std::uint8_t>& out) const;
    bool writeString(std::string_view section, std::string_view entry, std::string_view value);
    bool writeInt(std::string_view section, std::string_view entry, std::uint32_t value);
    bool writeBinary(std::string_view section, std::string_view entry, const std::vector<std::uint8_t>& value);

private:
    std::string base_;
    SettingsStore store_;
};

}  // namespace platform::ui
