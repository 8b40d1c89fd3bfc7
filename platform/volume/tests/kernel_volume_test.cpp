// The kernel volume system and the FAT backend against real mounts. tmpfs serves for the remount
// rules the kernel applies to every file system; the FAT test needs a kernel that mounts vfat.
// Both are skipped, saying why, where this process cannot mount.
#include "platform/base/error_text.h"
#include "platform/volume/drive_volume.h"
#include "platform/volume/volume_record.h"
#include "platform/volume/volume_system.h"

#include "platform/process/process.h"
#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using platform::MountInfo;
using platform::StatusCode;

// A scratch directory with an "mnt" subdirectory to mount on. The destructor lazily detaches the
// mount, and only once setMounted was called. It runs before the members are destroyed, so the
// detach happens before scratch_ goes.
class MountedDir {
public:
    MountedDir() { std::filesystem::create_directory(dir_); }
    ~MountedDir() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    const std::string& base() const { return base_; }
    const std::string& dir() const { return dir_; }
    void setMounted() { mounted_ = true; }

private:
    // Declaration order matters: base_ and dir_ are initialised from scratch_, so scratch_ must
    // come first.
    kit_test::ScratchDir scratch_{"kit-mount"};
    std::string base_ = scratch_.path();
    std::string dir_ = base_ + "/mnt";
    bool mounted_ = false;
};

// Tries to create the file for writing. It returns false when open fails, as it does on a
// read-only mount.
bool canWrite(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

TEST(KernelVolumeSystem, RemountRulesOnARealMount) {
    MountedDir m;
    // Mounting needs privileges this process may lack; the test is then skipped rather than
    // failed. "size=256k" keeps the tmpfs small.
    if (::mount("tmpfs", m.dir().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount tmpfs here: " << platform::errorText(errno);
    }
    m.setMounted();
    platform::VolumeSystem& sys = platform::kernelVolumeSystem();

    MountInfo info;
    // The trailing "/." checks that findMount canonicalises its argument.
    ASSERT_TRUE(sys.findMount(m.dir() + "/.", info));  // found by its canonical path
    EXPECT_EQ(info.mountPoint, m.dir());
    EXPECT_EQ(info.fsType, "tmpfs");
    EXPECT_FALSE(info.readOnly);
    EXPECT_EQ(info.keepFlags & (MS_NOSUID | MS_NODEV), MS_NOSUID | MS_NODEV);
    EXPECT_FALSE(sys.findMount(m.base(), info));  // not a mount point

    // A file open for writing: the kernel refuses the read-only remount.
    const int writer = ::open((m.dir() + "/open.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(writer, 0);
    ASSERT_TRUE(sys.findMount(m.dir(), info));
    // The kernel refuses the read-only remount while the writer is open. The writer is closed
    // before the next attempt.
    EXPECT_EQ(sys.remount(info, true).errorNumber(), EBUSY);
    ::close(writer);

    ASSERT_TRUE(sys.remount(info, true).ok());
    MountInfo after;
    ASSERT_TRUE(sys.findMount(m.dir(), after));
    EXPECT_TRUE(after.readOnly);
    // MS_NOSUID and MS_NODEV must survive the remount, which is why keepFlags is carried in
    // MountInfo.
    EXPECT_EQ(after.keepFlags & (MS_NOSUID | MS_NODEV), MS_NOSUID | MS_NODEV);  // flags kept
    EXPECT_FALSE(canWrite(m.dir() + "/new.txt"));

    ASSERT_TRUE(sys.remount(after, false).ok());
    ASSERT_TRUE(sys.findMount(m.dir(), after));
    EXPECT_FALSE(after.readOnly);
    EXPECT_EQ(after.keepFlags & (MS_NOSUID | MS_NODEV), MS_NOSUID | MS_NODEV);
    EXPECT_TRUE(canWrite(m.dir() + "/new.txt"));

    EXPECT_TRUE(sys.syncFileSystem(m.dir()).ok());
    EXPECT_TRUE(sys.syncDevice(after.source).ok());  // "tmpfs" is no device: nothing to do
    // The scratch base directory is not what the tmpfs was mounted from.
    EXPECT_FALSE(sys.sourceMatches(after, m.base()));
}

TEST(FatDriveVolume, LockUnlockFlushOnAMountedFatImage) {
    MountedDir m;
    const std::string image = m.base() + "/fat.img";
    {
        std::ofstream(image).close();
        // Extends the empty file to 40 MiB of zeros as the loop image.
        std::filesystem::resize_file(image, 40u * 1024 * 1024);
    }
    platform::CapturedRun run;
    // A missing or failing mkfs.fat skips the test.
    if (!platform::runAndCapture({"/sbin/mkfs.fat", "-F", "32", image}, run) || !run.status.success()) {
        GTEST_SKIP() << "mkfs.fat is not available: " << run.err;
    }
    if (!platform::runAndCapture({"/bin/mount", "-o", "loop", image, m.dir()}, run) || !run.status.success()) {
        GTEST_SKIP() << "this kernel cannot mount FAT here: " << run.err;
    }
    m.setMounted();
    // The record lives in the scratch directory, so the test never writes the default record path.
    const std::string record = m.base() + "/record";

    platform::DriveEntry e;
    e.letter = 'E';
    e.mountPoint = m.dir();
    e.rawSource = image;
    std::unique_ptr<platform::DriveVolume> v;
    ASSERT_EQ(platform::openDriveVolume(e, "fat", v, {nullptr, record}), StatusCode::Ok);

    const int writer = ::open((m.dir() + "/GAME.BIN").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(writer, 0);
    // The backend reports the kernel's EBUSY as Busy while a file on the volume is open for
    // writing.
    EXPECT_EQ(v->lock(), StatusCode::Busy);
    ::close(writer);

    ASSERT_EQ(v->lock(), StatusCode::Ok);
    EXPECT_FALSE(canWrite(m.dir() + "/OTHER.BIN"));
    // The record must exist while the volume is held read-only, and must be gone after unlock.
    EXPECT_TRUE(std::filesystem::exists(record));
    EXPECT_EQ(v->flush(), StatusCode::Ok);
    ASSERT_EQ(v->unlock(), StatusCode::Ok);
    EXPECT_TRUE(canWrite(m.dir() + "/OTHER.BIN"));
    EXPECT_FALSE(std::filesystem::exists(record));
    // flush also succeeds on an unlocked, writable volume.
    EXPECT_EQ(v->flush(), StatusCode::Ok);
}

}  // namespace
