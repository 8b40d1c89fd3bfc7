// Headpoke: sets one 32-bit big-endian word of the boot info file bi2.bin.

#include "bootinfo/boot_info_file.h"

#include "platform/console/console.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int kExitBreak = 123;
// The word must lie inside the file: offsets up to kBootInfoSize - 4.
constexpr std::uint32_t kOffsetLimit = kBootInfoSize - 3;

void PrintUsage(const std::string& program)
{
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, "Usage:  %s {-d driveletter | -o outfile} [-h] offset data\n", program.c_str());
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, "    -d        Specifies the drive letter for the emulation drive\n");
    std::fprintf(stderr, "    -o        Specifies output file (defaults to <driveletter>:/bi2.bin)\n");
    std::fprintf(stderr, "    -h        Prints this message and exit\n");
    std::fprintf(stderr, "    -v        Turns on verbose mode\n");
    std::fprintf(stderr, "    offset    Location where to modify\n");
    std::fprintf(stderr, "    data      Data to set to the location\n");
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, "  Either -d or -o should always be specified.\n");
    std::fprintf(stderr, "  If both are specified, -d is ignored\n");
    std::fprintf(stderr, "\n");
}

int UsageError(const std::string& program)
{
    PrintUsage(program);
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    platform::installBreakHandlers(kExitBreak, kExitBreak);

    const std::string program = ProgramNameFrom(argc > 0 ? argv[0] : "");
    const char* driveValue = nullptr;
    const char* outValue = nullptr;
    bool verbose = false;
    int option;
    while ((option = getopt(argc, argv, "vd:ho:")) != -1) {
        switch (option) {
        case 'v':
            verbose = true;
            break;
        case 'd':
        case 'o': {
            const std::size_t limit = option == 'd' ? kMaxOptionValueLength - 9 : kMaxOptionValueLength;
            if (std::strlen(optarg) > limit) {
                std::fprintf(stderr, "%s: ERROR:-%c value is too long\n", program.c_str(), option);
                return UsageError(program);
            }
            (option == 'd' ? driveValue : outValue) = optarg;
            break;
        }
        case 'h':
            PrintUsage(program);
            return kExitDone;
        default:
            std::fprintf(stderr, "%s: ERROR:-%c No such option\n", program.c_str(), '?');
            return UsageError(program);
        }
    }
    if (argc - optind != 2) {
        std::fprintf(stderr, "%s: You need to specify offset and data\n", program.c_str());
        return UsageError(program);
    }
    const std::uint32_t offset = ParseUnsigned32(argv[optind]);
    const std::uint32_t data = ParseUnsigned32(argv[optind + 1]);
    if (offset >= kOffsetLimit) {
        std::fprintf(stderr, "%s: Specified offset %d(0x%04x) is out of range. Need to be less than %d(0x%04x)\n",
                     program.c_str(), static_cast<int>(offset), offset, static_cast<int>(kOffsetLimit),
                     kOffsetLimit);
        return UsageError(program);
    }

    if (verbose) {
        std::fprintf(stderr, "%s: Boot info word setter for the development console's bi2.bin\n", program.c_str());
        std::fprintf(stderr, "Built : %s %s\n", __DATE__, __TIME__);
    }

    std::string shown;
    if (!ChooseBootInfoOutput(program, driveValue, outValue, shown)) {
        return UsageError(program);
    }
    std::uint8_t* buffer = new (std::nothrow) std::uint8_t[kBootInfoSize]();
    if (buffer == nullptr) {
        std::fprintf(stderr, "malloc failed\n");
        return kExitNoMemory;
    }
    const BootInfoTarget target = MakeBootInfoTarget(shown);
    bool inPlace = false;
    int result = LoadBootInfo(program, target, buffer, inPlace);
    if (result == kExitDone) {
        WriteBigEndian32(buffer + offset, data);
        result = StoreBootInfo(target, buffer, inPlace);
    }
    delete[] buffer;
    if (result == kExitDone && verbose) {
        std::fprintf(stderr, "\nDone\n");
    }
    return result;
}
