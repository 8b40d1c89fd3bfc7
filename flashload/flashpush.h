// The Flashpush program: command line, connection, load and exit code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flashload/load_channel.h"

namespace flashpush {

inline constexpr uint16_t kTargetPort = 1081;
inline constexpr const char* kVersion = "1.6";

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitNoFile = 2;
inline constexpr int kExitLoadFailed = 3;

// Runs the program with argv (argv[0] is the program's name) against the target's TCP port.
int run(const std::vector<std::string>& argv, uint16_t tcp_port, const Streams& streams);

}  // namespace flashpush
