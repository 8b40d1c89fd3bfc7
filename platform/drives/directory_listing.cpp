#include "platform/drives/directory_listing.h"

#include "platform/text/ascii.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace platform {

bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& out, int* error) {
    out.clear();
    const int dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = dirFd >= 0 ? ::fdopendir(dirFd) : nullptr;
    if (!dir) {
        if (error) *error = errno;
        if (dirFd >= 0) ::close(dirFd);
        return false;
    }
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
    if (readError != 0) {
        if (error) *error = readError;
        out.clear();
        return false;
    }
    std::sort(out.begin(), out.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        const int c = ascii::compareIgnoringCase(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    if (error) *error = 0;
    return true;
}

}  // namespace platform
