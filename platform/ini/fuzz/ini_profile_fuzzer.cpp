// Any file content reads without fault and never writes past the caller's buffer.
#include "platform/ini/ini_profile.h"
#include "platform/tmpfile/temp_file.h"

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto file = platform::TempFile::create("ini-fuzz-");
    if (!file) return 0;
    if (::ftruncate(file->fd(), 0) != 0 || ::pwrite(file->fd(), data, size, 0) != static_cast<ssize_t>(size)) return 0;
    const char* path = file->path().c_str();
    for (std::size_t bufferSize : {0u, 1u, 2u, 7u, 64u}) {
        char buffer[72];
        std::memset(buffer, 0x5A, sizeof buffer);
        const char* sections[] = {"General", nullptr, "CommandLine"};
        const char* keys[] = {"DvdRoot", nullptr, "fa0"};
        for (const char* section : sections) {
            for (const char* key : keys) {
                const std::size_t n = platform::getProfileString(section, key, "dflt", buffer, bufferSize, path);
                if (bufferSize > 0 && n >= bufferSize) std::abort();
                for (std::size_t i = bufferSize; i < sizeof buffer; ++i) {
                    if (buffer[i] != 0x5A) std::abort();
                }
            }
        }
    }
    (void)platform::getProfileInt("General", "FstStart", 5, path);
    (void)platform::getProfileSectionNames(path);
    return 0;
}
