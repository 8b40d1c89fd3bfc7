/*
 * Builds a fake mountinfo file: a fixed /proc line and then one line per mount the test added,
 * with the whole file rewritten after each change.
 */
#include "platform/testing/mount_table_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/drives/drive_presence.h"
#include "platform/testing/file_contents.h"

namespace kit_test {

std::string mountInfoField(const std::string& field) {
    std::string out;
    for (const char c : field) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char octal[5];
            // Five bytes hold a backslash, three octal digits and the terminator; a space becomes
            // \040.
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            out += octal;
        } else {
            out += c;
        }
    }
    return out;
}

MountTableFile::MountTableFile() { write(); }

std::pair<std::string, std::string> MountTableFile::environment() const {
    return {platform::kMountTableVariable, path_};
}

void MountTableFile::mount(const std::string& mountPoint, const std::string& source, const std::string& fsType) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(mountPoint, error);
    // When canonicalising fails, the path is used as given.
    const std::string point = error ? mountPoint : canonical.string();
    // Ids start at 100, clear of the /proc line's 21, and the minor device number counts up from
    // 0, so every mount added since the last clear gets distinct values.
    const std::size_t id = 100 + lines_.size();
    lines_.push_back(std::to_string(id) + " 1 7:" + std::to_string(lines_.size()) + " / " + mountInfoField(point) +
                     " rw,relatime - " + mountInfoField(fsType) + " " + mountInfoField(source) + " rw");
    write();
}

void MountTableFile::clear() {
    lines_.clear();
    write();
}

void MountTableFile::write() const {
    std::string text = "21 1 0:20 / /proc rw,nosuid,nodev,noexec,relatime - proc proc rw\n";
    for (const std::string& line : lines_) text += line + "\n";
    writeFile(path_, text);
}

}  // namespace kit_test
