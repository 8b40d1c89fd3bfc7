#include "common/tmp_file.h"

#include "common/string_helpers.h"
#include "platform/console/console.h"
#include "platform/tmpfile/temp_file.h"

#include <cerrno>

TmpFile::TmpFile(const char* prefix) {
    platform::Result<platform::TempFile> made = platform::TempFile::create(prefix != nullptr ? prefix : "");
    if (!made) {
        const int error = made.status().errorNumber();
        throw static_cast<unsigned long>(error != 0 ? error : EIO);
    }
    // The stream is opened by name over the file just made exclusively (mode 0600); the descriptor
    // of the creation is not needed beyond that.
    name = StrDup(made->path().c_str());
    // A program ended by Ctrl-C, Ctrl-Break, SIGTERM or SIGHUP runs no destructors; the break and
    // termination handlers remove the file then (when the program installed them). With all their
    // places taken, only such an end leaves this file behind.
    platform::ignoreStatus(platform::registerUnlinkOnBreak(name));
    errno = 0;
    file = std::fopen(name, "w+");
    if (file == nullptr) {
        const int openError = errno != 0 ? errno : EIO;
        platform::unregisterUnlinkOnBreak(name);
        FreeString(name);
        name = nullptr;
        throw static_cast<unsigned long>(openError);  // made removes the file
    }
    made->keep();
}

TmpFile::~TmpFile() {
    Close();
    if (name != nullptr) {
        std::remove(name);
        platform::unregisterUnlinkOnBreak(name);
        FreeString(name);
    }
}

void TmpFile::Close() {
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
}

std::FILE* TmpFile::Open(const char* mode) {
    if (name == nullptr || mode == nullptr) {
        return nullptr;
    }
    Close();
    file = std::fopen(name, mode);
    return file;
}

std::FILE* TmpFile::GetFile() const { return file; }

const char* TmpFile::GetName() const { return name; }
