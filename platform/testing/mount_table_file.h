// A mount table in the form the kernel writes /proc/self/mountinfo, holding the mounts a test says
// are there. The kit's programs that a test starts read it in place of the kernel's through
// environment(); the test's own process gives path() to the layer's calls.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/testing/scratch_dir.h"

namespace kit_test {

// A field as the kernel writes it in a mountinfo line: space, tab, line feed and backslash as \ooo.
std::string mountInfoField(const std::string& field);

class MountTableFile {
public:
    MountTableFile();  // in a scratch directory of its own; it holds /proc and nothing else

    const std::string& path() const { return path_; }
    // VARNEL_MOUNT_TABLE for a child process's environment.
    std::pair<std::string, std::string> environment() const;

    // A mount of `fsType` on the directory `mountPoint` (named as the kernel names it: links
    // resolved), from `source`; the file is written anew.
    void mount(const std::string& mountPoint, const std::string& source, const std::string& fsType = "vfat");
    // Back to no mount of the test's.
    void clear();

private:
    void write() const;

    ScratchDir scratch_{"kit-mounts"};
    std::string path_ = scratch_.file("mountinfo");
    std::vector<std::string> lines_;
};

}  // namespace kit_test
