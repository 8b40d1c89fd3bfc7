// Sides run in a fresh process of the benchmark program itself, `PROGRAM --side NAME ARGS...`, for
// work that a benchmark times inside a program of its own (a library call, a client's requests):
// the process does the work once and prints "seconds: S" and any further "NAME: VALUE" lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bench/support/side.h"

namespace bench {

// The side `name` (as messages name it) that runs this program with --side and `args`.
Side SelfSide(std::string name, const std::vector<std::string>& args);

// The arguments after --side when this process was started as a side, else nothing.
std::optional<std::vector<std::string>> SideArguments(int argc, char** argv);

// A "NAME: VALUE" line on standard output, for the benchmark that started this side.
void PrintValue(const char* name, double value);

}  // namespace bench
