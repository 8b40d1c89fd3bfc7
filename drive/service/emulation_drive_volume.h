// The emulation drive's volume as the watcher uses it: a drive letter, and lock, unlock and flush
// with the lock's retries. RegistryDriveVolume takes the letter from the kit's settings.
#pragma once

#include "platform/volume/drive_volume.h"

#include <functional>
#include <memory>

namespace drive {

class EmulationDriveVolume {
public:
    // Asked after the eleventh failed lock attempt, and after each further one: true to try
    // again, false to give up (Cancel).
    using RetryQuestion = std::function<bool()>;
    using Sleep = std::function<void(int milliseconds)>;

    explicit EmulationDriveVolume(platform::VolumeOptions options = {});
    virtual ~EmulationDriveVolume();  // unlocks first

    EmulationDriveVolume(const EmulationDriveVolume&) = delete;
    EmulationDriveVolume& operator=(const EmulationDriveVolume&) = delete;

    // False, and nothing changes, while locked; else the path becomes "\\.\<letter>:".
    virtual bool SetLetter(char letter);
    virtual bool Flush();
    virtual bool Unlock();
    virtual bool Lock();
    virtual bool IsLocked() const { return locked_; }

    // Opens the volume the path names (through the drive table); true when that worked.
    bool Open();

    const char* VolumePath() const { return volumePath_; }

    void SetRetryQuestion(RetryQuestion question) { retryQuestion_ = std::move(question); }
    void SetSleep(Sleep sleep) { sleep_ = std::move(sleep); }

    static constexpr int kRetriesBeforeQuestion = 10;
    static constexpr int kRetryDelayMs = 200;

protected:
    char volumePath_[20] = {};
    bool locked_ = false;
    std::unique_ptr<platform::DriveVolume> handle_;  // null: no handle

private:
    platform::VolumeOptions options_;
    RetryQuestion retryQuestion_;
    Sleep sleep_;
};

class RegistryDriveVolume : public EmulationDriveVolume {
public:
    using EmulationDriveVolume::EmulationDriveVolume;

    // Reads PCMountedDVDDriveLetter from the kit's key in the machine hive (names from this
    // program's string table) and hands its first character to SetLetter.
    virtual bool ReadLetterFromRegistry();
};

}  // namespace drive
