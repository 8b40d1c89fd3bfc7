// A volume system that keeps one mount in memory and records every call, in order. At each
// remount it notes which step the volume record on disk showed at that moment.
#pragma once

#include "platform/volume/volume_system.h"

#include <mutex>
#include <string>
#include <vector>

namespace testvolume {

class FakeVolumeSystem : public platform::VolumeSystem {
public:
    FakeVolumeSystem(std::string mountPoint, std::string fsType, std::string recordPath);

    bool findMount(const std::string& mountRoot, platform::MountInfo& out) override;
    bool sourceMatches(const platform::MountInfo& mount, const std::string& rawSource) override;
    platform::Status remount(const platform::MountInfo& mount, bool readOnly) override;
    platform::Status syncFileSystem(const std::string& mountPoint) override;
    platform::Status syncDevice(const std::string& source) override;

    // Scripted state.
    void setMounted(bool mounted);
    void setReadOnly(bool readOnly);
    void setWritersOpen(int count);  // a read-only remount gets EBUSY while above 0
    void setRemountError(int err);   // every remount fails with err (0: none)
    void setSyncError(int err);
    void setMatchingSource(std::string source);

    bool readOnly() const;
    std::vector<std::string> calls() const;
    void clearCalls();
    int count(const std::string& prefix) const;

private:
    std::string recordStep() const;

    mutable std::mutex mutex_;
    platform::MountInfo mount_;
    std::string recordPath_;
    bool mounted_ = true;
    int writers_ = 0;
    int remountError_ = 0;
    int syncError_ = 0;
    std::string matchingSource_;
    std::vector<std::string> calls_;
};

}  // namespace testvolume
