// Fuzz target: any text parsed as the kernel's mount table. Every mount it yields, written again
// as a mountinfo line (its fields escaped as the kernel escapes them, its flags as options),
// parses back to the same mount; and each mount point finds a mount.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/mount.h>

#include "platform/drives/mount_table.h"
#include "platform/testing/mount_table_file.h"

namespace {

struct Option {
    const char* name;
    unsigned long flag;
    bool super;
};
constexpr Option kOptions[] = {
    {"nosuid", MS_NOSUID, false},           {"nodev", MS_NODEV, false},           {"noexec", MS_NOEXEC, false},
    {"noatime", MS_NOATIME, false},         {"nodiratime", MS_NODIRATIME, false}, {"relatime", MS_RELATIME, false},
    {"strictatime", MS_STRICTATIME, false}, {"sync", MS_SYNCHRONOUS, true},       {"dirsync", MS_DIRSYNC, true},
    {"lazytime", MS_LAZYTIME, true},
};

std::string lineFor(const platform::MountInfo& m) {
    std::string mountOptions = m.readOnly ? "ro" : "rw";
    std::string superOptions = "rw";
    for (const Option& o : kOptions) {
        if (m.keepFlags & o.flag) (o.super ? superOptions : mountOptions) += std::string(",") + o.name;
    }
    return "36 35 98:0 / " + kit_test::mountInfoField(m.mountPoint) + " " + mountOptions + " shared:1 - " +
           kit_test::mountInfoField(m.fsType) + " " + kit_test::mountInfoField(m.source) + " " + superOptions + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<platform::MountInfo> mounts = platform::parseMountInfo(text);
    for (const platform::MountInfo& m : mounts) {
        if (m.mountPoint.empty() || m.fsType.empty() || m.source.empty()) std::abort();
        const std::vector<platform::MountInfo> again = platform::parseMountInfo(lineFor(m));
        if (again.size() != 1) std::abort();
        const platform::MountInfo& a = again[0];
        if (a.mountPoint != m.mountPoint || a.fsType != m.fsType || a.source != m.source || a.readOnly != m.readOnly ||
            a.keepFlags != m.keepFlags)
            std::abort();
        platform::MountInfo found;
        if (!platform::findMountAt(mounts, m.mountPoint, found)) std::abort();
    }
    return 0;
}
