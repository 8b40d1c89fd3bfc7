#include "platform/drives/directory_listing.h"

#include "platform/base/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

unsigned char foldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

int compareNamesIgnoringCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = foldCase(static_cast<unsigned char>(a[i]));
        const unsigned char y = foldCase(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

Result<std::vector<DirectoryEntry>> listDirectory(const std::string& path) {
    std::vector<DirectoryEntry> out;
    UniqueFd opened(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = opened ? ::fdopendir(opened.get()) : nullptr;
    if (!dir) return Status::fromErrno(errno);
    const int dirFd = opened.release();  // the stream owns it now
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        DirectoryEntry item;
        item.name = std::string(name);
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, 0) == 0) {
            if (S_ISDIR(st.st_mode)) {
                item.kind = DirectoryEntryKind::Directory;
            } else if (S_ISREG(st.st_mode)) {
                item.kind = DirectoryEntryKind::File;
                item.size = static_cast<std::uint64_t>(st.st_size);
            }
        }
        out.push_back(std::move(item));
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) return Status::fromErrno(readError);
    std::sort(out.begin(), out.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        const int c = compareNamesIgnoringCase(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return out;
}

}  // namespace platform
