// A test's current directory for a while: the process's current directory is `directory` for
// the object's lifetime and the one before it again afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace kit_test {

class CurrentDirectory {
public:
    // Throws std::filesystem::filesystem_error when either directory cannot be entered.
    explicit CurrentDirectory(const std::string& directory);
    ~CurrentDirectory();
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::filesystem::path saved_;
};

}  // namespace kit_test
