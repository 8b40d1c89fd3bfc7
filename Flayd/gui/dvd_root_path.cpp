/*
 * Implements the DVD-root path helpers on top of the platform's native path mapping, the
 * confinement layer's real-root lookups and std::filesystem. When a path cannot be mapped, each
 * helper returns nothing, an empty string or a text comparison instead of failing.
 */
#include "Flayd/gui/dvd_root_path.h"

#include <filesystem>
#include <system_error>

#include "common/path_helpers.h"
#include "common/string_helpers.h"
#include "platform/confine/real_root.h"
#include "platform/drives/path_convert.h"
#include "platform/text/ascii.h"

namespace flaydgui {

namespace fs = std::filesystem;

std::string NormalizedDvdRoot(DvdFileLayoutDescriptor* descriptor) {
    if (!descriptor) return std::string();
    // The root is copied before it is normalised; a failed copy gives an empty root.
    char* copy = StrDup(descriptor->GetDvdRoot());
    if (!copy) return std::string();
    std::string root = NormalizePath(copy);
    FreeString(copy);
    return root;
}

std::optional<std::string> RelativeToDvdRoot(const std::string& root, const std::string& chosen) {
    const platform::NativePath nativeRoot = platform::toNativePath(root);
    const platform::NativePath nativeChosen = platform::toNativePath(chosen);
    if (!nativeRoot || !nativeChosen) return std::nullopt;
    const auto below = platform::componentsBelowRoot(nativeRoot.path, nativeChosen.path);
    if (!below) return std::nullopt;
    std::string relative;
    // Joins the components with backslashes: for root R and chosen R/files/a.bin the result is
    // files\a.bin.
    for (const std::string& component : *below) {
        if (!relative.empty()) relative += '\\';
        relative += component;
    }
    return relative;
}

std::optional<std::string> FullEntryPath(const std::string& root, const std::string& entryPath) {
    std::string full = root;
    AppendPath(full, entryPath);
    // A full path of 260 characters or more is refused rather than cut to fit.
    if (full.size() > kMaxFullPathLength) return std::nullopt;
    return full;
}

bool SameFolder(const std::string& a, const std::string& b) {
    const platform::NativePath nativeA = platform::toNativePath(a);
    const platform::NativePath nativeB = platform::toNativePath(b);
    if (nativeA && nativeB) {
        std::error_code error;
        const bool same = fs::equivalent(nativeA.path, nativeB.path, error);
        // When either path cannot be mapped, or fs::equivalent reports an error such as a missing
        // path, the two texts are compared ignoring ASCII case.
        if (!error) return same;
    }
    return platform::ascii::equalIgnoringCase(a, b);
}

std::optional<std::uint64_t> FileSizeInDvdRoot(const std::string& root, const std::string& fullPath,
                                               platform::confine::RealRoot* held) {
    const platform::NativePath nativeRoot = platform::toNativePath(root);
    const platform::NativePath native = platform::toNativePath(fullPath);
    if (!nativeRoot || !native) return std::nullopt;
    std::optional<platform::confine::RealRoot> local;
    // A held root for a different path is not used; a local root is resolved for this lookup only
    // and is dropped on return.
    if (!held || held->given() != nativeRoot.path) held = &local.emplace(nativeRoot.path);
    const platform::Result<platform::confine::InsideEntry> inside = held->find(native.path);
    // A directory's entry has no size of its own.
    if (!inside || !(inside->regularFile || inside->directory)) return std::nullopt;
    return inside->size;
}

}  // namespace flaydgui
