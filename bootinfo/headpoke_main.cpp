// Headpoke: sets one 32-bit big-endian word of the boot info file bi2.bin.

#include "bootinfo/boot_info_file.h"
#include "bootinfo/boot_info_tool.h"
#include "platform/bytes/big_endian.h"

#include "platform/console/console.h"

#include <getopt.h>

#include <cstdio>
#include <string>

namespace bootinfo {

namespace {

// The code passed to installBreakHandlers. It differs from the argument packer's 124.
constexpr int kExitBreak = 123;
// The word must lie inside the file: offsets up to kBootInfoSize - 4.
constexpr std::uint32_t kOffsetLimit = kBootInfoSize - 3;

// The usage text. It is passed to UpdateBootInfo as well, so the missing-output error can print
// it.
void PrintUsage(const std::string& program) {
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, "Usage:  %s {-d driveletter | -o outfile} [-h] offset data\n", program.c_str());
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, "    -d        Specifies the drive letter for the emulation drive\n");
    std::fprintf(stderr, "    -o        Specifies output file (defaults to <driveletter>:/bi2.bin)\n");
    std::fprintf(stderr, "    -h        Prints this message and exit\n");
    std::fprintf(stderr, "    -v        Turns on verbose mode\n");
    std::fprintf(stderr, "    offset    Location where to modify\n");
    std::fprintf(stderr, "    data      Data to set to the location\n");
    PrintUsageClosing();
}

// Prints the usage and yields exit code 1 for every command-line error.
int UsageError(const std::string& program) {
    PrintUsage(program);
    return kExitUsage;
}

}  // namespace

int HeadpokeMain(int argc, char** argv) {
    platform::installBreakHandlers(kExitBreak, kExitBreak);

    // When argc is 0, the program name is empty.
    const std::string program = ProgramNameFrom(argc > 0 ? argv[0] : "");
    const char* driveValue = nullptr;
    const char* outValue = nullptr;
    bool verbose = false;
    int option;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the command line is read before anything else runs
    while ((option = getopt(argc, argv, "vd:ho:")) != -1) {
        switch (option) {
            case 'v': verbose = true; break;
            case 'd':
            case 'o':
                // The stored pointer refers into argv and is not copied.
                if (!TakeOptionValue(program, option, optarg, option == 'd' ? driveValue : outValue)) {
                    return UsageError(program);
                }
                break;
            case 'h': PrintUsage(program); return kExitDone;
            default:
                // '?' is printed as a literal, because getopt returns '?' both for an unknown
                // option and for -d or -o without a value.
                std::fprintf(stderr, "%s: ERROR:-%c No such option\n", program.c_str(), '?');
                return UsageError(program);
        }
    }
    // Exactly two operands must follow the options, in this order: offset, then data.
    if (argc - optind != 2) {
        std::fprintf(stderr, "%s: You need to specify offset and data\n", program.c_str());
        return UsageError(program);
    }
    // Both values accept decimal, 0x hex or leading-0 octal. A negative offset wraps, so "-1"
    // becomes 0xFFFFFFFF and fails the range check below.
    const std::uint32_t offset = ParseUnsigned32(argv[optind]);
    const std::uint32_t data = ParseUnsigned32(argv[optind + 1]);
    // The limit is 8189, so the largest offset, 8188, writes bytes 8188 to 8191. The offset need
    // not be a multiple of 4.
    if (offset >= kOffsetLimit) {
        // The casts to int match %d. The unsigned values go to %x unchanged.
        std::fprintf(stderr, "%s: Specified offset %d(0x%04x) is out of range. Need to be less than %d(0x%04x)\n",
                     program.c_str(), static_cast<int>(offset), offset, static_cast<int>(kOffsetLimit), kOffsetLimit);
        return UsageError(program);
    }

    if (verbose) {
        PrintBanner(program, "Boot info word setter for the development console's bi2.bin", __DATE__, __TIME__);
    }
    // The edit ignores whether a file existed. The word overwrites either the file's bytes or
    // zeros, and the rest of the buffer is written back as read.
    return UpdateBootInfo(program, driveValue, outValue, verbose, PrintUsage, [&](std::uint8_t* buffer, bool) {
        platform::bigendian::store32(buffer + offset, data);
        return static_cast<int>(kExitDone);
    });
}

}  // namespace bootinfo

int main(int argc, char** argv) { return bootinfo::HeadpokeMain(argc, argv); }
