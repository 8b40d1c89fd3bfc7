/*
 * Switches the process's current directory while the object lives, then goes back to the saved
 * one.
 */
#include "platform/testing/current_directory.h"

namespace kit_test {

CurrentDirectory::CurrentDirectory(const std::string& directory) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
}

CurrentDirectory::~CurrentDirectory() {
    // A destructor must not throw.
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
}

}  // namespace kit_test
