/*
 * Carries out the volume system's calls on the real kernel. Each mount lookup reads the kernel
 * mount table afresh, remounts go through mount(2), and syncs open the path and call syncfs or
 * fsync on it.
 */
#include "platform/volume/volume_system.h"

#include "platform/base/unique_fd.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

Status syncPath(const std::string& path, bool fileSystem) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return Status::fromErrno(errno);
    const int rc = fileSystem ? ::syncfs(fd.get()) : ::fsync(fd.get());
    return rc == 0 ? Status() : Status::fromErrno(errno);
}

class KernelVolumeSystem final : public VolumeSystem {
public:
    bool findMount(const std::string& mountRoot, MountInfo& out) override {
        return findMountOf(readMountTable(kKernelMountTable), mountRoot, out);
    }

    bool sourceMatches(const MountInfo& mount, const std::string& rawSource) override {
        return mountedFrom(mount, rawSource);
    }

    Status remount(const MountInfo& mount, bool readOnly) override {
        // keepFlags are passed back so that the remount keeps nosuid, nodev and the like;
        // keepFlags 6 with readOnly gives MS_REMOUNT|MS_NOSUID|MS_NODEV|MS_RDONLY.
        const unsigned long flags = MS_REMOUNT | mount.keepFlags | (readOnly ? MS_RDONLY : 0);
        if (::mount(nullptr, mount.mountPoint.c_str(), nullptr, flags, nullptr) != 0) return Status::fromErrno(errno);
        return {};
    }

    Status syncFileSystem(const std::string& mountPoint) override { return syncPath(mountPoint, true); }

    Status syncDevice(const std::string& source) override {
        struct stat st {};
        // A source that is not an absolute path to a block device, such as "tmpfs" or an empty
        // one, has no device to sync and counts as Ok.
        if (source.empty() || source.front() != '/' || ::stat(source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) {
            return {};
        }
        return syncPath(source, false);
    }
};

}  // namespace

VolumeSystem& kernelVolumeSystem() {
    // Function-local static: one instance, built on the first call.
    static KernelVolumeSystem system;
    return system;
}

}  // namespace platform
