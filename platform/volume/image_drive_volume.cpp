// The image backend: an image file or a plain directory, locked by an exclusive advisory lock.
// Writers that honour the lock hold a shared lock on the same file or directory while they write.
#include "platform/volume/volume_backends.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

class ImageDriveVolume final : public DriveVolume {
public:
    ImageDriveVolume(std::string target, bool isDirectory) : target_(std::move(target)), isDirectory_(isDirectory) {}

    ~ImageDriveVolume() override { unlock(); }

    VolumeStatus lock() override {
        if (fd_ >= 0) return VolumeStatus::Ok;
        const int fd = openTarget();
        if (fd < 0) return failed(errno);
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int err = errno;
            ::close(fd);
            lastError_ = err;
            return err == EWOULDBLOCK ? VolumeStatus::InUse : VolumeStatus::Failed;
        }
        fd_ = fd;
        return VolumeStatus::Ok;
    }

    VolumeStatus unlock() override {
        if (fd_ < 0) return VolumeStatus::Ok;
        const int rc = ::close(fd_);  // ends the lock even when close reports an error
        fd_ = -1;
        return rc == 0 ? VolumeStatus::Ok : failed(errno);
    }

    VolumeStatus flush() override {
        const int fd = fd_ >= 0 ? fd_ : openTarget();
        if (fd < 0) return failed(errno);
        int rc = isDirectory_ ? ::syncfs(fd) : 0;
        if (rc == 0) rc = ::fsync(fd);
        const int err = rc != 0 ? errno : 0;
        if (fd != fd_) ::close(fd);
        return err == 0 ? VolumeStatus::Ok : failed(err);
    }

    bool isLocked() const override { return fd_ >= 0; }
    int lastError() const override { return lastError_; }

private:
    int openTarget() const {
        return ::open(target_.c_str(), (isDirectory_ ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    }
    VolumeStatus failed(int err) {
        lastError_ = err;
        return VolumeStatus::Failed;
    }

    std::string target_;
    bool isDirectory_;
    int fd_ = -1;
    int lastError_ = 0;
};

}  // namespace

std::unique_ptr<DriveVolume> makeImageDriveVolume(std::string target, bool isDirectory) {
    return std::make_unique<ImageDriveVolume>(std::move(target), isDirectory);
}

}  // namespace platform
