#include "common/path_helpers.h"

#include "platform/drives/directory_listing.h"
#include "platform/drives/drive_table.h"
#include "platform/drives/path_convert.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A native absolute path joins with '/'; the drive form and relative paths with '\'.
char SeparatorFor(const std::string& dir) {
    if (!dir.empty() && dir[0] == '/' && !platform::isDriveFormPath(dir)) {
        return '/';
    }
    return '\\';
}

void CopyCut(char* buffer, const std::string& text) {
    std::size_t length = text.size();
    if (length > static_cast<std::size_t>(kPathBufferSize - 1)) {
        length = static_cast<std::size_t>(kPathBufferSize - 1);
    }
    std::memmove(buffer, text.data(), length);
    buffer[length] = '\0';
}

// What the search needs of the file system, with drive-form paths mapped through one snapshot of
// the drive table.
class TreeAccess {
public:
    explicit TreeAccess(const std::string& start) {
        if (platform::isDriveFormPath(start)) {
            table_ = platform::DriveTable::load();
        }
    }

    std::optional<std::string> Native(const std::string& path) const {
        platform::NativePath native = platform::toNativePath(path, table_);
        if (!native) {
            return std::nullopt;
        }
        return native.path;
    }

    // Status of path, following symbolic links; false when it does not exist.
    bool Status(const std::string& path, unsigned* size, int* isDirectory) const {
        const std::optional<std::string> native = Native(path);
        if (!native) {
            return false;
        }
        std::error_code error;
        if (size != nullptr) {
            // A regular file's size comes with its status, and so does a path that leads nowhere:
            // one call for the file a search names.
            const std::uintmax_t bytes = std::filesystem::file_size(*native, error);
            if (!error) {
                *size = bytes > UINT_MAX ? UINT_MAX : static_cast<unsigned>(bytes);
                if (isDirectory != nullptr) {
                    *isDirectory = 0;
                }
                return true;
            }
            if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
                return false;
            }
        }
        const std::filesystem::file_status status = std::filesystem::status(*native, error);
        if (error || !std::filesystem::exists(status)) {
            return false;
        }
        const bool directory = std::filesystem::is_directory(status);
        if (size != nullptr) {
            unsigned value = 0;
            if (std::filesystem::is_regular_file(status)) {
                const std::uintmax_t bytes = std::filesystem::file_size(*native, error);
                value = error ? 0u : bytes > UINT_MAX ? UINT_MAX : static_cast<unsigned>(bytes);
            }
            *size = value;
        }
        if (isDirectory != nullptr) {
            *isDirectory = directory ? 1 : 0;
        }
        return true;
    }

    // Lists the sub-directories of path in name order; false when it cannot be listed or was
    // listed before (reached again through a symbolic link).
    // names, when given, receives every entry's name.
    bool EnterDirectory(const std::string& path, std::vector<std::string>& subDirectories,
                        std::vector<std::string>* names = nullptr) {
        const std::optional<std::string> native = Native(path);
        if (!native) {
            return false;
        }
        std::error_code error;
        const std::filesystem::path identity = std::filesystem::canonical(*native, error);
        if (error || !visited_.insert(identity.string()).second) {
            return false;
        }
        // Names and kinds are all the search needs, and only the sub-directories in name order: no
        // status call for each entry, and no sort of the files.
        const platform::Result<std::vector<platform::DirectoryEntry>> entries =
            platform::listDirectory(*native, platform::ListingDetail::KindsUnsorted);
        if (!entries) {
            return false;
        }
        subDirectories.clear();
        for (const platform::DirectoryEntry& entry : *entries) {
            if (names != nullptr) {
                names->push_back(entry.name);
            }
            if (entry.kind == platform::DirectoryEntryKind::Directory) {
                subDirectories.push_back(entry.name);
            }
        }
        std::sort(subDirectories.begin(), subDirectories.end(), platform::comesBeforeInListing);
        return true;
    }

private:
    platform::DriveTable table_;
    std::set<std::string> visited_;
};

// dir with its trailing separator, as the search lists it.
std::string DirectoryForm(const std::string& dir) {
    std::string form = dir;
    if (!form.empty() && !IsSeparator(form.back())) {
        form.push_back(SeparatorFor(form));
    }
    return form;
}

}  // namespace

void AppendPath(std::string& dir, const std::string& name) {
    if (!dir.empty() && !IsSeparator(dir.back())) {
        dir.push_back(SeparatorFor(dir));
    }
    dir += name;
}

char* AppendPath(char* dir, const char* name) {
    if (dir == nullptr) {
        return nullptr;
    }
    std::string joined = dir;
    AppendPath(joined, name != nullptr ? name : "");
    CopyCut(dir, joined);
    return dir;
}

void RemoveLastPathPart(std::string& path) {
    if (path.size() > 1 && IsSeparator(path.back())) {
        path.pop_back();
    }
    const std::size_t last = path.find_last_of("\\/");
    if (last != std::string::npos) {
        path.resize(last + 1);
    } else if (path.size() >= 2 && path[1] == ':') {
        path.resize(2);  // "c:name" keeps its drive
    } else {
        path.clear();
    }
}

char* RemoveLastPathPart(char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    std::string text = path;
    RemoveLastPathPart(text);
    CopyCut(path, text);
    return path;
}

// Depth first below the directory `start` (in directory form), sub-directories in name order,
// without recursion: each level keeps its directory and the sub-directories still to visit.
// `before(sub)` is called for each sub-directory before it is entered and answers false to end
// the walk; `after(entered, names)`, when given, then learns whether it could be listed and, with
// `names` given, the names of its entries. False when `start` cannot be listed.
struct WalkLevel {
    std::string directory;
    std::vector<std::string> subDirectories;
    std::size_t next = 0;
};

template <typename Before, typename After = std::nullptr_t>
bool WalkBelow(TreeAccess& access, const std::string& start, std::vector<std::string>* names, Before before,
               After after = nullptr) {
    std::vector<WalkLevel> levels;
    {
        WalkLevel first{start, {}, 0};
        if (!access.EnterDirectory(start, first.subDirectories)) return false;
        levels.push_back(std::move(first));
    }
    while (!levels.empty()) {
        WalkLevel& level = levels.back();
        if (level.next >= level.subDirectories.size()) {
            levels.pop_back();
            continue;
        }
        const std::string sub = level.directory + level.subDirectories[level.next++];
        if (!before(sub)) return true;
        WalkLevel deeper{DirectoryForm(sub), {}, 0};
        if (names) names->clear();
        const bool entered = access.EnterDirectory(deeper.directory, deeper.subDirectories, names);
        if constexpr (!std::is_same_v<After, std::nullptr_t>) after(entered);
        if (entered) levels.push_back(std::move(deeper));
    }
    return true;
}

bool SearchFileInTree(const std::string& name, std::string& dir, unsigned* size, int* isDirectory) {
    TreeAccess access(dir);
    const std::string start = DirectoryForm(dir);

    std::string candidate = dir;
    AppendPath(candidate, name);
    if (access.Status(candidate, size, isDirectory)) {
        dir = candidate;
        return true;
    }

    bool found = false;
    const bool entered = WalkBelow(access, start, nullptr, [&](const std::string& sub) {
        std::string inSub = sub;
        AppendPath(inSub, name);
        if (!access.Status(inSub, nullptr, nullptr)) return true;
        dir = std::move(inSub);
        found = true;
        return false;
    });
    if (entered && found) return true;
    dir = start;
    return false;
}

// The directories SearchFileInTree looks into below its start, in its order, and which of them hold
// an entry of a given first name.
struct TreeSearch::Index {
    explicit Index(const std::string& dir) : access(dir) {}

    void Walk(const std::string& dir);

    TreeAccess access;
    bool walked = false;
    bool startListed = false;
    std::vector<std::string> directories;  // as the search joins a name to them
    // Case-folded entry name -> the listed directories that hold it (a folded key, so that a file
    // system that ignores case is answered as the search answers it).
    std::unordered_map<std::string, std::vector<std::size_t>> holders;
    std::vector<std::size_t> unlisted;  // looked into but not listed (unreadable, or reached again)
};

void TreeSearch::Index::Walk(const std::string& dir) {
    walked = true;
    std::vector<std::string> names;
    std::size_t at = 0;
    startListed = WalkBelow(
        access, DirectoryForm(dir), &names,
        [&](const std::string& sub) {
            at = directories.size();
            directories.push_back(sub);
            return true;
        },
        [&](bool entered) {
            if (!entered) {
                unlisted.push_back(at);
                return;
            }
            for (std::string& name : names) {
                platform::ascii::lowerInPlace(name);
                holders[name].push_back(at);
            }
        });
}

TreeSearch::TreeSearch(std::string dir) : dir_(std::move(dir)), index_(std::make_unique<Index>(dir_)) {}

TreeSearch::~TreeSearch() = default;

bool TreeSearch::Find(const std::string& name, unsigned* size) {
    std::string candidate = dir_;
    AppendPath(candidate, name);
    if (index_->access.Status(candidate, size, nullptr)) {
        return true;
    }
    if (!index_->walked) {
        index_->Walk(dir_);
    }
    if (!index_->startListed) {
        return false;
    }
    const auto foundBelow = [&](std::size_t at) {
        std::string found = index_->directories[at];
        AppendPath(found, name);
        return index_->access.Status(found, nullptr, nullptr);
    };
    // The first component decides which directories can hold the name; "." components before it
    // name the directory itself. A name without a plain first component is tried everywhere.
    std::string_view rest = name;
    for (;;) {
        while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
        if (rest.size() >= 2 && rest[0] == '.' && IsSeparator(rest[1])) {
            rest.remove_prefix(2);
        } else {
            break;
        }
    }
    const std::string_view first = rest.substr(0, rest.find_first_of("\\/"));
    if (first.empty() || first == "." || first == "..") {
        for (std::size_t at = 0; at < index_->directories.size(); ++at) {
            if (foundBelow(at)) return true;
        }
        return false;
    }
    const auto holders = index_->holders.find(platform::ascii::lowerCopy(first));
    if (holders != index_->holders.end()) {
        for (const std::size_t at : holders->second) {
            if (foundBelow(at)) return true;
        }
    }
    for (const std::size_t at : index_->unlisted) {
        if (foundBelow(at)) return true;
    }
    return false;
}

int SearchFileInTree(const char* name, char* dir, unsigned* size, int* isDirectory) {
    if (name == nullptr || dir == nullptr) {
        return 0;
    }
    std::string path = dir;
    std::string direct = path;
    AppendPath(direct, name);
    unsigned foundSize = 0;
    int foundDirectory = 0;
    const bool found = SearchFileInTree(name, path, &foundSize, &foundDirectory);
    if (path.size() > static_cast<std::size_t>(kPathBufferSize - 1)) {
        return 0;  // the caller's buffer cannot hold the path: as if not found, dir unchanged
    }
    std::memcpy(dir, path.c_str(), path.size() + 1);
    if (found && path == direct) {
        // Only a find directly in the starting directory fills the outputs.
        if (size != nullptr) {
            *size = foundSize;
        }
        if (isDirectory != nullptr) {
            *isDirectory = foundDirectory;
        }
    }
    return found ? 1 : 0;
}

int FindFileInTree(const char* name, char* dir, unsigned* size) {
    // The search never changes the current directory, so there is nothing to save and restore.
    return SearchFileInTree(name, dir, size, nullptr);
}

bool FileExistsInTree(const char* name, const char* root, unsigned* size) {
    if (name == nullptr || root == nullptr) {
        return false;
    }
    std::string dir = root;
    return SearchFileInTree(name, dir, size, nullptr);
}

bool PathExistsInTree(const char* name, const char* root, int* isDirectory) {
    if (name == nullptr || root == nullptr) {
        return false;
    }
    std::string dir = root;
    return SearchFileInTree(name, dir, nullptr, isDirectory);
}

char* NormalizePath(char* path) {
    if (path == nullptr || path[0] != '/' || path[1] != '/' || path[2] == '\0') {
        return path;
    }
    // //d/rest -> d:/rest, one character shorter, so the rewrite fits in place.
    path[0] = path[2];
    path[1] = ':';
    std::size_t out = 2;
    for (std::size_t in = 3; path[in] != '\0'; ++in) {
        path[out++] = path[in] == '/' ? '\\' : path[in];
    }
    path[out] = '\0';
    return path;
}

bool IsExecutableFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    constexpr fs::perms anyExec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    return !ec && fs::is_regular_file(st) && (st.permissions() & anyExec) != fs::perms::none;
}
