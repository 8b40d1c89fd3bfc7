#include "imagebuild/paths/kit_paths.h"

#include <algorithm>
#include <cstring>

#include "platform/base/read_file.h"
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
    if (native.empty()) return nullptr;
    if (mode[0] == 'r' && std::strchr(mode, '+') == nullptr) {
        // A file read by the builder is a regular file: a directory never reads as an empty one.
        platform::Result<FILE*> opened = platform::openForReading(native);
        return opened ? *opened : nullptr;
    }
    return std::fopen(native.c_str(), mode);
}

bool FinishWrite(FILE* file) {
    bool good = std::ferror(file) == 0;
    if (std::fflush(file) != 0) good = false;
    if (std::fclose(file) != 0) good = false;
    return good;
}

}  // namespace imagebuild
