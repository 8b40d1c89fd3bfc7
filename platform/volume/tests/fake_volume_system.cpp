/*
 * Implements the test volume system over one MountInfo held in memory. findMount, remount and both
 * sync calls append a text entry to calls_ before they decide their result, so a test can read the
 * order through calls() and count(). The setters script the outcomes: mounted or not, open
 * writers, injected errno values and the matching source. All state sits behind one mutex. Each
 * remount entry also carries the step read from the record file at that moment, which shows
 * whether the record was written before the remount.
 */
#include "platform/volume/tests/fake_volume_system.h"

#include "platform/volume/volume_record.h"

#include <algorithm>
#include <cerrno>

#include <sys/mount.h>

namespace testvolume {

FakeVolumeSystem::FakeVolumeSystem(std::string mountPoint, std::string fsType, std::string recordPath)
    : recordPath_(std::move(recordPath)) {
    mount_.mountPoint = std::move(mountPoint);
    mount_.fsType = std::move(fsType);
    // The source is fixed, and matchingSource_ starts equal to it. sourceMatches is therefore true
    // for "/dev/fake0" until setMatchingSource changes it.
    mount_.source = "/dev/fake0";
    // These flags show up in each remount entry: MS_NOSUID | MS_NODEV gives "flags=6" on Linux.
    mount_.keepFlags = MS_NOSUID | MS_NODEV;
    matchingSource_ = mount_.source;
}

// Yields for example "locked@/mnt/e", or "none" when the record is missing or unreadable. It takes
// no lock of its own because remount calls it while already holding the non-recursive mutex.
std::string FakeVolumeSystem::recordStep() const {
    const platform::Result<platform::VolumeRecord> r = platform::readVolumeRecord(recordPath_);
    return r ? r->step + "@" + r->mountPoint : "none";
}

bool FakeVolumeSystem::findMount(const std::string& mountRoot, platform::MountInfo& out) {
    std::lock_guard lock(mutex_);
    calls_.push_back("find " + mountRoot);
    // The match is an exact string comparison, with no canonicalisation of mountRoot.
    if (!mounted_ || mountRoot != mount_.mountPoint) return false;
    out = mount_;
    return true;
}

// The mount argument is ignored; only the scripted source decides.
bool FakeVolumeSystem::sourceMatches(const platform::MountInfo&, const std::string& rawSource) {
    std::lock_guard lock(mutex_);
    return rawSource == matchingSource_;
}

platform::Status FakeVolumeSystem::remount(const platform::MountInfo& mount, bool readOnly) {
    std::lock_guard lock(mutex_);
    // The entry is recorded before any check, so failed remounts are logged too.
    calls_.push_back(std::string(readOnly ? "remount-ro " : "remount-rw ") + mount.mountPoint +
                     " flags=" + std::to_string(mount.keepFlags) + " record=" + recordStep());
    if (!mounted_ || mount.mountPoint != mount_.mountPoint) return platform::Status::fromErrno(EINVAL);
    if (remountError_ != 0) return platform::Status::fromErrno(remountError_);
    // EBUSY arises only on a read-write to read-only change while writers are open. A read-only to
    // read-only remount succeeds despite writers. An injected remountError_ is checked first and
    // wins over this.
    if (readOnly && !mount_.readOnly && writers_ > 0) return platform::Status::fromErrno(EBUSY);
    mount_.readOnly = readOnly;
    return {};
}

platform::Status FakeVolumeSystem::syncFileSystem(const std::string& mountPoint) {
    std::lock_guard lock(mutex_);
    calls_.push_back("syncfs " + mountPoint);
    // Both sync calls share the single syncError_.
    return syncError_ == 0 ? platform::Status() : platform::Status::fromErrno(syncError_);
}

platform::Status FakeVolumeSystem::syncDevice(const std::string& source) {
    std::lock_guard lock(mutex_);
    calls_.push_back("syncdev " + source);
    return syncError_ == 0 ? platform::Status() : platform::Status::fromErrno(syncError_);
}

void FakeVolumeSystem::setMounted(bool mounted) {
    std::lock_guard lock(mutex_);
    mounted_ = mounted;
}
void FakeVolumeSystem::setReadOnly(bool readOnly) {
    std::lock_guard lock(mutex_);
    mount_.readOnly = readOnly;
}
void FakeVolumeSystem::setWritersOpen(int count) {
    std::lock_guard lock(mutex_);
    writers_ = count;
}
void FakeVolumeSystem::setRemountError(int err) {
    std::lock_guard lock(mutex_);
    remountError_ = err;
}
void FakeVolumeSystem::setSyncError(int err) {
    std::lock_guard lock(mutex_);
    syncError_ = err;
}
void FakeVolumeSystem::setMatchingSource(std::string source) {
    std::lock_guard lock(mutex_);
    matchingSource_ = std::move(source);
}
bool FakeVolumeSystem::readOnly() const {
    std::lock_guard lock(mutex_);
    return mount_.readOnly;
}
std::vector<std::string> FakeVolumeSystem::calls() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can iterate without holding the lock.
    return calls_;
}
void FakeVolumeSystem::clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}
// rfind(prefix, 0) == 0 is a starts-with test. For example, count("remount") counts both
// "remount-ro …" and "remount-rw …" entries.
int FakeVolumeSystem::count(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(calls_.begin(), calls_.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

}  // namespace testvolume
