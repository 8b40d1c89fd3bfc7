/*
 * Runs one load from a command line: it parses the arguments, opens the load file, reports option
 * errors, then opens a TCP or serial channel, ignores console interrupts and hands the file and
 * channel to run_load. The load file is opened before the version line and the option checks, so a
 * file that cannot be opened gives exit 2 even when the options are also wrong. A dry run opens no
 * channel, so run_load gets a null channel. FileCloser closes the load file on every return after
 * it was opened.
 */
#include "flashload/flashpush.h"

#include <cstdio>

#include "flashload/flashpush_options.h"
#include "flashload/load_loop.h"
#include "flashload/serial_load_channel.h"
#include "flashload/tcp_load_channel.h"
#include "platform/base/read_file.h"
#include "platform/console/console.h"

namespace flashpush {

namespace {

// Closes the load file when run returns by any path; a null file, meaning none was given, is left
// alone.
struct FileCloser {
    std::FILE* file;
    ~FileCloser() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

}  // namespace

int run(const std::vector<std::string>& argv, uint16_t tcp_port, const Streams& streams) {
    Options options;
    // Drops argv[0]: {"Flashpush", "-serial", "a.ldr"} becomes {"-serial", "a.ldr"}, and an empty
    // argv gives an empty list.
    std::vector<std::string> args(argv.size() > 1 ? argv.begin() + 1 : argv.end(), argv.end());
    ParseStop stop = parse_arguments(args, &options);
    if (stop == ParseStop::ShowUsage) {
        std::fputs(usage_text(), streams.out);
        return kExitOk;
    }
    FileCloser load_file{nullptr};
    if (options.load_file_given) {
        // A directory or anything else but a regular file cannot be a load file.
        platform::Result<std::FILE*> opened = platform::openForReading(options.load_file);
        if (!opened) {
            std::fprintf(streams.err, "Cannot open file %s\n", options.load_file.c_str());
            return kExitNoFile;
        }
        load_file.file = *opened;
    }
    // The version line comes before the usage checks, so it is printed even when a usage error
    // follows.
    if (options.version) {
        std::fprintf(streams.out, "%s version %s\n", argv.empty() ? "Flashpush" : argv[0].c_str(), kVersion);
    }
    if (stop == ParseStop::UsageError) {
        std::fputs(usage_text(), streams.err);
        return kExitUsage;
    }
    if (stop == ParseStop::Incompatible) {
        std::fprintf(streams.err, "Incompatible options were specified\n");
        return kExitUsage;
    }
    if (!options.tcp && !options.serial) {
        std::fprintf(streams.err, "Ethernet or serial option(s) not specified\n");
        return kExitUsage;
    }
    if (options.tcp && options.host_name.empty()) {
        std::fprintf(streams.err, "Ethernet hostname was not provided\n");
        return kExitUsage;
    }
    // Checked after the option checks, so an option error (exit 1) wins over a missing load file
    // (exit 2).
    if (!options.load_file_given) {
        std::fprintf(streams.err, "input file not specified\n");
        return kExitNoFile;
    }

    // Both channels are built, but at most one is opened; channel stays null in a dry run, which
    // still prints the success line.
    TcpLoadChannel tcp(streams);
    SerialLoadChannel serial(streams);
    LoadChannel* channel = nullptr;
    if (options.tcp) {
        std::fprintf(streams.out, "connecting to %s...", options.host_name.c_str());
        std::fflush(streams.out);
        if (!options.dry_run) {
            if (!tcp.open(options.host_name, tcp_port)) {
                std::fprintf(streams.err, "failed to connect\n");
                return kExitUsage;
            }
            channel = &tcp;
        }
        std::fprintf(streams.out, "success\n");
    } else {
        std::fprintf(streams.out, "Attempting connection on %s at %s...", options.device_name.c_str(),
                     options.rate_text.c_str());
        std::fflush(streams.out);
        if (!options.dry_run) {
            if (!serial.open(options.device_name, options.rate)) {
                std::fprintf(streams.err, "serial device %s could not be opened\n", options.device_name.c_str());
                return kExitUsage;
            }
            // Here channel is not yet set, so the close after the load would not reach the serial
            // device; it is closed at this point instead.
            if (!serial.autobaud()) {
                std::fprintf(streams.err, "autobaud failed\n");
                serial.close();
                return kExitUsage;
            }
            channel = &serial;
        }
        std::fprintf(streams.out, "connected\n");
    }
    std::fflush(streams.out);
    std::fprintf(streams.err,
                 "\nWARNING: Don't interrupt this firmware update or the flash memory \n"
                 "may be left in an unrecoverable state requiring factory repair.\n\n");
    std::fflush(streams.err);
    // From here on a console interrupt cannot break the load off.
    platform::ignoreCtrlC();

    // The load's result alone picks exit 0 or 3, and the channel is closed whichever it is.
    bool loaded = run_load(load_file.file, channel, options.boot, options.debug, streams);
    if (channel != nullptr) {
        channel->close();
    }
    std::fflush(streams.out);
    std::fflush(streams.err);
    return loaded ? kExitOk : kExitLoadFailed;
}

}  // namespace flashpush
