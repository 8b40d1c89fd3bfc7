#include "Flayd/gui/dvd_root_path.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "common/path_helpers.h"
#include "common/string_helpers.h"
#include "platform/drives/path_convert.h"
#include "platform/text/ascii.h"

namespace flaydgui {

namespace fs = std::filesystem;

namespace {

// The components of a path in the kit's form, mapped to a native path, made absolute and
// normalised by name; nothing when the path cannot be mapped.
std::optional<std::vector<std::string>> NormalComponents(const std::string& path) {
    const platform::NativePath native = platform::toNativePath(path);
    if (!native) return std::nullopt;
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(native.path), error);
    if (error) return std::nullopt;
    std::vector<std::string> components;
    for (const fs::path& part : absolute.lexically_normal()) {
        const std::string name = part.string();
        if (name.empty() || name == "/") continue;
        components.push_back(name);
    }
    return components;
}

}  // namespace

std::string NormalizedDvdRoot(DvdFileLayoutDescriptor* descriptor) {
    if (!descriptor) return std::string();
    char* copy = StrDup(descriptor->GetDvdRoot());
    if (!copy) return std::string();
    std::string root = NormalizePath(copy);
    FreeString(copy);
    return root;
}

std::optional<std::string> RelativeToDvdRoot(const std::string& root, const std::string& chosen) {
    const auto rootParts = NormalComponents(root);
    const auto chosenParts = NormalComponents(chosen);
    if (!rootParts || !chosenParts || chosenParts->size() < rootParts->size()) return std::nullopt;
    for (std::size_t i = 0; i < rootParts->size(); ++i)
        if ((*rootParts)[i] != (*chosenParts)[i]) return std::nullopt;
    std::string relative;
    for (std::size_t i = rootParts->size(); i < chosenParts->size(); ++i) {
        if (!relative.empty()) relative += '\\';
        relative += (*chosenParts)[i];
    }
    return relative;
}

std::optional<std::string> FullEntryPath(const std::string& root, const std::string& entryPath) {
    std::string full = root;
    AppendPath(full, entryPath);
    if (full.size() > kMaxFullPathLength) return std::nullopt;
    return full;
}

bool SameFolder(const std::string& a, const std::string& b) {
    const platform::NativePath nativeA = platform::toNativePath(a);
    const platform::NativePath nativeB = platform::toNativePath(b);
    if (nativeA && nativeB) {
        std::error_code error;
        const bool same = fs::equivalent(nativeA.path, nativeB.path, error);
        if (!error) return same;
    }
    return platform::ascii::equalIgnoringCase(a, b);
}

std::optional<std::uint64_t> FileSizeAt(const std::string& fullPath) {
    const platform::NativePath native = platform::toNativePath(fullPath);
    if (!native) return std::nullopt;
    // One status call: a directory answers that it is one, and its entry has no size of its own.
    std::error_code error;
    const std::uintmax_t size = fs::file_size(native.path, error);
    if (error) return error == std::errc::is_a_directory ? std::optional<std::uint64_t>(0) : std::nullopt;
    return static_cast<std::uint64_t>(size);
}

}  // namespace flaydgui
