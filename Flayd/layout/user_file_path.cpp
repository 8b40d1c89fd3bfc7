#include "Flayd/layout/user_file_path.h"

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
    if (stored.size() >= 2 && stored[1] == ':') return false;
    std::size_t start = 0;
    while (start <= stored.size()) {
        std::size_t end = stored.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = stored.size();
        if (stored.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

bool IsDirectoryEntryPath(std::string_view stored) {
    return stored == "." || (stored.size() >= 2 && stored.substr(stored.size() - 2) == "\\.");
}

std::string NativeUserPath(const std::string& nativeRoot, std::string_view stored) {
    std::string out = nativeRoot;
    if (out.empty() || out.back() != '/') out += '/';
    for (char c : stored) out += (c == '\\') ? '/' : c;
    return out;
}

bool UserPathExtension(std::string_view stored, std::string& extension) {
    extension.clear();
    if (IsDirectoryEntryPath(stored)) return false;
    const std::size_t slash = stored.find_last_of("\\/");
    const std::string_view name = slash == std::string_view::npos ? stored : stored.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) extension = std::string(name.substr(dot + 1));
    return true;
}

}  // namespace vxq
