/*
 * Turns Flashpush's arguments into an Options record in one left-to-right pass that stops at the
 * first problem. Options are recognised by their first two characters, so "-h" or "-hx" count as
 * -hostname; only -simulate and -? must match exactly. -hostname excludes -serial, -port and -rate
 * in either order, and the clash is reported as Incompatible. Only the last argument may be the
 * load file. A later -port or -rate replaces an earlier one.
 */
#include "flashload/flashpush_options.h"

namespace flashpush {

namespace {

// Every option but -simulate and -? is recognised by its first two characters.
bool matches(const std::string& arg, const char* option) {
    // With two characters compared, "-sim" counts as -serial, since only the exact "-simulate" is
    // caught before; a lone "-" is too short to match anything.
    return arg.size() >= 2 && arg.compare(0, 2, option, 2) == 0;
}

// Only these exact words pass: "9600" does, "09600" or "9600baud" does not, and then *rate is left
// unchanged.
bool rate_word(const std::string& word, uint32_t* rate) {
    static const struct {
        const char* text;
        uint32_t value;
    } kRates[] = {{"2400", 2400},   {"4800", 4800},   {"9600", 9600},    {"19200", 19200},
                  {"38400", 38400}, {"57600", 57600}, {"115200", 115200}};
    for (const auto& r : kRates) {
        if (word == r.text) {
            *rate = r.value;
            return true;
        }
    }
    return false;
}

}  // namespace

const char* usage_text() {
    return "\n"
           "usage: Flashpush [options] ldr_file\n"
           "\n"
           "  options\n"
           "\n"
           "      -hostname hostname  Use this option and argument to specify ethernet\n"
           "                          hostname of the target device. Do not use with\n"
           "                          -serial. -hostname or -serial is required.\n"
           "\n"
           "      -serial             Use this option to specify target is connected to\n"
           "                          a serial port.  Do not use with -hostname.\n"
           "                          -hostname or -serial is required.\n"
           "\n"
           "      -port serport       Specify serial port when connecting to target via\n"
           "                          serial port.  Use full pathname of specific serial\n"
           "                          port device.\n"
           "                          COM1 is default. Valid only if -serial used.\n"
           "\n"
           "      -rate serrate       Specify serial baud rate.  Valid only if -serial used.\n"
           "\n"
           "      -boot               Reboot device after this load.\n"
           "\n"
           "\n";
}

ParseStop parse_arguments(const std::vector<std::string>& args, Options* o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Tells whether an option still has an argument after it; it is false for the last
        // argument.
        const bool has_next = i + 1 < args.size();
        if (arg == "-simulate") {
            o->dry_run = true;
        } else if (matches(arg, "-hostname")) {
            // -hostname after -serial, -port or -rate, all of which set serial.
            if (o->serial) {
                return ParseStop::Incompatible;
            }
            if (!has_next) {
                return ParseStop::UsageError;
            }
            o->tcp = true;
            // The name is kept whole, however long: a name cut short may name another host, and
            // the load would go to a target nobody meant.
            o->host_name = args[++i];
        } else if (matches(arg, "-serial")) {
            if (o->tcp) {
                return ParseStop::Incompatible;
            }
            o->serial = true;
        } else if (matches(arg, "-port")) {
            if (o->tcp) {
                return ParseStop::Incompatible;
            }
            if (!has_next) {
                return ParseStop::UsageError;
            }
            o->serial = true;
            // Kept whole like the host name: a device path cut short opens another device or none.
            o->device_name = args[++i];
        } else if (matches(arg, "-rate")) {
            if (o->tcp) {
                return ParseStop::Incompatible;
            }
            // The word is checked before it is consumed, so a missing or unknown rate is a usage
            // error and leaves the default 38400 in place.
            if (!has_next || !rate_word(args[i + 1], &o->rate)) {
                return ParseStop::UsageError;
            }
            o->serial = true;
            // The word is kept as typed for the connecting message that names the rate.
            o->rate_text = args[++i];
        } else if (matches(arg, "-boot")) {
            o->boot = true;
        } else if (matches(arg, "-version")) {
            o->version = true;
        } else if (matches(arg, "-debug")) {
            o->debug = true;
        } else if (arg == "-?") {
            return ParseStop::ShowUsage;
        } else if (!has_next && (arg.empty() || arg[0] != '-')) {
            o->load_file = arg;
            o->load_file_given = true;
        } else {
            // Unknown options land here, as does any other argument that is not last.
            return ParseStop::UsageError;
        }
    }
    // Done does not mean the transport or file were given; run checks those afterwards.
    return ParseStop::Done;
}

}  // namespace flashpush
