/*
 * Makes nested directories with an exact mode and removes files or empty directories, turning
 * errno into a Status that names the path; a file already gone or a directory still holding
 * entries counts as an outcome, not a failure.
 */
#include "platform/base/directories.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace platform {

Status makeDirectories(const std::string& path, unsigned mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? Status() : Status::fromErrno(ENOTDIR, path + " is no directory");
    }
    const auto slash = path.find_last_of('/');
    // slash > 0 stops the recursion at "/" and for paths with no slash; "a/b/c" makes "a", then
    // "a/b", then "c".
    if (slash != std::string::npos && slash > 0) {
        if (Status made = makeDirectories(path.substr(0, slash), 0755); !made) return made;
    }
    // EEXIST is let through, since the directory may have appeared after the stat.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return Status::fromErrno(errno, "cannot make " + path);
    ::chmod(path.c_str(), mode);  // the umask must not widen or narrow what the caller asked for
    return {};
}

Status removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Status::fromErrno(errno, "cannot delete " + path);
    return {};
}

Result<bool> removeDirectoryIfEmpty(const std::string& path) {
    if (::rmdir(path.c_str()) == 0) return true;
    // rmdir may report a non-empty directory with either ENOTEMPTY or EEXIST.
    if (errno == ENOTEMPTY || errno == EEXIST) return false;
    return Status::fromErrno(errno, "cannot delete " + path);
}

}  // namespace platform
