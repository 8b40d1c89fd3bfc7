// The uninstaller, run as root, against a member of the kit group who holds every lock of the
// events directory it can open: neither the unlock tool nor the uninstaller waits for ever.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/kit_registry_names.h"
#include "drive/service/drive_event_names.h"
#include "platform/events/kit_group.h"
#include "platform/events/named_event.h"
#include "platform/process/process.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/environment.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/testing/unused_user.h"

namespace {

namespace fs = std::filesystem;

// A generous bound on a program that gives up on the locks after kEventLockWaitMs; never a
// timing check.
constexpr int kPatienceMs = 20 * platform::kEventLockWaitMs;

// A child process that drops to a user no account has, with the kit group as its only further
// group, and takes every lock it can in the events directory, over and over, until it is ended:
// exclusive where it can, else shared. The lock file is spared when asked.
class LockHolder {
public:
    LockHolder(const std::string& dir, bool spareLockFile) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        const gid_t kitGroup = platform::kitGroupId();
        const uid_t nobody = kit_test::unusedUserId();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            if (::setgroups(1, &kitGroup) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(3);
            std::map<std::string, int> held;
            for (bool first = true;; first = false) {
                if (DIR* d = ::opendir(dir.c_str())) {
                    while (const dirent* e = ::readdir(d)) {
                        const std::string name = e->d_name;
                        if (name == "." || name == ".." || (spareLockFile && name == ".lock")) continue;
                        const std::string path = dir + "/" + name;
                        struct stat st {};
                        if (::lstat(path.c_str(), &st) != 0) continue;
                        const std::string key = name + "@" + std::to_string(st.st_ino);
                        if (held.count(key) != 0) continue;
                        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
                        if (fd < 0) continue;
                        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || ::flock(fd, LOCK_SH | LOCK_NB) == 0) {
                            held[key] = fd;
                        } else {
                            ::close(fd);
                        }
                    }
                    ::closedir(d);
                }
                if (first) {
                    const char byte = static_cast<char>(held.size());
                    if (::write(ready[1], &byte, 1) != 1) ::_exit(4);
                }
                ::usleep(1000);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        if (pid_ > 0 && ::read(ready[0], &byte, 1) == 1) locked_ = static_cast<unsigned char>(byte);
        ::close(ready[0]);
    }
    ~LockHolder() { End(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // How many locks it took on its first round; nothing when it did not get that far.
    std::optional<int> Locked() const { return locked_; }
    void End() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> locked_;
};

// How the program ended; nothing when it ran past the bound (it is killed then).
std::optional<platform::ExitStatus> RunBounded(const std::vector<std::string>& argv,
                                               const platform::ProcessOptions& options) {
    auto started = platform::Process::start(argv, options);
    if (!started) return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (std::chrono::steady_clock::now() < end) {
        if (auto status = started->tryWait()) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    platform::ignoreStatus(started->sendSignal(SIGKILL));
    started->wait();
    return std::nullopt;
}

TEST(EventsLocks, AKitGroupMemberHoldingTheLocksMakesNoRootProgramWaitForEver) {
    if (::geteuid() != 0) GTEST_SKIP() << "skipped: needs root to start the lock holder as another user";
    kit_test::ScratchSettings settings;
    const kit_test::ScratchDir scratch("kit-events-locks");
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    const std::string dir = scratch.file("events");
    const kit_test::ScopedEnv events("VARNEL_EVENTS_DIR", dir);
    // A kit whose bin holds the real unlock tool.
    const fs::path kit = fs::path(scratch.path()) / "kit";
    fs::create_directories(kit / "bin");
    fs::create_symlink(kit_test::besideSelf("Unpinvol"), kit / "bin" / "Unpinvol");
    ASSERT_TRUE(platform::SettingsStore().writeString(platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY),
                                                      KitRegistryName(IDS_REG_INSTALL_PATH), kit.string()));
    platform::ProcessOptions options;
    options.environment = {settings.environment(), {"VARNEL_EVENTS_DIR", dir}};

    struct Case {
        const char* what;
        bool spareLockFile;
        int unpinvol;  // its exit code
    } cases[] = {
        // The directory's lock held: the tool cannot learn whether the drive is locked.
        {"every lock", false, 0},
        // A node nobody else holds, locked exclusively: the tool's result event cannot be made.
        {"the events' own locks", true, 174},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The drive as the service leaves it locked, and a result event left behind by a tool
        // that died.
        platform::NamedEvent unlock, failed;
        ASSERT_EQ(platform::NamedEvent::create(drive::kUnlockEvent, unlock), platform::StatusCode::Ok);
        ASSERT_EQ(platform::NamedEvent::create(drive::kUnlockFailedEvent, failed), platform::StatusCode::Ok);
        const std::string stale = dir + "/" + drive::kUnlockSucceededEvent;
        ASSERT_EQ(::mkfifo(stale.c_str(), 0600), 0);
        ASSERT_EQ(::chown(stale.c_str(), static_cast<uid_t>(-1), platform::kitGroupId()), 0);
        ASSERT_EQ(::chmod(stale.c_str(), 0660), 0);

        LockHolder holder(dir, c.spareLockFile);
        ASSERT_TRUE(holder.Locked().has_value()) << "the lock holder did not start";
        ASSERT_EQ(*holder.Locked(), c.spareLockFile ? 3 : 4);

        const auto unpinvol = RunBounded({kit_test::besideSelf("Unpinvol")}, options);
        ASSERT_TRUE(unpinvol.has_value()) << "Unpinvol waited for the locks";
        EXPECT_TRUE(unpinvol->exited);
        EXPECT_EQ(unpinvol->code, c.unpinvol);

        const auto uninstall = RunBounded({kit_test::besideSelf("KvxInstall"), "-Uninstall"}, options);
        ASSERT_TRUE(uninstall.has_value()) << "KvxInstall -Uninstall waited for the locks";
        EXPECT_TRUE(uninstall->success());

        // The holder goes before the events are given up, so that nothing waits here either.
        holder.End();
        unlock.close();
        failed.close();
        ::unlink(stale.c_str());
    }
}

}  // namespace
