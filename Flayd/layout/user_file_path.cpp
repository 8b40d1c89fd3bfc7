/*
 * Converts user-file paths between their stored form ('\' separated, relative to the DVD root) and
 * native '/' paths. It also answers questions about a stored path: whether it stays below the
 * root, whether it is a directory entry, and what extension it has. FindInsideDvdRoot joins the
 * path to the root's given text and leaves to RealRoot what it leads to.
 */
#include "Flayd/layout/user_file_path.h"

#include "platform/drives/path_convert.h"

namespace vxq {

std::string StoredUserPath(std::string_view typed) {
    std::string out(typed);
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return out;
}

bool UserPathStaysInside(std::string_view stored) {
    if (!stored.empty() && (stored[0] == '\\' || stored[0] == '/')) return false;
    // A colon in second place marks a drive form such as "C:x", which is refused either way.
    if (stored.size() >= 2 && stored[1] == ':') return false;
    // No component is "..": one pass over the text, each separator ending a component.
    std::size_t start = 0;
    // The loop runs one past the end so the last component, with no separator after it, is checked
    // too; for "a\.." the end comes at i == 4 with start == 2, a two-character ".." component, so
    // false. "..." or "..x" pass.
    for (std::size_t i = 0; i <= stored.size(); ++i) {
        if (i < stored.size() && stored[i] != '\\' && stored[i] != '/') continue;
        if (i - start == 2 && stored[start] == '.' && stored[start + 1] == '.') return false;
        start = i + 1;
    }
    return true;
}

bool IsDirectoryEntryPath(std::string_view stored) {
    return stored == "." || (stored.size() >= 2 && stored.substr(stored.size() - 2) == "\\.");
}

std::string DirectoryEntryPath(std::string_view stored) {
    if (stored.empty()) return ".";
    std::string entry;
    entry.reserve(stored.size() + 2);
    entry.append(stored).append("\\.");
    return entry;
}

std::string NativeUserPath(const std::string& nativeRoot, std::string_view stored) {
    std::string out = nativeRoot;
    if (out.empty() || out.back() != '/') out += '/';
    for (char c : stored) out += (c == '\\') ? '/' : c;
    return out;
}

platform::Result<platform::confine::InsideEntry> FindInsideDvdRoot(platform::confine::RealRoot& root,
                                                                   std::string_view stored) {
    return root.find(NativeUserPath(root.given(), stored));
}

bool UserPathExtension(std::string_view stored, std::string& extension) {
    extension.clear();
    if (IsDirectoryEntryPath(stored)) return false;
    const std::string_view name = platform::pathFileNamePart(stored);
    const std::size_t dot = name.rfind('.');
    // "a.b.c" gives "c", "name." gives an empty extension, and a name without a dot leaves it
    // empty, all answering true.
    if (dot != std::string_view::npos) extension = std::string(name.substr(dot + 1));
    return true;
}

}  // namespace vxq
