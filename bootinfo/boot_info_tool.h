#pragma once

// What the two boot info tools share around their own step: taking option values, the verbose
// banner, the closing lines of the usage text, and the run from choosing the output file to the
// final "Done". Every message goes to standard error.

#include <cstdint>
#include <functional>
#include <string>

namespace bootinfo {

// Takes the value of -d, -o or -f into slot. A value longer than the tool accepts (a -d value
// leaves room for the ":/bi2.bin" that follows it in the output path) prints an error and gives
// false; the caller prints the usage and ends with 1.
bool TakeOptionValue(const std::string& program, int option, const char* value, const char*& slot);

// The -v banner: the tool's own line, then "Built : " with the build date and time.
void PrintBanner(const std::string& program, const char* description, const char* date, const char* time);

// The last lines of both usage texts.
void PrintUsageClosing();

// Chooses the output file (neither -d nor -o: the error, printUsage, exit 1), reads an existing
// file, lets edit change the kBootInfoSize bytes (existing: the file was read and is rewritten in
// place; edit returns kExitDone or an exit code after its own messages), writes the bytes and, when
// verbose, ends with "\nDone\n". Returns the exit code.
int UpdateBootInfo(const std::string& program, const char* driveValue, const char* outValue, bool verbose,
                   void (*printUsage)(const std::string& program),
                   const std::function<int(std::uint8_t* buffer, bool existing)>& edit);

}  // namespace bootinfo
