/*
 * Sets up a watcher for tests in a scratch directory and runs it on its own thread. The
 * constructor points the events directory and the settings root at that directory, writes an E:
 * drive table entry and the letter value, and gives the watcher a volume whose sleep does nothing
 * and whose retry question is counted and answered by the hook. start launches Run and blocks on
 * the condition variable until the ready callback fires or the run ends. stop sets the stop event
 * and then waits for ended_. The ready_ and ended_ flags and the hook are read and written only
 * under mutex_.
 */
#include "drive/service/tests/watcher_rig.h"

#include "common/kit_registry_names.h"
#include "drive/service/drive_event_names.h"
#include "platform/drives/drive_table.h"
#include "platform/events/named_event.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/environment.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace testdrive {

namespace {

// Upper bound for start and waitEnded: a watcher that neither gets ready nor ends within 20
// seconds makes either call return false.
constexpr auto kBound = std::chrono::seconds(20);

// The rig's settings must be as the test gives them.
void require(const platform::Status& written, const std::string& what) {
    if (!written) throw std::runtime_error("cannot write " + what + ": " + written.describe());
}

}  // namespace

WatcherRig::WatcherRig(Backend backend)
    : root_(scratch_.path()),
      drive_(root_ + "/drive"),
      record_(root_ + "/volume.record"),
      fake_("/mnt/emu", "vfat", record_) {
    std::filesystem::create_directories(drive_);
    kit_test::setEnv("VARNEL_EVENTS_DIR", root_ + "/events");
    kit_test::setEnv(settings_.environment().first, root_);  // for tool processes

    platform::SettingsStore store;
    platform::DriveEntry e;
    e.letter = 'E';
    // The Fake backend uses the same mount point that fake_ is constructed with; the Directory
    // backend uses the plain drive directory created above.
    e.mountPoint = backend == Backend::Fake ? "/mnt/emu" : drive_;
    e.backend = backend == Backend::Fake ? platform::VolumeBackend::Fat : platform::VolumeBackend::Image;
    require(platform::setDriveEntry(store, e), "the drive table");
    setLetterValue("E");

    auto volume = std::make_unique<drive::RegistryDriveVolume>(
        platform::VolumeOptions{backend == Backend::Fake ? &fake_ : nullptr, record_});
    volume->SetSleep([](int) {});
    volume->SetRetryQuestion([this] {
        ++questions_;
        // The hook is copied under the lock and called after the lock is released, so a hook may
        // call setQuestionHook without deadlocking on mutex_.
        std::function<bool()> hook;
        {
            std::lock_guard lock(mutex_);
            hook = hook_;
        }
        return hook ? hook() : false;
    });
    watcher_ = std::make_unique<drive::EventWatcher>(std::move(volume));
}

WatcherRig::~WatcherRig() {
    if (thread_.joinable()) {
        // Stops only a run that has not ended yet. A started thread is always joined before
        // watcher_ is destroyed, because the thread uses it.
        if (!ended()) stop();
        thread_.join();
    }
    watcher_.reset();
    kit_test::unsetEnv("VARNEL_EVENTS_DIR");
    kit_test::unsetEnv(settings_.environment().first);
}

void WatcherRig::setQuestionHook(std::function<bool()> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

void WatcherRig::setLetterValue(const std::string& value) {
    platform::SettingsStore store;
    const char* key = KitRegistryName(IDS_REG_KIT_KEY);
    const char* name = KitRegistryName(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER);
    if (value.empty()) {
        const platform::Status deleted = store.deleteValue(platform::Hive::Machine, key, name);
        // Deleting an absent value or key counts as success; any other failure throws through
        // require.
        const bool wasThere =
            deleted != platform::StatusCode::ValueMissing && deleted != platform::StatusCode::KeyMissing;
        if (wasThere) require(deleted, name);
    } else {
        require(store.writeString(platform::Hive::Machine, key, name, value), name);
    }
}

bool WatcherRig::start() {
    thread_ = std::thread([this] {
        watcher_->Run([this] {
            std::lock_guard lock(mutex_);
            ready_ = true;
            changed_.notify_all();
        });
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    // The predicate also accepts ended_, so a run that ends without getting ready returns false at
    // once rather than after the full bound.
    changed_.wait_for(lock, kBound, [this] { return ready_ || ended_; });
    return ready_;
}

bool WatcherRig::waitEnded() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kBound, [this] { return ended_; });
}

bool WatcherRig::ended() {
    std::lock_guard lock(mutex_);
    return ended_;
}

bool WatcherRig::exists(const std::string& name) {
    platform::NamedEvent e;
    return platform::NamedEvent::open(name, e) == platform::StatusCode::Ok;
}

bool WatcherRig::set(const std::string& name) {
    platform::NamedEvent e;
    // Fails when the event does not exist; it only opens and never creates one.
    return platform::NamedEvent::open(name, e) == platform::StatusCode::Ok && e.set() == platform::StatusCode::Ok;
}

bool WatcherRig::stop() { return set(drive::kStopEvent) && waitEnded(); }

}  // namespace testdrive
