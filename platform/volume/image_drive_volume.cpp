// The image backend: an image file or a plain directory, locked by an exclusive advisory lock.
// Writers that honour the lock hold a shared lock on the same file or directory while they write.
#include "platform/volume/volume_backends.h"

#include "platform/base/eintr.h"
#include "platform/base/unique_fd.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

class ImageDriveVolume final : public DriveVolume {
public:
    ImageDriveVolume(std::string target, bool isDirectory) : target_(std::move(target)), isDirectory_(isDirectory) {}

    ~ImageDriveVolume() override { ignoreStatus(unlock()); }  // the close ends the lock whatever it reports

    Status lock() override {
        if (fd_) return {};
        UniqueFd fd(openTarget());
        if (!fd) return Status::failed(errno);
        if (retryOnEintr([&] { return ::flock(fd.get(), LOCK_EX | LOCK_NB); }) != 0) {
            const int err = errno;
            return err == EWOULDBLOCK ? Status(StatusCode::Busy, err) : Status::failed(err);
        }
        fd_ = std::move(fd);
        return {};
    }

    Status unlock() override {
        // Closing ends the lock even when close reports an error.
        const Status closed = fd_.close();
        return closed ? Status() : Status::failed(closed.errorNumber());
    }

    Status flush() override {
        UniqueFd opened;
        if (!fd_) opened.reset(openTarget());
        const int fd = fd_ ? fd_.get() : opened.get();
        if (fd < 0) return Status::failed(errno);
        int rc = isDirectory_ ? ::syncfs(fd) : 0;
        if (rc == 0) rc = ::fsync(fd);
        return rc == 0 ? Status() : Status::failed(errno);
    }

    bool isLocked() const override { return fd_.valid(); }

private:
    int openTarget() const {
        return ::open(target_.c_str(), (isDirectory_ ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    }

    std::string target_;
    bool isDirectory_;
    UniqueFd fd_;
};

}  // namespace

std::unique_ptr<DriveVolume> makeImageDriveVolume(std::string target, bool isDirectory) {
    return std::make_unique<ImageDriveVolume>(std::move(target), isDirectory);
}

}  // namespace platform
