/*
 * Parses the kernel's mountinfo text into MountInfo records and answers which mount lies at a
 * directory and whether a mount came from a given raw source. readMountTable reads the file and
 * hands it to parseMountInfo; findMountOf resolves a directory before the exact match of
 * findMountAt. mountedFrom matches a mount's source to a raw source by file identity, device
 * number or the backing file of a loop device.
 */
#include "platform/drives/mount_table.h"

#include "platform/base/read_file.h"

#include <climits>
#include <cstdlib>

#include <sys/mount.h>
#include <sys/stat.h>

namespace platform {
namespace {

// The most bytes read of a mount table file.
constexpr std::size_t kMaxMountTable = 4 * 1024 * 1024;

std::string canonical(const std::string& path) {
    char buf[PATH_MAX];
    // Empty when realpath fails, which callers treat as no match.
    if (::realpath(path.c_str(), buf) == nullptr) return {};
    return buf;
}

// Fields split on spaces only; a run of spaces gives no empty field, and the kernel escapes spaces
// inside a field.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        if (pos >= line.size()) break;
        const std::size_t end = line.find(' ', pos);
        const std::size_t stop = end == std::string_view::npos ? line.size() : end;
        fields.push_back(line.substr(pos, stop - pos));
        pos = stop;
    }
    return fields;
}

// The kernel writes space, tab, line feed and backslash as \ooo.
std::string unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash needs three octal digits after it, the first 0..3 so the value fits a byte:
        // "a\040b" gives 4*8 = 32, a space; any other backslash is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// Options match only whole comma-separated items, so "relatime" does not match "atime".
bool hasOption(std::string_view options, std::string_view name) {
    std::size_t pos = 0;
    while (pos <= options.size()) {
        const std::size_t end = options.find(',', pos);
        const std::size_t stop = end == std::string_view::npos ? options.size() : end;
        if (options.substr(pos, stop - pos) == name) return true;
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return false;
}

}  // namespace

std::vector<MountInfo> parseMountInfo(std::string_view text) {
    std::vector<MountInfo> mounts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        const std::string_view line = text.substr(pos, stop - pos);
        pos = stop + 1;

        // id parent major:minor root mount-point mount-options [optional...] - type source super-options
        const auto f = splitFields(line);
        // Optional fields start at index 6 and run to the "-"; in "36 35 98:0 / /mnt rw shared:1 -
        // vfat /dev/sdb1 rw" the dash is field 7, the type field 8, the source field 9.
        std::size_t dash = 6;
        while (dash < f.size() && f[dash] != "-") ++dash;
        // As dash is at least 6, this also makes sure fields 4 and 5 exist.
        if (dash + 2 >= f.size()) continue;  // no separator, or no type and source after it
        MountInfo m;
        m.mountPoint = unescape(f[4]);
        m.fsType = unescape(f[dash + 1]);
        m.source = unescape(f[dash + 2]);
        const std::string_view mountOptions = f[5];
        // Super options may be missing; empty options match nothing.
        const std::string_view superOptions = dash + 3 < f.size() ? f[dash + 3] : std::string_view{};
        // Read-only in either the mount's or the superblock's options makes the mount read-only.
        m.readOnly = hasOption(mountOptions, "ro") || hasOption(superOptions, "ro");
        struct Keep {
            std::string_view name;
            unsigned long flag;
            bool super;
        };
        // sync, dirsync and lazytime are looked for in the superblock options, the rest in the
        // mount's own options.
        static constexpr Keep kKeep[] = {
            {"nosuid", MS_NOSUID, false},           {"nodev", MS_NODEV, false},
            {"noexec", MS_NOEXEC, false},           {"noatime", MS_NOATIME, false},
            {"nodiratime", MS_NODIRATIME, false},   {"relatime", MS_RELATIME, false},
            {"strictatime", MS_STRICTATIME, false}, {"sync", MS_SYNCHRONOUS, true},
            {"dirsync", MS_DIRSYNC, true},          {"lazytime", MS_LAZYTIME, true},
        };
        for (const Keep& k : kKeep) {
            if (hasOption(k.super ? superOptions : mountOptions, k.name)) m.keepFlags |= k.flag;
        }
        mounts.push_back(std::move(m));
    }
    return mounts;
}

bool findMountAt(const std::vector<MountInfo>& mounts, const std::string& path, MountInfo& out) {
    bool found = false;
    for (const MountInfo& m : mounts) {
        // An exact string match: "/mnt/x/" does not find a mount at "/mnt/x".
        if (m.mountPoint == path) {
            out = m;
            found = true;  // later lines are mounted on top of earlier ones
        }
    }
    return found;
}

std::vector<MountInfo> readMountTable(const std::string& path) {
    const Result<std::string> text = readWholeFile(path, kMaxMountTable);
    // A table that cannot be read gives no mount, so no fat drive is found there.
    if (!text) return {};
    return parseMountInfo(*text);
}

bool findMountOf(const std::vector<MountInfo>& mounts, const std::string& directory, MountInfo& out) {
    // Resolved first, as the kernel lists mount points resolved; a directory that cannot be
    // resolved finds nothing.
    const std::string path = canonical(directory);
    return !path.empty() && findMountAt(mounts, path, out);
}

bool mountedFrom(const MountInfo& mount, const std::string& rawSource, const std::string& sysRoot) {
    struct stat raw {
    }, source{};
    // stat follows links, so two names of one file or device compare equal below.
    if (::stat(rawSource.c_str(), &raw) != 0 || ::stat(mount.source.c_str(), &source) != 0) return false;
    if (!S_ISREG(raw.st_mode) && !S_ISBLK(raw.st_mode)) return false;
    if (raw.st_dev == source.st_dev && raw.st_ino == source.st_ino) return true;  // one file, one name or another
    // Past here the mount's source must be a block device for any match.
    if (!S_ISBLK(source.st_mode)) return false;
    // Two block device nodes match when they carry the same device number.
    if (S_ISBLK(raw.st_mode)) return raw.st_rdev == source.st_rdev;
    // An image file mounted through a loop device: the loop's backing file must be it.
    const std::string name = mount.source.substr(mount.source.find_last_of('/') + 1);
    if (name.rfind("loop", 0) != 0) return false;
    const Result<std::string> read = readWholeFile(sysRoot + "/block/" + name + "/loop/backing_file", PATH_MAX);
    if (!read) return false;
    std::string backing = *read;
    while (!backing.empty() && (backing.back() == '\n' || backing.back() == '\0')) backing.pop_back();
    const std::string image = canonical(rawSource);
    // Both paths are resolved so that different names of one image compare equal; a raw source
    // that cannot be resolved never matches.
    return !image.empty() && canonical(backing) == image;
}

}  // namespace platform
