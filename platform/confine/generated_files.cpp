#include "platform/confine/generated_files.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::confine {

namespace {

constexpr int kMaxDepth = 64;

void walk(int dirFd, const FileNameMatch& matches, RemovalReport& report, int depth) {
    // fdopendir takes over the descriptor; closedir closes it.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st {};
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth >= kMaxDepth) continue;
            const int child = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) walk(child, matches, report, depth + 1);
            continue;
        }
        if (!S_ISREG(st.st_mode) || !matches(name)) continue;
        const bool hidden = name[0] == '.';
        if ((st.st_mode & S_IWUSR) == 0) {
            if (hidden) {
                ++report.kept;
                continue;
            }
            // Not through a link, should the entry have been replaced by one since it was looked at.
            ::fchmodat(dirFd, name, (st.st_mode & 07777) | S_IRUSR | S_IWUSR, AT_SYMLINK_NOFOLLOW);
        }
        if (::unlinkat(dirFd, name, 0) == 0)
            ++report.removed;
        else
            ++report.kept;
    }
    ::closedir(dir);
}

}  // namespace

bool removeGeneratedFiles(const std::string& root, const FileNameMatch& matches, RemovalReport* report) {
    RemovalReport local;
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    walk(fd, matches, local, 0);
    if (report) *report = local;
    return true;
}

}  // namespace platform::confine
