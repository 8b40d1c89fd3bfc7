/*
 * Finds the running program and its kit library directory, turns kit module names into library
 * file names there, and opens, queries and closes those libraries through the dynamic loader.
 * programPath feeds programDirectory, which feeds kitLibraryDirectory; modulePath joins that
 * directory with moduleFileName, and Module::load passes the result to loadFile, which accepts
 * only absolute paths. A Module owns at most one loader handle and its path; moving hands both
 * over and leaves the source empty, and unload or destruction closes the handle.
 * moduleFileContaining walks the loaded objects' segments to map an address back to a file path.
 */
#include "platform/module/module.h"

#include "platform/text/ascii.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

// Canonical form of path, or path itself unchanged when realpath fails, for example when the file
// no longer exists.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer)) return buffer;
    return path;
}

}  // namespace

std::string programPath() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // A result shorter than the buffer is complete, since readlink neither adds a terminating
        // zero nor reports truncation.
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
        // A full buffer may hold a cut path: the buffer doubles and the read is retried, giving up
        // with an empty result once the buffer exceeds 1 MiB.
        if (buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string programDirectory() {
    const std::string path = programPath();
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    // A program directly under the root, such as "/prog", has "/" as its directory; any other path
    // just loses its last component.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string kitLibraryDirectory() {
    const std::string bin = programDirectory();
    if (bin.empty()) return {};
    const std::string lib = bin + "/../lib";
    char buffer[PATH_MAX];
    // realpath resolves the ".." and any symlinks, but only when the directory exists.
    if (::realpath(lib.c_str(), buffer)) return buffer;
    // No library directory (yet): name it lexically.
    const auto slash = bin.find_last_of('/');
    // The fallback drops the bin directory's last component: "/opt/kit/bin" gives "/opt/kit/lib",
    // and a program directory of "/" gives "/lib".
    return (slash == 0 || slash == std::string::npos ? std::string() : bin.substr(0, slash)) + "/lib";
}

std::optional<std::string> moduleFileName(std::string_view kitName) {
    // Refusing separators and ".." keeps the result a single file name inside the library
    // directory; an embedded zero would end the name early once it reaches the loader as a C
    // string.
    if (kitName.empty() || kitName.find('/') != std::string_view::npos ||
        kitName.find('\\') != std::string_view::npos || kitName.find("..") != std::string_view::npos ||
        kitName.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // A name that is already a library file name ("lib", at least one character, ".so") is kept;
    // size > 6 demands that middle character, so "lib.so" is not kept.
    if (kitName.size() > 6 && kitName.substr(0, 3) == "lib" && kitName.substr(kitName.size() - 3) == ".so") {
        return std::string(kitName);
    }
    std::string_view base = kitName;
    // A ".dll" suffix in any letter case is dropped; a name that was only ".dll" leaves nothing
    // and is refused.
    if (ascii::endsWithIgnoringCase(base, ".dll")) base.remove_suffix(4);
    if (base.empty()) return std::nullopt;
    return "lib" + std::string(base) + ".so";
}

std::optional<std::string> modulePath(std::string_view kitName) {
    const auto file = moduleFileName(kitName);
    const std::string directory = kitLibraryDirectory();
    // Both parts must be known; an empty directory would otherwise give a root-relative path such
    // as "/libX.so".
    if (!file || directory.empty()) return std::nullopt;
    return directory + "/" + *file;
}

std::string moduleFileContaining(const void* address) {
    // Shared with the callback through dl_iterate_phdr's data pointer, since a captureless lambda
    // cannot reach the locals.
    struct Search {
        std::uintptr_t address = 0;
        bool found = false;
        bool mainProgram = false;
        std::string name;
    } search;
    search.address = reinterpret_cast<std::uintptr_t>(address);
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD) continue;
                // Segment addresses are relative to the object's load base dlpi_addr; only PT_LOAD
                // segments occupy memory.
                const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
                if (s->address >= start && s->address < start + ph.p_memsz) {
                    s->found = true;
                    s->name = info->dlpi_name ? info->dlpi_name : "";
                    // An empty name is taken as the main program, whose path then comes from
                    // programPath.
                    s->mainProgram = s->name.empty();
                    // Returning nonzero ends the walk at the first segment that holds the address.
                    return 1;
                }
            }
            return 0;
        },
        &search);
    if (!search.found) return {};
    if (search.mainProgram) return programPath();
    return resolved(search.name);
}

Module::Module(Module&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    // The source is left empty so its destructor does not close the handle now owned here.
    other.handle_ = nullptr;
    other.path_.clear();
}

Module& Module::operator=(Module&& other) noexcept {
    // Without this check a self-move would close the handle and then adopt the null that unload
    // left behind.
    if (this != &other) {
        unload();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = nullptr;
        other.path_.clear();
    }
    return *this;
}

Module::~Module() { unload(); }

void Module::unload() {
    if (handle_) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
    // The path is cleared even when no handle is held, so path() is empty after any unload.
    path_.clear();
}

Result<Module> Module::loadFile(const std::string& absolutePath) {
    // Only a leading '/' is accepted, so dlopen never searches library paths or the current
    // directory; "./x" is refused too.
    if (absolutePath.empty() || absolutePath.front() != '/') {
        return Status(StatusCode::InvalidArgument, 0, "not an absolute path: " + absolutePath);
    }
    ::dlerror();
    // RTLD_NOW resolves every symbol now, so unresolved references fail here rather than at a
    // first call; RTLD_LOCAL keeps this library's symbols out of later symbol resolution.
    void* handle = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = ::dlerror();
        return Status(StatusCode::Failed, 0, text ? text : "cannot load " + absolutePath);
    }
    Module module;
    module.handle_ = handle;
    module.path_ = absolutePath;
    return module;
}

Result<Module> Module::load(std::string_view kitName) {
    const auto path = modulePath(kitName);
    if (!path) return Status(StatusCode::InvalidArgument, 0, "not a kit module name: " + std::string(kitName));
    return loadFile(*path);
}

void* Module::symbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
    return ::dlsym(handle_, name);
}

}  // namespace platform
