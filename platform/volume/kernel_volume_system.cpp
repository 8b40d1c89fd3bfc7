#include "platform/volume/volume_system.h"

#include "platform/base/unique_fd.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::size_t kMaxMountInfo = 4 * 1024 * 1024;

std::string canonical(const std::string& path) {
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf) == nullptr) return {};
    return buf;
}

bool readSmallFile(const char* path, std::string& out, std::size_t limit) {
    std::FILE* f = std::fopen(path, "re");
    if (f == nullptr) return false;
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && out.size() < limit) out.append(buf, n);
    std::fclose(f);
    return true;
}

Status syncPath(const std::string& path, bool fileSystem) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return Status::fromErrno(errno);
    const int rc = fileSystem ? ::syncfs(fd.get()) : ::fsync(fd.get());
    return rc == 0 ? Status() : Status::fromErrno(errno);
}

class KernelVolumeSystem final : public VolumeSystem {
public:
    bool findMount(const std::string& mountRoot, MountInfo& out) override {
        const std::string root = canonical(mountRoot);
        std::string text;
        if (root.empty() || !readSmallFile("/proc/self/mountinfo", text, kMaxMountInfo)) return false;
        return findMountAt(parseMountInfo(text), root, out);
    }

    bool sourceMatches(const MountInfo& mount, const std::string& rawSource) override {
        struct stat raw {
        }, dev{};
        if (::stat(rawSource.c_str(), &raw) != 0 || ::stat(mount.source.c_str(), &dev) != 0 || !S_ISBLK(dev.st_mode)) {
            return false;
        }
        if (S_ISBLK(raw.st_mode)) return raw.st_rdev == dev.st_rdev;
        if (!S_ISREG(raw.st_mode)) return false;
        // An image file mounted through a loop device: the loop's backing file must be it.
        const std::string name = mount.source.substr(mount.source.find_last_of('/') + 1);
        if (name.rfind("loop", 0) != 0) return false;
        std::string backing;
        const std::string sys = "/sys/block/" + name + "/loop/backing_file";
        if (!readSmallFile(sys.c_str(), backing, PATH_MAX)) return false;
        while (!backing.empty() && (backing.back() == '\n' || backing.back() == '\0')) backing.pop_back();
        return canonical(backing) == canonical(rawSource);
    }

    Status remount(const MountInfo& mount, bool readOnly) override {
        const unsigned long flags = MS_REMOUNT | mount.keepFlags | (readOnly ? MS_RDONLY : 0);
        if (::mount(nullptr, mount.mountPoint.c_str(), nullptr, flags, nullptr) != 0) return Status::fromErrno(errno);
        return {};
    }

    Status syncFileSystem(const std::string& mountPoint) override { return syncPath(mountPoint, true); }

    Status syncDevice(const std::string& source) override {
        struct stat st {};
        if (source.empty() || source.front() != '/' || ::stat(source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) {
            return {};
        }
        return syncPath(source, false);
    }
};

}  // namespace

VolumeSystem& kernelVolumeSystem() {
    static KernelVolumeSystem system;
    return system;
}

}  // namespace platform
