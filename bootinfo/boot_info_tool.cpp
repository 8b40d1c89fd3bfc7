/*
 * Holds the parts the two boot info tools share: the length check on option values, the banner and
 * the usage ending, and the run that updates the file. UpdateBootInfo chooses the output path,
 * allocates one zeroed buffer, loads any existing file into it, hands it to the caller's edit, and
 * stores it. Each step runs only while the result so far is kExitDone, so the first failing step's
 * code is returned and the later steps are skipped.
 */
#include "bootinfo/boot_info_tool.h"

#include "bootinfo/boot_info_file.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace bootinfo {

bool TakeOptionValue(const std::string& program, int option, const char* value, const char*& slot) {
    // For -d the limit is 287 - 9 = 278, so the value plus ":/bi2.bin" still fits in
    // kMaxOptionValueLength.
    const std::size_t limit = option == 'd' ? kMaxOptionValueLength - std::strlen(":/bi2.bin") : kMaxOptionValueLength;
    if (std::strlen(value) > limit) {
        std::fprintf(stderr, "%s: ERROR:-%c value is too long\n", program.c_str(), option);
        return false;
    }
    slot = value;
    return true;
}

void PrintBanner(const std::string& program, const char* description, const char* date, const char* time) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), description);
    std::fprintf(stderr, "Built : %s %s\n", date, time);
}

void PrintUsageClosing() {
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, "  Either -d or -o should always be specified.\n");
    std::fprintf(stderr, "  If both are specified, -d is ignored\n");
    std::fprintf(stderr, "\n");
}

int UpdateBootInfo(const std::string& program, const char* driveValue, const char* outValue, bool verbose,
                   void (*printUsage)(const std::string& program),
                   const std::function<int(std::uint8_t* buffer, bool existing)>& edit) {
    std::string shown;
    if (!ChooseBootInfoOutput(program, driveValue, outValue, shown)) {
        printUsage(program);
        return kExitUsage;
    }
    // The trailing () zero-fills the array, which LoadBootInfo needs for a missing or wrong-sized
    // file. With nothrow, a failed allocation yields null instead of throwing.
    const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kBootInfoSize]());
    if (!buffer) {
        std::fprintf(stderr, "malloc failed\n");
        return kExitNoMemory;
    }
    const BootInfoTarget target = MakeBootInfoTarget(shown);
    bool existing = false;
    // existing is set only when a file of the right size was read. It is then passed to edit and
    // decides in-place writing in StoreBootInfo.
    int result = LoadBootInfo(program, target, buffer.get(), existing);
    if (result == kExitDone) {
        result = edit(buffer.get(), existing);
    }
    // A nonzero code from edit, such as the packer's usage exit, means nothing is written.
    if (result == kExitDone) {
        result = StoreBootInfo(target, buffer.get(), existing);
    }
    if (result == kExitDone && verbose) {
        std::fprintf(stderr, "\nDone\n");
    }
    return result;
}

}  // namespace bootinfo
