#include "platform/drives/path_convert.h"

#include "platform/drives/drive_table.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Splits the part after the drive into components, resolving "." and ".." without leaving the
// root.
std::vector<std::string_view> driveComponents(std::string_view rest) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !isPathSeparator(rest[end])) ++end;
        const std::string_view part = rest.substr(start, end - start);
        if (part.empty() || part == ".") {
            // nothing
        } else if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

// The part of a drive-form path after its letter prefix.
std::string_view driveRest(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') return path.substr(2);
    return path.substr(3);  // "//x" form
}

// An absolute native path (a mount point, or a path to convert) in the form the conversions
// compare: slashes only, no empty, "." or ".." components, no trailing slash ("/" stays). Either
// separator counts. Empty for a path that is not absolute.
std::string cleanAbsolutePath(std::string_view mountPoint) {
    if (mountPoint.empty() || !isPathSeparator(mountPoint.front())) return {};
    std::string clean;
    for (const auto part : driveComponents(mountPoint)) {
        clean += '/';
        clean.append(part);
    }
    return clean.empty() ? "/" : clean;
}

// "<letter>:\\" and the components of `rest`, joined by backslashes.
std::string driveFormPath(char letter, std::string_view rest) {
    std::string out = std::string(1, letter) + ":\\";
    bool first = true;
    for (const auto part : driveComponents(rest)) {
        if (!first) out += '\\';
        out.append(part);
        first = false;
    }
    return out;
}

}  // namespace

bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

bool isDriveFormPath(std::string_view path, char* letter) {
    if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':') {
        if (letter) *letter = path[0];
        return true;
    }
    if (path.size() >= 3 && isPathSeparator(path[0]) && isPathSeparator(path[1]) && isDriveLetter(path[2]) &&
        (path.size() == 3 || isPathSeparator(path[3]))) {
        if (letter) *letter = path[2];
        return true;
    }
    return false;
}

NativePath toNativePath(std::string_view path, const DriveTable& table) {
    NativePath result;
    if (path.empty()) {
        result.status = Status(StatusCode::InvalidArgument);
        return result;
    }
    char letter = 0;
    if (!isDriveFormPath(path, &letter)) {
        result.path.assign(path);
        for (char& c : result.path) {
            if (c == '\\') c = '/';
        }
        return result;
    }
    result.letter = ascii::toUpper(letter);
    // A drive that is not there (a `fat` drive with no FAT volume mounted on its directory) maps
    // nothing: its paths would name the bare directory beneath.
    const auto entry = table.find(letter);
    if (!entry || entry->mountPoint.empty() || !table.isThere(letter)) {
        result.status = Status(StatusCode::UnmappedDrive);
        return result;
    }
    std::string native = cleanAbsolutePath(entry->mountPoint);
    if (native.empty()) {  // a mount point that is no absolute path maps nothing
        result.status = Status(StatusCode::UnmappedDrive);
        return result;
    }
    for (const auto part : driveComponents(driveRest(path))) {
        if (native.back() != '/') native += '/';
        native.append(part);
    }
    result.path = std::move(native);
    return result;
}

NativePath toNativePath(std::string_view path) {
    // Only a path in drive form needs the table, which is read from the settings each time.
    return toNativePath(path, isDriveFormPath(path, nullptr) ? DriveTable::load() : DriveTable());
}

std::string nativePathOrEmpty(std::string_view path, const DriveTable& table) {
    NativePath native = toNativePath(path, table);
    return native ? std::move(native.path) : std::string();
}

std::string nativePathOrEmpty(std::string_view path) {
    NativePath native = toNativePath(path);
    return native ? std::move(native.path) : std::string();
}

NativePath toDriveForm(std::string_view path, const DriveTable& table) {
    NativePath result;
    if (path.empty()) {
        result.status = Status(StatusCode::InvalidArgument);
        return result;
    }
    char letter = 0;
    if (isDriveFormPath(path, &letter)) {
        result.letter = ascii::toUpper(letter);
        result.path = driveFormPath(result.letter, driveRest(path));
        return result;
    }
    // Lexical normalisation first, so that ".." cannot carry a path out of the drive it seems to
    // start in (or into one it does not).
    const std::string native = cleanAbsolutePath(path);
    if (native.empty()) {
        result.status = Status(StatusCode::NotOnAnyDrive);
        return result;
    }
    const DriveEntry* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& entry : table.entries()) {
        const std::string mount = cleanAbsolutePath(entry.mountPoint);
        if (mount.empty()) continue;
        const std::size_t length = mount == "/" ? 0 : mount.size();
        const bool contains = length == 0 || (native.compare(0, length, mount) == 0 &&
                                              (native.size() == length || native[length] == '/'));
        if (contains && (best == nullptr || length > bestLength)) {
            best = &entry;
            bestLength = length;
        }
    }
    if (!best) {
        result.status = Status(StatusCode::NotOnAnyDrive);
        return result;
    }
    result.letter = best->letter;
    result.path = driveFormPath(best->letter, std::string_view(native).substr(bestLength));
    return result;
}

NativePath toDriveForm(std::string_view path) { return toDriveForm(path, DriveTable::load()); }

std::string absolutePath(std::string_view path, const DriveTable& table) {
    if (isDriveFormPath(path)) return std::string(path);
    std::string candidate = isRootRelativePath(path) ? rootRelativePath(path, table) : std::string(path);
    std::replace(candidate.begin(), candidate.end(), '\\', '/');
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(candidate, ec);
    if (!ec) candidate = absolute.lexically_normal().string();
    return candidate;
}

std::string absolutePath(std::string_view path) {
    // Only a root-relative path needs the table, which is read from the settings each time.
    return absolutePath(path, isRootRelativePath(path) ? DriveTable::load() : DriveTable());
}

bool isRootRelativePath(std::string_view path) { return !path.empty() && path[0] == '\\' && !isDriveFormPath(path); }

std::string rootRelativePath(std::string_view path, const DriveTable& table) {
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    if (!ec) {
        const NativePath drive = toDriveForm(here, table);
        if (drive) {
            const NativePath onDrive = toNativePath(std::string(1, drive.letter) + ':' + std::string(path), table);
            if (onDrive) return onDrive.path;
        }
    }
    return toNativePath(path, table).path;  // no drive in it: the native root stands in
}

std::string rootRelativePath(std::string_view path) { return rootRelativePath(path, DriveTable::load()); }

NativePath toAbsoluteDriveForm(std::string_view path, const DriveTable& table) {
    return toDriveForm(absolutePath(path, table), table);
}

std::size_t lastPathSeparator(std::string_view path) {
    // A plain loop back from the end: names are short, and a set look-up per character costs more.
    for (std::size_t i = path.size(); i > 0; --i) {
        if (isPathSeparator(path[i - 1])) return i - 1;
    }
    return std::string_view::npos;
}

std::string_view pathDirectoryPart(std::string_view path) {
    const auto pos = lastPathSeparator(path);
    return pos == std::string_view::npos ? std::string_view() : path.substr(0, pos);
}

std::string_view pathFileNamePart(std::string_view path) {
    const auto pos = lastPathSeparator(path);
    return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::optional<std::vector<std::string>> normalPathComponents(std::string_view native) {
    if (native.empty()) return std::nullopt;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(native), error);
    if (error) return std::nullopt;
    std::vector<std::string> components;
    for (const std::filesystem::path& part : absolute.lexically_normal()) {
        std::string name = part.string();
        if (name.empty() || name == "/") continue;
        components.push_back(std::move(name));
    }
    return components;
}

std::optional<std::vector<std::string>> componentsBelowRoot(std::string_view root, std::string_view path) {
    const auto rootParts = normalPathComponents(root);
    auto pathParts = normalPathComponents(path);
    if (!rootParts || !pathParts || pathParts->size() < rootParts->size() ||
        !std::equal(rootParts->begin(), rootParts->end(), pathParts->begin()))
        return std::nullopt;
    pathParts->erase(pathParts->begin(), pathParts->begin() + static_cast<std::ptrdiff_t>(rootParts->size()));
    return pathParts;
}

}  // namespace platform
