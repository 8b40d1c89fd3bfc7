#include "bootinfo/boot_info_file.h"

#include "platform/base/error_text.h"
#include "platform/base/read_file.h"
#include "platform/base/write_file.h"
#include "platform/drives/path_convert.h"
#include "platform/text/ascii.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace bootinfo {

namespace {

// The runtime's standard error form: the word, a colon, a blank and the system's text.
void ReportError(const char* word, int error) {
    std::fprintf(stderr, "%s: %s\n", word, platform::errorText(error).c_str());
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    return 99;
}

}  // namespace

std::string ProgramNameFrom(const char* argv0) {
    if (argv0 == nullptr) {
        return {};
    }
    const char* slash = std::strrchr(argv0, '/');
    return slash != nullptr ? slash + 1 : argv0;
}

std::uint32_t ParseUnsigned32(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    const char* p = text;
    // White space as strtoul skips it in the "C" locale, whatever locale is in force.
    while (platform::ascii::isSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    std::uint64_t value = 0;
    bool overflow = false;
    for (; DigitValue(*p) < base; ++p) {
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(*p));
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;  // keeps the product bounded; the result saturates anyway
        }
    }
    if (overflow) {
        return 0xFFFFFFFFu;
    }
    const std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    return negative ? static_cast<std::uint32_t>(0u - magnitude) : magnitude;
}

BootInfoTarget MakeBootInfoTarget(const std::string& shown) {
    BootInfoTarget target;
    target.shown = shown;
    platform::NativePath native = platform::toNativePath(shown);
    if (native) {
        target.native = native.path;
    }
    return target;
}

bool ChooseBootInfoOutput(const std::string& program, const char* driveValue, const char* outValue,
                          std::string& shown) {
    if (outValue != nullptr) {
        if (driveValue != nullptr) {
            std::fprintf(stderr, "%s: WARNING:-d and -o are specified at the same time. Ignore -d\n", program.c_str());
        }
        shown = outValue;
        return true;
    }
    if (driveValue != nullptr) {
        shown = std::string(driveValue) + ":/bi2.bin";
        return true;
    }
    std::fprintf(stderr, "%s: ERROR:You need to specify -d option when you don't use -o option\n", program.c_str());
    return false;
}

int LoadBootInfo(const std::string& program, const BootInfoTarget& target, std::uint8_t* buffer, bool& inPlace) {
    inPlace = false;
    if (!target.native) {
        return kExitDone;  // a drive the table does not know holds no file
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(*target.native, error);
    if (error) {
        if (error.value() == ENOENT) {
            return kExitDone;
        }
        ReportError("stat", error.value());
        return kExitStat;
    }
    // Only a regular file has a size that counts; a directory is never a boot info file.
    std::uintmax_t size = 0;
    if (std::filesystem::is_regular_file(status)) {
        size = std::filesystem::file_size(*target.native, error);
        if (error) {
            ReportError("stat", error.value());
            return kExitStat;
        }
    }
    if (size != static_cast<std::uintmax_t>(kBootInfoSize)) {
        std::fprintf(stderr, "%s: WARNING: Found %s but the size is not %d: throw it away\n", program.c_str(),
                     target.shown.c_str(), kBootInfoSize);
        return kExitDone;
    }
    // The name was looked at above; what is opened must still be a regular file, so that a FIFO
    // put there meanwhile is refused without waiting for a writer.
    const platform::Result<std::FILE*> opened = platform::openForReading(*target.native);
    if (!opened) {
        const int openError = opened.status().errorNumber();
        ReportError("open", openError != 0 ? openError : EIO);
        return kExitOpen;
    }
    std::FILE* file = *opened;
    errno = 0;
    const std::size_t read = std::fread(buffer, 1, kBootInfoSize, file);
    if (read != static_cast<std::size_t>(kBootInfoSize)) {
        const int readError = std::ferror(file) && errno != 0 ? errno : EIO;
        std::fclose(file);
        ReportError("read", readError);
        return kExitRead;
    }
    if (std::fclose(file) != 0) {
        ReportError("close", errno != 0 ? errno : EIO);
        return kExitClose;
    }
    inPlace = true;
    return kExitDone;
}

int StoreBootInfo(const BootInfoTarget& target, const std::uint8_t* buffer, bool inPlace) {
    if (!target.native) {
        ReportError("open", ENOENT);
        return kExitOpen;
    }
    // Only a regular file is written: a FIFO, a device or a link at the path is refused at once.
    const platform::Result<std::FILE*> opened = platform::openForWriting(
        *target.native, inPlace ? platform::WriteMode::InPlace : platform::WriteMode::Truncate);
    if (!opened) {
        const int openError = opened.status().errorNumber();
        ReportError("open", openError != 0 ? openError : EIO);
        return kExitOpen;
    }
    std::FILE* file = *opened;
    // Unbuffered, so that a short write shows at the write itself rather than at the close.
    std::setvbuf(file, nullptr, _IONBF, 0);
    errno = 0;
    const std::size_t written = std::fwrite(buffer, 1, kBootInfoSize, file);
    if (written != static_cast<std::size_t>(kBootInfoSize)) {
        const int writeError = errno != 0 ? errno : EIO;
        std::fclose(file);
        ReportError("write", writeError);
        return kExitWrite;
    }
    errno = 0;
    if (std::fclose(file) != 0) {
        ReportError("close", errno != 0 ? errno : EIO);
        return kExitClose;
    }
    return kExitDone;
}

}  // namespace bootinfo
