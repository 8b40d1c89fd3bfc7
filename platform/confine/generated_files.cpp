#include "platform/confine/generated_files.h"

#include "platform/base/unique_fd.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::confine {

namespace {

constexpr int kMaxDepth = 64;

// Which mount a directory lies on. A bind mount of a directory of the same file system has the
// same device number, so the kernel's mount id tells them apart; only where the kernel gives no
// mount id does the device number stand in.
struct MountOf {
    bool byMountId = false;
    std::uint64_t value = 0;
    bool operator==(const MountOf&) const = default;
};

MountOf mountOf(int fd) {
    struct statx stx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &stx) == 0 &&
        (stx.stx_mask & STATX_MNT_ID) != 0) {
        return {true, stx.stx_mnt_id};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {false, ~std::uint64_t{0}};
    return {false, static_cast<std::uint64_t>(st.st_dev)};
}

void walk(UniqueFd opened, const MountOf& tree, const FileNameMatch& matches, RemovalReport& report, int depth) {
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
            // A file system mounted below the tree is not part of it.
            if (child && mountOf(child.get()) == tree) walk(std::move(child), tree, matches, report, depth + 1);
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
    const MountOf tree = mountOf(opened.get());
    walk(std::move(opened), tree, matches, local, 0);
    if (report) *report = local;
    return {};
}

}  // namespace platform::confine
