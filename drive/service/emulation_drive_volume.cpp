/*
 * Opens an emulation drive volume by letter and locks it. A failed lock is retried a fixed number
 * of times with a sleep between tries; after that each failure asks a question whether to go on.
 * SetLetter stores the letter as a "\\.\X:" device path, which Open turns back into a letter when
 * opening the handle. Lock keeps the handle open while locked_ holds, and Unlock or the destructor
 * releases it; Flush opens a temporary handle when nothing is locked. RegistryDriveVolume takes
 * the letter from a machine-wide setting whose key and value names come from the module's string
 * table.
 */
#include "drive/service/emulation_drive_volume.h"

#include "common/kit_registry_names.h"
#include "platform/module/string_table.h"
#include "platform/settings/settings_store.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace drive {

namespace {

constexpr std::size_t kLetterBufferSize = 100;
constexpr std::size_t kNameBufferSize = 260;

}  // namespace

EmulationDriveVolume::EmulationDriveVolume(platform::VolumeOptions options)
    : options_(std::move(options)),
      retryQuestion_([] { return false; }),
      sleep_([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {}

// The qualified call runs this class's Unlock directly, without virtual dispatch.
EmulationDriveVolume::~EmulationDriveVolume() { EmulationDriveVolume::Unlock(); }

bool EmulationDriveVolume::SetLetter(char letter) {
    // The letter cannot change while locked, so the path always matches the handle that is held.
    if (locked_) return false;
    std::snprintf(volumePath_, sizeof volumePath_, "\\\\.\\%c:", letter);
    return true;
}

bool EmulationDriveVolume::Open() {
    // The letter sits after the "\\.\" prefix.
    const char letter = volumePath_[0] == '\0' ? '\0' : volumePath_[4];
    handle_.reset();
    return platform::openDriveVolume(letter, handle_, options_) == platform::StatusCode::Ok;
}

bool EmulationDriveVolume::Lock() {
    if (!Open()) return false;
    int failures = 0;
    for (;;) {
        if (handle_->lock() == platform::StatusCode::Ok) {
            locked_ = true;
            return true;
        }
        // With kRetriesBeforeQuestion = N, attempts 1 to N+1 are separated by sleeps; each later
        // failure asks at once, with no sleep.
        if (failures < kRetriesBeforeQuestion) {
            ++failures;
            sleep_(kRetryDelayMs);
            continue;
        }
        if (!retryQuestion_()) {
            handle_.reset();
            return false;
        }
    }
}

bool EmulationDriveVolume::Unlock() {
    if (!locked_) return true;
    // A failed unlock keeps the handle and locked_, so a later Unlock can try again.
    if (handle_->unlock() != platform::StatusCode::Ok) return false;
    handle_.reset();
    locked_ = false;
    return true;
}

bool EmulationDriveVolume::Flush() {
    bool result = true;
    if (!locked_ && !Open()) result = false;
    if (handle_) {
        platform::ignoreStatus(handle_->flush());  // its outcome is not reported
    } else {
        result = false;
    }
    // A handle opened only for this flush is dropped, while a locked one is kept.
    if (!locked_) handle_.reset();
    return result;
}

bool RegistryDriveVolume::ReadLetterFromRegistry() {
    const platform::StringTable& table = platform::ownStringTable();
    char key[kNameBufferSize];
    char value[kNameBufferSize];
    if (table.load(IDS_REG_KIT_KEY, key, sizeof key) == 0 ||
        table.load(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER_2, value, sizeof value) == 0) {
        return false;
    }
    platform::SettingsStore store;
    std::string letter;
    // The value's type is not checked: any string type serves; a value of another type, or one
    // of 100 bytes or more, is not read.
    if (store.readString(platform::Hive::Machine, key, value, letter, kLetterBufferSize) != platform::StatusCode::Ok) {
        return false;
    }
    // An empty value gives '\0'; SetLetter also returns false while the drive is locked.
    return SetLetter(letter.empty() ? '\0' : letter[0]);
}

}  // namespace drive
