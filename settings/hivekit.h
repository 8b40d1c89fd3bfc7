#pragma once

// The settings tool: one program installed under several names; the name it is started under
// chooses the command. A requested value goes to standard output without a line end, every message
// to standard error; the tool always ends with exit code 0.

#include <string>

namespace hivekit {

// The command name taken from the program's name: the first colon becomes a backslash, the last
// part between backslashes or slashes is taken, cut at its first dot and lower-cased
// (C:\ZVT\bin\GetDVDRoot.exe and /opt/kit/bin/GetDVDRoot both give getdvdroot).
std::string HivekitBaseName(const std::string& programName);

// Runs the tool; the result is the exit code (always 0).
int RunHivekit(int argc, char** argv);

}  // namespace hivekit
