/*
 * Makes a private directory with mkdtemp, offers helpers that build paths and files inside it, and
 * removes the whole tree on destruction after giving the owner its permissions back.
 */
#include "platform/testing/scratch_dir.h"

#include "platform/testing/file_contents.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kit_test {

ScratchDir::ScratchDir(std::string_view label) {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp");
    pattern += '/';
    pattern += label;
    pattern += ".XXXXXX";
    // mkdtemp replaces the six X characters in place and makes the directory with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory like " + pattern);
    char resolved[PATH_MAX];
    // Links are resolved, for example a /tmp that is a symbolic link; when realpath fails, the
    // pattern is kept.
    path_ = ::realpath(pattern.c_str(), resolved) != nullptr ? resolved : pattern;
}

ScratchDir::~ScratchDir() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // Tests take permissions away; the owner gets them back first, so that everything goes.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Symbolic links are skipped, so the loop never changes permissions on their targets.
        if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

std::string ScratchDir::file(std::string_view relative) const {
    std::string out = path_;
    out += '/';
    out += relative;
    return out;
}

std::string ScratchDir::makeDir(std::string_view relative) const {
    std::string dir = file(relative);
    makeDirectories(dir);
    return dir;
}

std::string ScratchDir::write(std::string_view relative, std::string_view content) const {
    std::string path = file(relative);
    writeFile(path, content);
    return path;
}

std::string ScratchDir::makeFile(std::string_view relative, std::uint64_t size) const {
    std::string path = write(relative, "");
    std::ofstream out(path, std::ios::binary);
    std::string block(65536, '\0');
    // The bytes cycle through the 23 letters 'a' to 'w'.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 23);
    while (size > 0) {
        // The loop writes whole 64 KiB blocks and then the rest; 100000 bytes gives 65536 and then
        // 34464.
        const std::size_t n = size < block.size() ? static_cast<std::size_t>(size) : block.size();
        out.write(block.data(), static_cast<std::streamsize>(n));
        size -= n;
    }
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

}  // namespace kit_test
