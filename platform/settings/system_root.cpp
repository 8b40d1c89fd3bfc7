#include "platform/settings/system_root.h"

#include "platform/settings/settings_store.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

std::string systemRoot() {
    if (isServiceProcess()) return {};
    // secure_getenv gives nothing in a set-uid or set-gid program.
    const char* value = ::secure_getenv(kSystemRootVariable);
    if (value == nullptr || *value == '\0') return {};
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path root = fs::absolute(value, ec);
    if (ec) root = value;
    // The programs' own paths come with their links resolved; so does the root they are held against.
    if (fs::path resolved = fs::weakly_canonical(root, ec); !ec) root = std::move(resolved);
    std::string text = root.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text == "/" ? std::string() : text;
}

std::string underSystemRoot(std::string_view systemPath) {
    std::string path = systemRoot();
    if (!path.empty() && !systemPath.starts_with('/')) path += '/';
    path += systemPath;
    return path;
}

std::string withinSystemRoot(std::string_view path) {
    const std::string root = systemRoot();
    if (root.empty()) return std::string(path);
    if (path == root) return "/";
    if (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/')
        return std::string(path.substr(root.size()));
    return {};
}

}  // namespace platform
