/*
 * Reads the kit group name from the machine hive, or uses the default when it is missing or empty.
 * It resolves that name to a group id, falling back to the effective user's primary group and then
 * to the effective group id.
 */
#include "platform/events/kit_group.h"

#include "platform/base/user_account.h"
#include "platform/settings/settings_store.h"

#include <grp.h>
#include <unistd.h>

#include <vector>

namespace platform {

std::string kitGroupName() {
    SettingsStore store;
    std::string name;
    if (store.readString(Hive::Machine, kPlatformSettingsKey, kKitGroupValue, name, 33) == StatusCode::Ok &&
        !name.empty()) {
        return name;
    }
    return kDefaultKitGroup;
}

gid_t kitGroupId() {
    const std::string name = kitGroupName();
    std::vector<char> buf(16384);
    group gr{};
    group* found = nullptr;
    // getgrnam_r returns 0 with found left null when no group has that name.
    if (::getgrnam_r(name.c_str(), &gr, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
        return found->gr_gid;
    }
    if (const auto me = findUser(::geteuid())) return me->gid;
    return ::getegid();
}

}  // namespace platform
