#include "imagebuild/paths/kit_paths.h"

#include <algorithm>
#include <cstring>

#include "platform/base/read_file.h"
#include "platform/base/write_file.h"
#include "platform/drives/path_convert.h"

namespace imagebuild {

std::string KitForm(std::string_view path, const platform::DriveTable& drives) {
    const auto drive = platform::toAbsoluteDriveForm(path, drives);
    if (drive) return drive.path;
    std::string form = platform::absolutePath(path, drives);
    std::replace(form.begin(), form.end(), '/', '\\');
    return form;
}

std::string NativePath(std::string_view path, const platform::DriveTable& drives) {
    return platform::nativePathOrEmpty(path, drives);
}

FILE* OpenKitFile(std::string_view path, const char* mode, const platform::DriveTable& drives) {
    std::string native = NativePath(path, drives);
    if (native.empty() || std::strchr(mode, '+') != nullptr) return nullptr;
    // A file read by the builder is a regular file: a directory never reads as an empty one. A file
    // it writes is one too: a FIFO, a device or a link standing at its name is left alone.
    if (mode[0] != 'r' && mode[0] != 'w') return nullptr;
    platform::Result<FILE*> opened = mode[0] == 'r' ? platform::openForReading(native)
                                                    : platform::openForWriting(native, platform::WriteMode::Overwrite);
    return opened ? *opened : nullptr;
}

bool FinishWrite(FILE* file) {
    const bool good = std::ferror(file) == 0;
    return platform::closeOverwritten(file) && good;
}

}  // namespace imagebuild
