// The mounted-FAT backend: lock = remount read-only, unlock = remount read-write.
#include "platform/volume/volume_backends.h"
#include "platform/volume/volume_record.h"
#include "platform/volume/volume_system.h"

#include <cerrno>

namespace platform {
namespace {

class FatDriveVolume final : public DriveVolume {
public:
    FatDriveVolume(const MountInfo& mount, VolumeSystem& system, std::string recordPath)
        : mount_(mount), system_(system), recordPath_(std::move(recordPath)) {}

    ~FatDriveVolume() override { unlock(); }

    VolumeStatus lock() override {
        if (locked_) return VolumeStatus::Ok;
        MountInfo now;
        if (!system_.findMount(mount_.mountPoint, now)) return failed(ENOENT);
        mount_ = now;
        if (now.readOnly) {
            // Read-only already, and not by our doing: nothing to remount, nothing to undo.
            locked_ = true;
            madeReadOnly_ = false;
            return VolumeStatus::Ok;
        }
        if (!writeVolumeRecord(recordPath_, {mount_.mountPoint, kStepRemountReadOnly})) {
            return failed(EIO);
        }
        const int rc = system_.remount(mount_, true);
        if (rc != 0) {
            removeVolumeRecord(recordPath_);
            lastError_ = rc;
            return rc == EBUSY ? VolumeStatus::InUse : VolumeStatus::Failed;
        }
        // The record stays while the volume is ours; a failed update keeps the earlier step,
        // which recovery treats alike.
        writeVolumeRecord(recordPath_, {mount_.mountPoint, kStepLocked});
        locked_ = true;
        madeReadOnly_ = true;
        return VolumeStatus::Ok;
    }

    VolumeStatus unlock() override {
        if (!locked_) return VolumeStatus::Ok;
        if (madeReadOnly_) {
            if (!writeVolumeRecord(recordPath_, {mount_.mountPoint, kStepRemountReadWrite})) {
                return failed(EIO);
            }
            const int rc = system_.remount(mount_, false);
            if (rc != 0) return failed(rc);  // still locked; the record lets recovery retry
            removeVolumeRecord(recordPath_);
        }
        locked_ = false;
        madeReadOnly_ = false;
        return VolumeStatus::Ok;
    }

    VolumeStatus flush() override {
        int rc = system_.syncFileSystem(mount_.mountPoint);
        if (rc == 0) rc = system_.syncDevice(mount_.source);
        return rc == 0 ? VolumeStatus::Ok : failed(rc);
    }

    bool isLocked() const override { return locked_; }
    int lastError() const override { return lastError_; }

private:
    VolumeStatus failed(int err) {
        lastError_ = err;
        return VolumeStatus::Failed;
    }

    MountInfo mount_;
    VolumeSystem& system_;
    std::string recordPath_;
    bool locked_ = false;
    bool madeReadOnly_ = false;
    int lastError_ = 0;
};

}  // namespace

std::unique_ptr<DriveVolume> makeFatDriveVolume(const MountInfo& mount, VolumeSystem& system, std::string recordPath) {
    return std::make_unique<FatDriveVolume>(mount, system, std::move(recordPath));
}

}  // namespace platform
