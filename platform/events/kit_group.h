// The kit group: the group whose members may use the kit's shared runtime objects (named events,
// device sockets). Its name is the machine-hive setting KitGroup under the platform key (default
// "varnel"); where no such group exists, the user's primary group serves.
#pragma once

#include <string>

#include <sys/types.h>

namespace platform {

inline constexpr const char* kPlatformSettingsKey = "Platform";
inline constexpr const char* kKitGroupValue = "KitGroup";
inline constexpr const char* kDefaultKitGroup = "varnel";

// The configured group name (the default when the setting is missing or unreadable).
std::string kitGroupName();
// The kit group's id, or the primary group of the effective user where that group is missing.
gid_t kitGroupId();

}  // namespace platform
