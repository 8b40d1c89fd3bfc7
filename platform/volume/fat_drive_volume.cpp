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

    // A volume that cannot be put back keeps its record, from which recovery restores it.
    ~FatDriveVolume() override { ignoreStatus(unlock()); }

    Status lock() override {
        if (locked_) return {};
        MountInfo now;
        if (!system_.findMount(mount_.mountPoint, now)) return Status::failed(ENOENT);
        mount_ = now;
        if (now.readOnly) {
            // Read-only already, and not by our doing: nothing to remount, nothing to undo.
            locked_ = true;
            madeReadOnly_ = false;
            return {};
        }
        if (!writeVolumeRecord(recordPath_, {mount_.mountPoint, kStepRemountReadOnly})) {
            return Status::failed(EIO);
        }
        const Status remounted = system_.remount(mount_, true);
        if (!remounted) {
            // A record left behind is harmless: recovery finds the volume writable and removes it.
            ignoreStatus(removeVolumeRecord(recordPath_));
            const int error = remounted.errorNumber();
            return error == EBUSY ? Status(StatusCode::Busy, error) : Status::failed(error);
        }
        // The record stays while the volume is ours; a failed update keeps the earlier step,
        // which recovery treats alike.
        ignoreStatus(writeVolumeRecord(recordPath_, {mount_.mountPoint, kStepLocked}));
        locked_ = true;
        madeReadOnly_ = true;
        return {};
    }

    Status unlock() override {
        if (!locked_) return {};
        if (madeReadOnly_) {
            if (!writeVolumeRecord(recordPath_, {mount_.mountPoint, kStepRemountReadWrite})) {
                return Status::failed(EIO);
            }
            const Status remounted = system_.remount(mount_, false);
            // Still locked on failure; the record lets recovery retry.
            if (!remounted) return Status::failed(remounted.errorNumber());
            ignoreStatus(removeVolumeRecord(recordPath_));  // as after a failed lock
        }
        locked_ = false;
        madeReadOnly_ = false;
        return {};
    }

    Status flush() override {
        Status synced = system_.syncFileSystem(mount_.mountPoint);
        if (synced) synced = system_.syncDevice(mount_.source);
        return synced ? Status() : Status::failed(synced.errorNumber());
    }

    bool isLocked() const override { return locked_; }

private:
    MountInfo mount_;
    VolumeSystem& system_;
    std::string recordPath_;
    bool locked_ = false;
    bool madeReadOnly_ = false;
};

}  // namespace

std::unique_ptr<DriveVolume> makeFatDriveVolume(const MountInfo& mount, VolumeSystem& system, std::string recordPath) {
    return std::make_unique<FatDriveVolume>(mount, system, std::move(recordPath));
}

}  // namespace platform
