// Flashpush's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace flashpush {

struct Options {
    std::string host_name;
    std::string device_name = "COM1";
    std::string rate_text = "38400";
    uint32_t rate = 38400;
    std::string load_file;
    bool load_file_given = false;
    bool tcp = false;
    bool serial = false;
    bool boot = false;
    bool debug = false;
    bool version = false;
    bool dry_run = false;
};

// How the reading of the arguments ended.
enum class ParseStop {
    Done,          // all arguments read
    ShowUsage,     // -?: usage text to standard output, exit 0 at once
    UsageError,    // usage text to standard error, exit 1 (after the version line)
    Incompatible,  // "Incompatible options were specified", exit 1 (after the version line)
};

// Reads the arguments (argv[0] excluded) into options; the first refusal or usage error
// stops the reading.
ParseStop parse_arguments(const std::vector<std::string>& args, Options* options);

// The usage text, lines joined with line ends.
const char* usage_text();

}  // namespace flashpush
