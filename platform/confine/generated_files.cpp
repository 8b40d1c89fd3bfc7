#include "platform/confine/generated_files.h"

#include "platform/base/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::confine {

namespace {

constexpr int kMaxDepth = 64;

void walk(UniqueFd opened, const FileNameMatch& matches, RemovalReport& report, int depth) {
    DIR* dir = ::fdopendir(opened.get());
    if (!dir) return;
    const int dirFd = opened.release();  // the stream owns it now; closedir closes it
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st {};
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth >= kMaxDepth) continue;
            UniqueFd child(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child) walk(std::move(child), matches, report, depth + 1);
            continue;
        }
        if (!S_ISREG(st.st_mode) || !matches(name)) continue;
        // Removing a file takes only the directory's write permission, whatever the file's mode:
        // a hidden read-only file is left alone on purpose.
        if ((st.st_mode & S_IWUSR) == 0 && name[0] == '.') {
            ++report.kept;
            continue;
        }
        if (::unlinkat(dirFd, name, 0) == 0)
            ++report.removed;
        else
            ++report.kept;
    }
    ::closedir(dir);
}

}  // namespace

Status removeGeneratedFiles(const std::string& root, const FileNameMatch& matches, RemovalReport* report) {
    RemovalReport local;
    UniqueFd opened(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened) return Status::fromErrno(errno, "cannot open " + root);
    walk(std::move(opened), matches, local, 0);
    if (report) *report = local;
    return {};
}

}  // namespace platform::confine
