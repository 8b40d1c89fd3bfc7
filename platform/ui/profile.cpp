/*
 * Keeps per-user settings under one base key built from the company and the application title.
 * Each call joins the section to that key and goes straight to the settings store in the user
 * hive. A read gives back the default on any status other than Ok, so a missing entry and a failed
 * read look the same. A write reports only whether the store call succeeded.
 */
#include "platform/ui/profile.h"

namespace platform::ui {

Profile::Profile(const std::string& company, const std::string& applicationTitle)
    : base_("Software\\" + company + "\\" + applicationTitle) {}

// Joins with a single backslash: section "Window" gives base_ followed by "\Window", and an empty
// section still adds the backslash.
std::string Profile::sectionKey(std::string_view section) const { return base_ + "\\" + std::string(section); }

std::string Profile::readString(std::string_view section, std::string_view entry, std::string_view defaultValue) const {
    std::string out;
    if (store_.readString(Hive::User, sectionKey(section), entry, out) == StatusCode::Ok) return out;
    return std::string(defaultValue);
}

std::uint32_t Profile::readInt(std::string_view section, std::string_view entry, std::uint32_t defaultValue) const {
    std::uint32_t out = 0;
    if (store_.readNumber(Hive::User, sectionKey(section), entry, out) == StatusCode::Ok) return out;
    return defaultValue;
}

bool Profile::readBinary(std::string_view section, std::string_view entry, std::vector<std::uint8_t>& out) const {
    return store_.readBinary(Hive::User, sectionKey(section), entry, out) == StatusCode::Ok;
}

bool Profile::writeString(std::string_view section, std::string_view entry, std::string_view value) {
    return store_.writeString(Hive::User, sectionKey(section), entry, value).ok();
}

bool Profile::writeInt(std::string_view section, std::string_view entry, std::uint32_t value) {
    return store_.writeNumber(Hive::User, sectionKey(section), entry, value).ok();
}

bool Profile::writeBinary(std::string_view section, std::string_view entry, const std::vector<std::uint8_t>& value) {
    return store_.writeBinary(Hive::User, sectionKey(section), entry, value).ok();
}

}  // namespace platform::ui
