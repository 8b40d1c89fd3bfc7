// Kiprel: packs the game's arguments into the boot info file bi2.bin.

#include "bootinfo/argument_block.h"
#include "bootinfo/boot_info_file.h"
#include "bootinfo/boot_info_tool.h"
#include "bootinfo/unused_arguments.h"
#include "platform/bytes/big_endian.h"

#include "platform/console/console.h"

#include <getopt.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bootinfo {

namespace {

// The code passed to installBreakHandlers. It differs from the word setter's 123.
constexpr int kExitBreak = 124;
// One option string serves both getopt and FirstUnusedArgument, so both read the command line the
// same way. 'a' takes no value.
constexpr const char* kOptions = "vd:f:ho:a";

void PrintUsage(const std::string& program) {
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, "Usage:  %s {-d driveletter | -o outfile}\n", program.c_str());
    std::fprintf(stderr, "                  [-hv]\n");
    std::fprintf(stderr, "                  [-f firstArg]\n");
    std::fprintf(stderr, "                  [-a argument list ...]\n");
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, "    -d   Specifies the drive letter for the emulation drive\n");
    std::fprintf(stderr, "    -o   Specifies output file (defaults to <driveletter>:/bi2.bin)\n");
    std::fprintf(stderr, "    -h   Prints this message and exit\n");
    std::fprintf(stderr, "    -v   Turns on verbose mode\n");
    std::fprintf(stderr, "    -f   Specifies the first argument to pass (defaults to \"default.bxe\"\n");
    std::fprintf(stderr,
                 "    -a   Specifies the argument list (all the arguments after this option are passed to app.)\n");
    PrintUsageClosing();
}

int UsageError(const std::string& program) {
    PrintUsage(program);
    return kExitUsage;
}

}  // namespace

int KiprelMain(int argc, char** argv) {
    platform::installBreakHandlers(kExitBreak, kExitBreak);

    const std::string program = ProgramNameFrom(argc > 0 ? argv[0] : "");
    // getopt reorders argv; the check for arguments nobody would read looks at the order as given.
    const std::vector<char*> given(argv, argv + argc);

    const char* driveValue = nullptr;
    const char* outValue = nullptr;
    const char* firstArg = nullptr;
    bool verbose = false;
    bool argumentList = false;
    int option;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the command line is read before anything else runs
    while (!argumentList && (option = getopt(argc, argv, kOptions)) != -1) {
        switch (option) {
            case 'v': verbose = true; break;
            case 'd':
            case 'o':
            case 'f':
                if (!TakeOptionValue(program, option, optarg,
                                     option == 'd'   ? driveValue
                                     : option == 'o' ? outValue
                                                     : firstArg)) {
                    return UsageError(program);
                }
                break;
            case 'a': argumentList = true; break;
            case 'h': PrintUsage(program); return kExitDone;
            default:
                std::fprintf(stderr, "%s: ERROR:-%c No such option\n", program.c_str(), '?');
                return UsageError(program);
        }
    }
    // The check runs on the argv copy in its given order. A non-null result names the offending
    // word, which is printed before the usage and exit code 1.
    if (const char* unused = FirstUnusedArgument(argc, given.data(), kOptions, 'a')) {
        std::fprintf(stderr, "%s: ERROR:Unexpected argument %s (the argument list follows -a)\n", program.c_str(),
                     unused);
        return UsageError(program);
    }
    std::vector<const char*> gameArgs;
    if (argumentList) {
        // The list starts at optind of the possibly reordered argv. If -a is the last word, the
        // list is empty and the block holds only firstArg.
        for (int i = optind; i < argc; ++i) {
            gameArgs.push_back(argv[i]);
        }
    }

    if (verbose) {
        PrintBanner(program, "Argument packer for the development console's bi2.bin", __DATE__, __TIME__);
    }
    // The default is applied after the banner. It is packed only when -a was given.
    if (firstArg == nullptr) {
        firstArg = "default.bxe";
    }
    return UpdateBootInfo(program, driveValue, outValue, verbose, PrintUsage, [&](std::uint8_t* buffer, bool existing) {
        // The clear runs only when a file was read. Otherwise the buffer is still all zeros.
        if (existing) {
            ClearArgumentBlock(buffer);
        }
        // Without -a, offset word 0 marks that there is no block. Any old block bytes were already
        // zeroed above.
        if (!argumentList) {
            platform::bigendian::store32(buffer + kArgumentBlockOffsetWord, 0);
        } else if (!PackArgumentBlock(buffer, firstArg, gameArgs)) {
            std::fprintf(stderr, "%s: ERROR: Argument list is too long\n", program.c_str());
            return UsageError(program);
        }
        return static_cast<int>(kExitDone);
    });
}

}  // namespace bootinfo

// The program entry point. It forwards to KiprelMain, whose return value becomes the exit code.
int main(int argc, char** argv) { return bootinfo::KiprelMain(argc, argv); }
