/*
 * Reads whole files, writes files with fixed modes, and cuts text into lines; writeFile makes
 * missing parents through makeDirectories, which relies on the platform's directory maker.
 */
#include "platform/testing/file_contents.h"

#include "platform/base/directories.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kit_test {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open yields no characters, so a missing or unreadable file gives an
    // empty string rather than an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    const std::string content = readFile(path);
    return std::vector<std::uint8_t>(content.begin(), content.end());
}

void makeDirectories(const std::filesystem::path& path) {
    const platform::Status made = platform::makeDirectories(path.string(), 0755);
    if (!made) throw std::runtime_error(made.describe());
}

void writeFile(const std::filesystem::path& path, std::string_view content) {
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty()) makeDirectories(parent);
    std::error_code ignored;
    // This is checked before opening creates the file, so only a new file gets mode 0644 and an
    // existing one keeps its mode; with symlink_status, a dangling link counts as present.
    const bool fresh = !std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the stream, so a failed final write shows in the state checked next.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
    if (fresh)
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
}

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    // For "a\n\nb\n" the loop gives "a", "", "b" and stops because no text is left after the last
    // feed.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        out.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace kit_test
