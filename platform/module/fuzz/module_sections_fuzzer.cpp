// Any bytes, taken as a section or as a whole program file, read without fault.
#include "platform/module/string_table.h"
#include "platform/module/version_record.h"
#include "platform/tmpfile/temp_file.h"

#include <unistd.h>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)platform::parseVersionSection(data, data + size);
    (void)platform::StringTable::fromSection(data, data + size);

    static auto file = platform::TempFile::create("elf-fuzz-");
    if (!file) return 0;
    if (::ftruncate(file->fd(), 0) != 0 || ::pwrite(file->fd(), data, size, 0) != static_cast<ssize_t>(size)) return 0;
    (void)platform::readVersionRecordFromFile(file->path());
    (void)platform::StringTable::fromFile(file->path());
    return 0;
}
