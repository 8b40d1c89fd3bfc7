// The named events between the emulation drive service and its clients. All are auto-reset and
// made not signalled; every wait on them is without time-out.
#pragma once

namespace drive {

// Made by the watcher at its start.
inline constexpr const char* kLockEvent = "LockEmulationDrive";
inline constexpr const char* kSyncEvent = "SyncEmulationDrive";
inline constexpr const char* kStopEvent = "StopEmulationDrive";
inline constexpr const char* kLockFailedEvent = "LockEmulationDriveFailed";
inline constexpr const char* kUnlockFailedEvent = "UnlockEmulationDriveFailed";
// Made by the watcher while it holds the drive locked: its existence means "locked".
inline constexpr const char* kUnlockEvent = "UnlockEmulationDrive";
// Made by the lock and unlock tools before their requests; the watcher sets them on success.
inline constexpr const char* kLockLaunchEvent = "LockEmulationDriveLaunchEvent";
inline constexpr const char* kUnlockSucceededEvent = "UnlockEmulationDriveSucceeded";

}  // namespace drive
