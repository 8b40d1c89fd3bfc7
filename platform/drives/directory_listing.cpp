/*
 * Reads a directory's entries, leaving out "." and "..", into DirectoryEntry values. When an
 * expected identity is given, the opened descriptor itself is checked, so the listing is of that
 * very directory. KindsUnsorted takes kinds from readdir's d_type where it can and skips stat.
 * Other details stat each name. Sizes also orders the result by lowercased name, with byte order
 * breaking ties.
 */
#include "platform/drives/directory_listing.h"

#include "platform/base/unique_fd.h"
#include "platform/text/ascii.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace platform {

// Ties under case folding fall back to byte order. Example: "README" comes before "Readme",
// because 'E' (69) is less than 'e' (101).
bool comesBeforeInListing(std::string_view a, std::string_view b) {
    const int c = ascii::compareIgnoringCase(a, b);
    return c != 0 ? c < 0 : a < b;
}

Result<std::vector<DirectoryEntry>> listDirectory(const std::string& path, ListingDetail detail,
                                                  const FileIdentity* expected) {
    std::vector<DirectoryEntry> out;
    UniqueFd opened(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The opened descriptor is fstat'ed rather than the path, so a directory swapped in under the
    // same name gives ESTALE instead of its listing.
    if (opened && expected) {
        struct stat st {};
        if (::fstat(opened.get(), &st) != 0) return Status::fromErrno(errno);
        if (identityOf(st) != *expected) return Status(StatusCode::NotFound, ESTALE, "the directory was replaced");
    }
    DIR* dir = opened ? ::fdopendir(opened.get()) : nullptr;
    // When open failed, the errno reported here is open's.
    if (!dir) return Status::fromErrno(errno);
    // From here on closedir closes this descriptor, and dirFd stays valid for fstatat until then.
    const int dirFd = opened.release();  // the stream owns it now
    // readdir returns null both at the end and on error, so errno is the only difference. It is
    // reset after each entry because a failed fstatat sets it.
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        DirectoryEntry item;
        item.name = std::string(name);
        if (detail == ListingDetail::KindsUnsorted && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
            item.kind = entry->d_type == DT_REG   ? DirectoryEntryKind::File
                        : entry->d_type == DT_DIR ? DirectoryEntryKind::Directory
                                                  : DirectoryEntryKind::Other;
            out.push_back(std::move(item));
            errno = 0;
            continue;
        }
        // The name itself first, so that one made a link since the read is seen as a link; only a
        // link is followed.
        struct stat st {};
        bool known = false;
        if (entry->d_type == DT_LNK) {
            item.symbolicLink = true;
        } else if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            item.symbolicLink = S_ISLNK(st.st_mode);
            known = !item.symbolicLink;
        }
        // Links, and names whose lstat failed, are followed. If that fails too, as with a dangling
        // link, the entry keeps its default kind.
        if (known || ::fstatat(dirFd, entry->d_name, &st, 0) == 0) {
            item.identity = identityOf(st);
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
    if (detail == ListingDetail::Sizes) {
        // The case-folded names are made once, and positions are sorted rather than the entries.
        std::vector<std::string> folded(out.size());
        std::vector<std::uint32_t> order(out.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            folded[i] = ascii::lowerCopy(out[i].name);
            order[i] = static_cast<std::uint32_t>(i);
        }
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int c = folded[a].compare(folded[b]);
            return c != 0 ? c < 0 : out[a].name < out[b].name;
        });
        std::vector<DirectoryEntry> sorted;
        sorted.reserve(out.size());
        for (const std::uint32_t i : order) sorted.push_back(std::move(out[i]));
        return sorted;
    }
    return out;
}

}  // namespace platform
