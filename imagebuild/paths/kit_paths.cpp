#include "imagebuild/paths/kit_paths.h"

#include <algorithm>
#include <filesystem>

#include "platform/drives/path_convert.h"

namespace imagebuild {

std::string KitForm(std::string_view path, const platform::DriveTable& drives) {
    std::string candidate(path);
    if (!platform::isDriveFormPath(path)) {
        std::replace(candidate.begin(), candidate.end(), '\\', '/');
        std::error_code ec;
        auto absolute = std::filesystem::absolute(candidate, ec);
        if (!ec) candidate = absolute.lexically_normal().string();
    }
    auto drive = platform::toDriveForm(candidate, drives);
    std::string form = drive ? drive.path : candidate;
    std::replace(form.begin(), form.end(), '/', '\\');
    return form;
}

std::string NativePath(std::string_view path, const platform::DriveTable& drives) {
    auto native = platform::toNativePath(path, drives);
    return native ? native.path : std::string();
}

FILE* OpenKitFile(std::string_view path, const char* mode, const platform::DriveTable& drives) {
    std::string native = NativePath(path, drives);
    if (native.empty()) return nullptr;
    return std::fopen(native.c_str(), mode);
}

bool FinishWrite(FILE* file) {
    bool good = std::ferror(file) == 0;
    if (std::fflush(file) != 0) good = false;
    if (std::fclose(file) != 0) good = false;
    return good;
}

}  // namespace imagebuild
