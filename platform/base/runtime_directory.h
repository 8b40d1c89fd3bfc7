// Where the kit keeps its runtime objects (named events, device sockets, the volume record).
#pragma once

namespace platform {

inline constexpr const char* kKitRuntimeDirectory = "/run/varnel";

}  // namespace platform
