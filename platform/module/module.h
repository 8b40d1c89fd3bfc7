// Kit modules: shared libraries loaded by absolute path from the kit's library directory.
//
// A kit module name such as "VXQ.DLL" maps to "libVXQ.so" (a ".dll" suffix in any case is dropped,
// "lib" and ".so" are added) in the kit's library directory, <directory of the running program>/../lib
// (the running program is /proc/self/exe). Loading always uses that absolute path: never a bare
// name, a search path or the current directory.
#pragma once

#include "platform/base/status.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Full path of the running program (from /proc/self/exe); empty when it cannot be had.
std::string programPath();
// Directory of the running program (the kit's bin directory).
std::string programDirectory();
// <programDirectory()>/../lib, with the ".." resolved.
std::string kitLibraryDirectory();

// "VXQ.DLL" -> "libVXQ.so"; "Zephlor.Dll" -> "libZephlor.so"; "libX.so" stays. Nothing for a
// name that is empty or holds a path separator or "..".
std::optional<std::string> moduleFileName(std::string_view kitName);
// kitLibraryDirectory() + "/" + moduleFileName(kitName).
std::optional<std::string> modulePath(std::string_view kitName);

// Full path of the loaded module (program or shared library) that contains `address`; empty
// when none does.
std::string moduleFileContaining(const void* address);

class Module {
public:
    Module() = default;
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module();  // unloads

    // Loads the kit module `kitName` from the kit's library directory; a failure's message says
    // why (the loader's own text where it gives one).
    static Result<Module> load(std::string_view kitName);
    // Loads the library at `absolutePath`; a relative path is refused (InvalidArgument).
    static Result<Module> loadFile(const std::string& absolutePath);

    // The address of the exported symbol `name`, or null.
    void* symbol(const char* name) const;
    template <typename F>
    F function(const char* name) const {
        return reinterpret_cast<F>(symbol(name));
    }

    bool loaded() const { return handle_ != nullptr; }
    const std::string& path() const { return path_; }
    void unload();

private:
    void* handle_ = nullptr;
    std::string path_;
};

}  // namespace platform
