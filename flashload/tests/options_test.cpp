/*
 * Tests flashpush::run, the command-line entry point, by passing it argv, a TCP port and the
 * streams of a Captured object, then comparing the exit code and the exact standard output and
 * error. A table covers conflicting options, usage errors, missing or unopenable load files,
 * simulated loads over serial and Ethernet, and real connection failures. Further tests check the
 * -debug listing of every header, including the termination header, and that a truncated file or a
 * failing read ends the load with kExitLoadFailed and the code -2.
 */
#include <gtest/gtest.h>

#include "flashload/flashpush.h"
#include "flashload/flashpush_options.h"
#include "platform/net/socket.h"
#include "test_support.h"

namespace {

using namespace flashload_test;

// The usage text, line by line; it begins with an empty line and ends with two.
std::string usage_lines() {
    const char* lines[] = {
        "",
        "usage: Flashpush [options] ldr_file",
        "",
        "  options",
        "",
        "      -hostname hostname  Use this option and argument to specify ethernet",
        "                          hostname of the target device. Do not use with",
        "                          -serial. -hostname or -serial is required.",
        "",
        "      -serial             Use this option to specify target is connected to",
        "                          a serial port.  Do not use with -hostname.",
        "                          -hostname or -serial is required.",
        "",
        "      -port serport       Specify serial port when connecting to target via",
        "                          serial port.  Use full pathname of specific serial",
        "                          port device.",
        "                          COM1 is default. Valid only if -serial used.",
        "",
        "      -rate serrate       Specify serial baud rate.  Valid only if -serial used.",
        "",
        "      -boot               Reboot device after this load.",
        "",
        "",
    };
    // Each entry gets a newline, so the empty entries become blank lines and the two at the end
    // give the two trailing newlines.
    std::string text;
    for (const char* line : lines) {
        text += std::string(line) + "\n";
    }
    return text;
}
// Built once, before any test runs, so every table row can compare against it.
const std::string kUsage = usage_lines();
// This warning goes to standard error before a load starts, so it appears both after successful
// simulated loads and before load failures.
const std::string kWarning =
    "\nWARNING: Don't interrupt this firmware update or the flash memory \n"
    "may be left in an unrecoverable state requiring factory repair.\n\n";

TEST(FlashpushCommandLineTest, OptionsAsATable) {
    TempFile file(file_bytes({data_record(0x100, {9, 8, 7})}));
    const std::string& ldr = file.path();
    // The file's directory can be named as a load path that exists but cannot be opened as a load
    // file.
    const std::string dir = ldr.substr(0, ldr.rfind('/'));
    uint16_t closed_port;
    {
        // Listening on port 0 picks a free port; once the socket is closed at the end of the block
        // nothing listens there, so connecting to it is refused.
        platform::net::Socket s = platform::net::listenTcp(0).valueOr(platform::net::Socket());
        closed_port = platform::net::localPort(s);
    }
    const std::string long_host(60, 'h');
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string out;  // "*" prefix: the output must contain the rest
        std::string err;
    };
    // Short forms -h, -s, -r and -p are accepted, and so is -hostxyz for -hostname. -rate is valid
    // only with -serial, and the load file must be the last argument, so a trailing -boot gives
    // the usage text. -version prints to standard output yet still exits 1, and -? prints the
    // usage with exit code 0 whatever follows it. File problems exit with 2. Simulated serial
    // loads default to COM1 at 38400.
    const std::vector<Case> cases = {
        {{"-h", "myhost", "-s", ldr}, 1, "", "Incompatible options were specified\n"},
        {{"-serial", "-hostxyz", "myhost", ldr}, 1, "", "Incompatible options were specified\n"},
        {{"-h", "myhost", "-rate", "9600", ldr}, 1, "", "Incompatible options were specified\n"},
        {{"-rate", "14400", ldr}, 1, "", kUsage},
        {{"-serial", ldr, "-boot"}, 1, "", kUsage},
        {{"-serial", "-x", ldr}, 1, "", kUsage},
        {{"-hostname"}, 1, "", kUsage},
        {{"-port"}, 1, "", kUsage},
        {{"-version"}, 1, "Flashpush version 1.6\n", "Ethernet or serial option(s) not specified\n"},
        {{"-version", "-rate", "14400"}, 1, "Flashpush version 1.6\n", kUsage},
        {{"-?", "-rate", "14400"}, 0, kUsage, ""},
        {{"-rate", "9600", "-?", "-bogus"}, 0, kUsage, ""},
        {{"-serial"}, 2, "", "input file not specified\n"},
        {{"-h", "", ldr}, 1, "", "Ethernet hostname was not provided\n"},
        {{"-serial", "/nonexistent/file.ldr"}, 2, "", "Cannot open file /nonexistent/file.ldr\n"},
        // An empty last argument does not begin with "-": it is the load file's name.
        {{"-serial", ""}, 2, "", "Cannot open file \n"},
        // A mistyped path naming a directory must not reboot the target with nothing loaded.
        {{"-h", "127.0.0.1", "-boot", dir}, 2, "", "Cannot open file " + dir + "\n"},
        {{"-serial", "/dev/null"}, 2, "", "Cannot open file /dev/null\n"},
        {{"-simulate", "-port", "COM2", ldr},
         0,
         "Attempting connection on COM2 at 38400...connected\nWriting load block 0...\nLoad complete.\n",
         kWarning},
        {{"-simulate", "-r", "115200", ldr}, 0, "*Attempting connection on COM1 at 115200...connected\n", kWarning},
        {{"-simulate", "-h", long_host, ldr}, 0, "*connecting to " + long_host + "...success\n", kWarning},
        {{"-p", "/nonexistent/tty", ldr},
         1,
         "Attempting connection on /nonexistent/tty at 38400...",
         "serial device /nonexistent/tty could not be opened\n"},
        {{"-h", "127.0.0.1", ldr}, 1, "connecting to 127.0.0.1...", "failed to connect\n"},
        {{"-h", "no.such.host.invalid", ldr}, 1, "connecting to no.such.host.invalid...", "failed to connect\n"},
    };
    for (const Case& c : cases) {
        Captured captured;
        // argv[0] is the program name, as a real command line would have it.
        std::vector<std::string> argv = {"Flashpush"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string joined;
        for (const std::string& a : c.args) {
            joined += a + " ";
        }
        EXPECT_EQ(flashpush::run(argv, closed_port, captured.streams()), c.exit_code) << joined;
        // A leading '*' means the output only has to contain the rest of the string.
        if (!c.out.empty() && c.out[0] == '*') {
            EXPECT_NE(captured.out().find(c.out.substr(1)), std::string::npos) << joined << "\n" << captured.out();
        } else {
            EXPECT_EQ(captured.out(), c.out) << joined;
        }
        EXPECT_EQ(captured.err(), c.err) << joined;
    }
}

TEST(FlashpushCommandLineTest, DryRunListsEveryRecordAndTheTerminationHeader) {
    TempFile file(file_bytes({data_record(0x80001000, Bytes(0x20, 1)), header_only_record(0xABC)}));
    Captured captured;
    Record first = data_record(0x80001000, Bytes(0x20, 1));
    // With -simulate, the host "target" on port 1 still reports success, so no real connection is
    // made.
    EXPECT_EQ(flashpush::run({"Flashpush", "-simulate", "-debug", "-boot", "-h", "target", file.path()}, 1,
                             captured.streams()),
              0);
    // The expected text is built at run time because the CRCs come from the records.
    char expected[1024];
    // After the last record comes the termination header, with DestAddress and Length all ones,
    // Type 0 and a fixed Hdr CRC of 0xc0c8; it has no "Writing load block" line. The header-only
    // record lists Length 0x40 and Data CRC 0.
    std::snprintf(expected, sizeof expected,
                  "connecting to target...success\n"
                  "Writing load block 0...\n"
                  "    DestAddress = 0x80001000\n    Length      = 0x20\n    Type        = 0x1\n"
                  "    Data CRC    = 0x%x\n    Hdr CRC     = 0x%x\n"
                  "Writing load block 1...\n"
                  "    DestAddress = 0xabc\n    Length      = 0x40\n    Type        = 0x4\n"
                  "    Data CRC    = 0x0\n    Hdr CRC     = 0x%x\n"
                  "    DestAddress = 0xffffffff\n    Length      = 0xffffffff\n    Type        = 0x0\n"
                  "    Data CRC    = 0x0\n    Hdr CRC     = 0xc0c8\n"
                  "Load complete.\n",
                  first.header.DataCRC, first.header.HdrCRC, header_only_record(0xABC).header.HdrCRC);
    EXPECT_EQ(captured.out(), expected);
    EXPECT_EQ(captured.err(), kWarning);
}

TEST(FlashpushCommandLineTest, TruncatedFileEndsTheLoadWithItsCode) {
    // Dropping 3 bytes cuts into the second record's data, so block 0 loads and the next read
    // returns -2.
    Bytes bytes = file_bytes({data_record(1, Bytes(10, 2)), data_record(2, Bytes(10, 3))});
    bytes.resize(bytes.size() - 3);
    TempFile file(bytes);
    Captured captured;
    EXPECT_EQ(flashpush::run({"Flashpush", "-simulate", "-serial", file.path()}, 1, captured.streams()),
              flashpush::kExitLoadFailed);
    EXPECT_EQ(captured.err(), kWarning + "Load of next block failed (-2)\n");
    // The load stops before the termination header, so the completion line is never printed.
    EXPECT_EQ(captured.out().find("Load complete."), std::string::npos);
}

TEST(FlashpushCommandLineTest, AReadErrorIsNoEndOfTheFile) {
    // A process's memory file is a regular file whose read from offset 0 fails.
    Captured captured;
    // This path opens, so it passes the file check, and the load's first record read fails.
    EXPECT_EQ(flashpush::run({"Flashpush", "-simulate", "-serial", "/proc/self/mem"}, 1, captured.streams()),
              flashpush::kExitLoadFailed);
    EXPECT_EQ(captured.err(), kWarning + "Load of next block failed (-2)\n");
    EXPECT_EQ(captured.out().find("Load complete."), std::string::npos);
}

}  // namespace
