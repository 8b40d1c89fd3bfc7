// The volume backends: sequencing against the recording fake, the image backend on real files,
// refusal of entries that do not match, and recovery after a crash.
#include "platform/volume/drive_volume.h"
#include "platform/volume/tests/fake_volume_system.h"
#include "platform/volume/volume_record.h"

#include "platform/drives/drive_table.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::DriveEntry;
using platform::DriveVolume;
using platform::StatusCode;
using platform::VolumeBackend;
using platform::VolumeOptions;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testvolume::FakeVolumeSystem;

// Each test gets its own scratch directory. The fake mounts vfat at /mnt/emu and is given the
// record path, so its call log can show what the record held at each remount.
class FatVolumeTest : public ::testing::Test {
protected:
    FatVolumeTest() : record_(dir_.path() + "/record"), fake_("/mnt/emu", "vfat", record_) {}

    // Opens an entry that names only the mount point. The status goes to status_, and the pointer
    // comes back null when the open is refused.
    std::unique_ptr<DriveVolume> open(const std::string& backend = "fat") {
        DriveEntry e;
        e.letter = 'E';
        e.mountPoint = "/mnt/emu";
        std::unique_ptr<DriveVolume> v;
        status_ = platform::openDriveVolume(e, backend, v, options());
        return v;
    }
    VolumeOptions options() { return VolumeOptions{&fake_, record_}; }
    bool recordExists() const { return std::filesystem::exists(record_); }

    // Declared before record_ and fake_, so it is built first and record_ can use its path.
    kit_test::ScratchDir dir_{"kit-volume"};
    std::string record_;
    FakeVolumeSystem fake_;
    // Starts at Failed, so a test that never opened cannot pass an Ok check.
    platform::Status status_{StatusCode::Failed};
};

// MS_NOSUID is 2 and MS_NODEV is 4, so the fake's keep flags print as 2|4 = 6.
constexpr const char* kKeep = " flags=6";  // MS_NOSUID | MS_NODEV, as the fake's mount has them

TEST_F(FatVolumeTest, LockRecordsBeforeRemountingAndUnlockUndoesIt) {
    auto v = open();
    ASSERT_EQ(status_, StatusCode::Ok);
    // Clearing the log after the open leaves only the lock's own calls to match.
    fake_.clearCalls();

    ASSERT_EQ(v->lock(), StatusCode::Ok);
    EXPECT_TRUE(v->isLocked());
    EXPECT_TRUE(fake_.readOnly());
    // The record reads remount-ro at the moment of the remount, which shows it was written first;
    // afterwards it holds kStepLocked.
    EXPECT_THAT(fake_.calls(), ElementsAre("find /mnt/emu",
                                           std::string("remount-ro /mnt/emu") + kKeep + " record=remount-ro@/mnt/emu"));
    const auto r = platform::readVolumeRecord(record_);
    ASSERT_TRUE(r) << r.status();
    EXPECT_EQ(r->step, platform::kStepLocked);

    fake_.clearCalls();
    ASSERT_EQ(v->lock(), StatusCode::Ok);  // locked already: nothing more
    EXPECT_TRUE(fake_.calls().empty());

    ASSERT_EQ(v->unlock(), StatusCode::Ok);
    EXPECT_FALSE(v->isLocked());
    EXPECT_FALSE(fake_.readOnly());
    // Unlock likewise records remount-rw before remounting, then removes the record once the
    // volume is writable.
    EXPECT_THAT(fake_.calls(), ElementsAre(std::string("remount-rw /mnt/emu") + kKeep + " record=remount-rw@/mnt/emu"));
    EXPECT_FALSE(recordExists());
    EXPECT_EQ(v->unlock(), StatusCode::Ok);  // not locked: nothing to do
    // Counted since the clear before the second lock: only unlock's remount-rw, so the second
    // unlock did nothing.
    EXPECT_EQ(fake_.count("remount"), 1);
}

TEST_F(FatVolumeTest, LockIsRefusedWhileAFileIsOpenForWriting) {
    auto v = open();
    // One open writer makes the fake's read-only remount fail with EBUSY, which lock reports as
    // Busy and keeps the errno.
    fake_.setWritersOpen(1);
    const platform::Status busy = v->lock();
    EXPECT_EQ(busy, StatusCode::Busy);
    EXPECT_EQ(busy.errorNumber(), EBUSY);
    EXPECT_FALSE(v->isLocked());
    EXPECT_FALSE(recordExists());  // nothing was changed, nothing to recover
    EXPECT_EQ(v->unlock(), StatusCode::Ok);
    // The failed lock left nothing locked, so unlock does no remount.
    EXPECT_EQ(fake_.count("remount-rw"), 0);

    fake_.setWritersOpen(0);
    // Lock makes one attempt per call; once the writer is gone, the next call succeeds.
    EXPECT_EQ(v->lock(), StatusCode::Ok);
}

// Any remount error other than EBUSY comes back as Failed with its errno, and the record is still
// removed.
TEST_F(FatVolumeTest, OtherRemountFailureIsNotInUse) {
    auto v = open();
    fake_.setRemountError(EIO);
    const platform::Status failed = v->lock();
    EXPECT_EQ(failed, StatusCode::Failed);
    EXPECT_EQ(failed.errorNumber(), EIO);
    EXPECT_FALSE(recordExists());
}

// A volume that is already read-only counts as locked with no remount and no record, and unlock
// leaves it read-only.
TEST_F(FatVolumeTest, AVolumeReadOnlyBeforehandIsNeverMadeWritable) {
    fake_.setReadOnly(true);
    auto v = open();
    ASSERT_EQ(v->lock(), StatusCode::Ok);
    EXPECT_TRUE(v->isLocked());
    ASSERT_EQ(v->unlock(), StatusCode::Ok);
    EXPECT_EQ(fake_.count("remount"), 0);
    EXPECT_TRUE(fake_.readOnly());
    EXPECT_FALSE(recordExists());
}

// A failed unlock leaves the volume locked and the remount-rw record on disk; recovery then finds
// the fake still read-only and remounts it once.
TEST_F(FatVolumeTest, FailedUnlockStaysLockedAndRecoveryFinishesIt) {
    auto v = open();
    ASSERT_EQ(v->lock(), StatusCode::Ok);
    fake_.setRemountError(EIO);
    EXPECT_EQ(v->unlock(), StatusCode::Failed);
    EXPECT_TRUE(v->isLocked());
    EXPECT_TRUE(recordExists());

    fake_.setRemountError(0);
    fake_.clearCalls();
    EXPECT_EQ(platform::recoverDriveVolume(options()), StatusCode::Ok);
    EXPECT_FALSE(fake_.readOnly());
    EXPECT_FALSE(recordExists());
    EXPECT_EQ(fake_.count("remount-rw /mnt/emu"), 1);
}

// The destructor runs unlock, so the read-write remount happens and the record goes.
TEST_F(FatVolumeTest, DestroyingALockedVolumeUnlocksIt) {
    auto v = open();
    ASSERT_EQ(v->lock(), StatusCode::Ok);
    v.reset();
    EXPECT_FALSE(fake_.readOnly());
    EXPECT_FALSE(recordExists());
}

TEST_F(FatVolumeTest, RecoverAfterTheHolderCrashed) {
    // A real process locks the volume and dies without unlocking; the kernel keeps the volume
    // read-only (here: the fake is told so), the record on disk is all that tells the story.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child works on its own copy of the fake; only the record file is shared with the parent.
    if (child == 0) {
        auto v = open();
        const bool ok = v && v->lock() == StatusCode::Ok;
        ::_exit(ok ? 0 : 1);  // no destructors: a crash as far as the volume can tell
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(recordExists());
    // The parent's fake never saw the child's remount, so it is made read-only here to match what
    // the kernel would show.
    fake_.setReadOnly(true);

    EXPECT_EQ(platform::recoverDriveVolume(options()), StatusCode::Ok);
    // Only recovery's calls are in the parent's log: a mount lookup, then the read-write remount.
    EXPECT_THAT(fake_.calls(), ElementsAre("find /mnt/emu", HasSubstr("remount-rw /mnt/emu")));
    EXPECT_FALSE(fake_.readOnly());
    EXPECT_FALSE(recordExists());
}

TEST_F(FatVolumeTest, RecoverWithNothingToDo) {
    // No record at all.
    EXPECT_EQ(platform::recoverDriveVolume(options()), StatusCode::Ok);
    EXPECT_EQ(fake_.count("remount"), 0);
    // A record from a remount that never took effect (the volume is writable).
    ASSERT_TRUE(platform::writeVolumeRecord(record_, {"/mnt/emu", platform::kStepRemountReadOnly}));
    EXPECT_EQ(platform::recoverDriveVolume(options()), StatusCode::Ok);
    EXPECT_EQ(fake_.count("remount"), 0);
    EXPECT_FALSE(recordExists());
    // A record of a volume no longer mounted.
    ASSERT_TRUE(platform::writeVolumeRecord(record_, {"/mnt/emu", platform::kStepLocked}));
    // With no mount at /mnt/emu, recovery skips the remount and still removes the record.
    fake_.setMounted(false);
    EXPECT_EQ(platform::recoverDriveVolume(options()), StatusCode::Ok);
    EXPECT_FALSE(recordExists());
}

TEST_F(FatVolumeTest, RecoverKeepsTheRecordWhenTheRemountFails) {
    ASSERT_TRUE(platform::writeVolumeRecord(record_, {"/mnt/emu", platform::kStepLocked}));
    fake_.setReadOnly(true);
    fake_.setRemountError(EIO);
    // The remount error is returned, and the record stays for a later try.
    EXPECT_EQ(platform::recoverDriveVolume(options()), StatusCode::Failed);
    EXPECT_TRUE(recordExists());
}

TEST_F(FatVolumeTest, FlushSyncsTheFileSystemThenTheDevice) {
    auto v = open();
    fake_.clearCalls();
    ASSERT_EQ(v->flush(), StatusCode::Ok);
    // The device comes from the mount found at open time, not from the entry, which names no raw
    // source.
    EXPECT_THAT(fake_.calls(), ElementsAre("syncfs /mnt/emu", "syncdev /dev/fake0"));
    ASSERT_EQ(v->lock(), StatusCode::Ok);
    EXPECT_EQ(v->flush(), StatusCode::Ok);  // also while locked
    fake_.setSyncError(EIO);
    const platform::Status failed = v->flush();
    EXPECT_EQ(failed, StatusCode::Failed);
    EXPECT_EQ(failed.errorNumber(), EIO);
}

// Entries that name no backend, or do not match what they name.
struct EntryCase {
    const char* label;
    const char* backend;
    const char* mountPoint;  // "%" stands for a fresh temporary directory
    const char* rawSource;   // "%file" a regular file in it, "%dir" a directory, "%none" missing
    const char* fsType;      // of the fake's mount at /mnt/emu
    StatusCode expected;
};

// Lets gtest print a failing case by its label rather than as raw bytes.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.label; }

class VolumeEntryTest : public ::testing::TestWithParam<EntryCase> {};

// Each case gets a fresh scratch directory holding a regular file, image.bin, and a directory,
// sub, for the placeholders to point at.
TEST_P(VolumeEntryTest, OpenChoosesOrRefuses) {
    const EntryCase& c = GetParam();
    const kit_test::ScratchDir dir("kit-volume");
    std::ofstream(dir.path() + "/image.bin") << "image";
    std::filesystem::create_directory(dir.path() + "/sub");
    auto expand = [&](std::string s) {
        if (s == "%") return dir.path();
        if (s == "%file") return dir.path() + "/image.bin";
        if (s == "%dir") return dir.path() + "/sub";
        if (s == "%none") return dir.path() + "/missing";
        return s;
    };
    // The fake's mount at /mnt/emu takes the case's file-system type, so the same entry can be
    // accepted or refused.
    FakeVolumeSystem fake("/mnt/emu", c.fsType, dir.path() + "/record");
    DriveEntry e;
    e.letter = 'E';
    e.mountPoint = expand(c.mountPoint);
    e.rawSource = expand(c.rawSource);
    std::unique_ptr<DriveVolume> v;
    EXPECT_EQ(platform::openDriveVolume(e, c.backend, v, {&fake, dir.path() + "/record"}), c.expected);
    // A refused open must also leave the pointer null.
    EXPECT_EQ(v != nullptr, c.expected == StatusCode::Ok);
}

// FatWithOtherDevice is refused because /dev/other is not the fake's source, /dev/fake0. ImageFile
// passes with a nonexistent mount point because, when a raw source is given, only it is checked.
// ImageSourceMissing and ImageSourceIsADirectory are refused even though the mount directory
// exists, since a given raw source is never passed over.
INSTANTIATE_TEST_SUITE_P(
    Entries, VolumeEntryTest,
    ::testing::Values(EntryCase{"FatMounted", "fat", "/mnt/emu", "", "vfat", StatusCode::Ok},
                      EntryCase{"FatAnyCaseMsdos", "FAT", "/mnt/emu", "", "msdos", StatusCode::Ok},
                      EntryCase{"FatWithMatchingDevice", "fat", "/mnt/emu", "/dev/fake0", "vfat", StatusCode::Ok},
                      EntryCase{"FatWithOtherDevice", "fat", "/mnt/emu", "/dev/other", "vfat", StatusCode::Refused},
                      EntryCase{"FatNotMounted", "fat", "/mnt/elsewhere", "", "vfat", StatusCode::Refused},
                      EntryCase{"FatButOtherFileSystem", "fat", "/mnt/emu", "", "ext4", StatusCode::Refused},
                      EntryCase{"ImageFile", "image", "/mnt/whatever", "%file", "vfat", StatusCode::Ok},
                      EntryCase{"ImageDirectory", "Image", "%", "", "vfat", StatusCode::Ok},
                      EntryCase{"ImageSourceMissing", "image", "%", "%none", "vfat", StatusCode::Refused},
                      EntryCase{"ImageSourceIsADirectory", "image", "%", "%dir", "vfat", StatusCode::Refused},
                      EntryCase{"ImageDirectoryMissing", "image", "%none", "", "vfat", StatusCode::Refused},
                      EntryCase{"NoBackend", "", "/mnt/emu", "", "vfat", StatusCode::Refused},
                      EntryCase{"UnknownBackend", "ntfs", "/mnt/emu", "", "vfat", StatusCode::Refused}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(VolumeFromDriveTable, LetterLooksUpTheMachineHive) {
    const kit_test::ScratchDir dir("kit-volume");
    const kit_test::ScratchSettings settings(dir.path());
    std::filesystem::create_directories(dir.path() + "/drive");

    platform::SettingsStore store;
    DriveEntry e;
    e.letter = 'E';
    e.mountPoint = dir.path() + "/drive";
    e.backend = VolumeBackend::Image;
    // Stored with the Image backend and a real directory as mount point, so the letter overload
    // reaches the directory branch.
    ASSERT_TRUE(platform::setDriveEntry(store, e));

    std::unique_ptr<DriveVolume> v;
    // Lower-case 'e' finds the entry stored under 'E'.
    EXPECT_EQ(platform::openDriveVolume('e', v), StatusCode::Ok);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->lock(), StatusCode::Ok);
    // Each open resets the pointer first, so this call already destroys, and so unlocks, the
    // volume locked above.
    EXPECT_EQ(platform::openDriveVolume('F', v), StatusCode::UnmappedDrive);
    // ':' is not a drive letter, so it gives UnmappedDrive before any lookup.
    EXPECT_EQ(platform::openDriveVolume(':', v), StatusCode::UnmappedDrive);

    // The same entry without a backend names neither.
    ASSERT_TRUE(store.deleteValue(platform::Hive::Machine, std::string(platform::kDriveTableKey) + "\\E", "Backend"));
    EXPECT_EQ(platform::openDriveVolume('E', v), StatusCode::Refused);
    EXPECT_EQ(v, nullptr);
}

// The image backend on real files: writers that hold a shared lock keep the lock out.
class ImageVolumeTest : public ::testing::TestWithParam<bool> {};

// Runs once on an image file and once on the scratch directory given as mount point without a raw
// source.
TEST_P(ImageVolumeTest, LockIsExclusiveAgainstWriters) {
    const bool directory = GetParam();
    const kit_test::ScratchDir dir("kit-volume");
    const std::string image = dir.path() + "/drive.img";
    std::ofstream(image) << "fat image bytes";
    DriveEntry e;
    e.letter = 'E';
    e.mountPoint = dir.path();
    if (!directory) e.rawSource = image;
    std::unique_ptr<DriveVolume> v;
    ASSERT_EQ(platform::openDriveVolume(e, "image", v), StatusCode::Ok);
    const std::string target = directory ? dir.path() : image;

    // A writer (another open file description) holds a shared lock: "in use".
    const int writer = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // flock locks belong to the open file description, so this separate open conflicts with the
    // volume's lock even within one process.
    ASSERT_EQ(::flock(writer, LOCK_SH | LOCK_NB), 0);
    EXPECT_EQ(v->lock(), StatusCode::Busy);
    EXPECT_FALSE(v->isLocked());
    ::close(writer);

    ASSERT_EQ(v->lock(), StatusCode::Ok);
    EXPECT_TRUE(v->isLocked());
    // Flush while locked uses the locking descriptor.
    EXPECT_EQ(v->flush(), StatusCode::Ok);
    const int late = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(late, 0);
    EXPECT_NE(::flock(late, LOCK_SH | LOCK_NB), 0);  // writers are kept out while locked
    ASSERT_EQ(v->unlock(), StatusCode::Ok);
    EXPECT_EQ(::flock(late, LOCK_SH | LOCK_NB), 0);
    ::close(late);
    // Once unlocked, flush opens the target itself for the sync.
    EXPECT_EQ(v->flush(), StatusCode::Ok);
}

INSTANTIATE_TEST_SUITE_P(Targets, ImageVolumeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Directory" : "ImageFile"; });

TEST(VolumeRecordTest, WrittenPrivatelyReadBackAndRefusedWhenDamaged) {
    const kit_test::ScratchDir dir("kit-volume");
    const std::string path = dir.path() + "/record";
    // A missing record is NotFound, which recovery treats as nothing to do.
    EXPECT_EQ(platform::readVolumeRecord(path).code(), StatusCode::NotFound);
    ASSERT_TRUE(platform::writeVolumeRecord(path, {"/mnt/emu", platform::kStepLocked}).ok());
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
    const auto read = platform::readVolumeRecord(path);
    ASSERT_TRUE(read) << read.status();
    EXPECT_EQ(read->mountPoint, "/mnt/emu");
    EXPECT_EQ(read->step, platform::kStepLocked);

    // A line end in a field would forge a second field: refused, the old record kept.
    EXPECT_EQ(platform::writeVolumeRecord(path, {"/mnt/emu\nstep=remount-rw", platform::kStepLocked}),
              StatusCode::InvalidArgument);
    EXPECT_EQ(platform::readVolumeRecord(path)->step, platform::kStepLocked);

    // Empty text, a mount without a step, a step without a mount, and an empty mount are all
    // Malformed.
    for (const char* text : {"", "mount=/x\n", "step=locked\n", "mount=\nstep=locked\n"}) {
        std::ofstream(path, std::ios::trunc) << text;
        EXPECT_EQ(platform::readVolumeRecord(path).code(), StatusCode::Malformed) << text;
    }
    // A file whose read fails (a process's memory file fails at offset 0) is no empty record.
    const auto failed = platform::readVolumeRecord("/proc/self/mem");
    // A failed read gives Failed with the errno, kept apart from Malformed.
    EXPECT_EQ(failed.code(), StatusCode::Failed);
    EXPECT_EQ(failed.status().errorNumber(), EIO);
    EXPECT_TRUE(platform::removeVolumeRecord(path).ok());
    EXPECT_TRUE(platform::removeVolumeRecord(path).ok());  // gone already: nothing to do
    EXPECT_FALSE(std::filesystem::exists(path));

    // A FIFO where the record belongs is left as it is, and nothing waits for a reader.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(platform::writeVolumeRecord(path, {"/mnt/emu", platform::kStepLocked}), StatusCode::InvalidArgument);
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), std::filesystem::file_type::fifo);
}

}  // namespace
