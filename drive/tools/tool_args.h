// The argument rule of the lock and unlock tools: -v (any case, any number of times) and nothing
// else; every other argument is reported.
#pragma once

namespace drive {

// Examines all arguments; prints "<tool>: command-line arg \"<arg>\" not recognized\n" on standard
// error for each bad one. False when there was one.
bool ReadVerboseArguments(const char* tool, int argc, char** argv, bool& verbose);

}  // namespace drive
