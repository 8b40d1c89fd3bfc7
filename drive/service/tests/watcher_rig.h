// A running watcher for tests: its own events directory and settings hives, a drive table entry
// for E: on the recording fake volume system (or on a plain directory), and the watcher on a
// thread. Events are driven from this process or from real tool processes.
#pragma once

#include "drive/service/event_watcher.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/volume/tests/fake_volume_system.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace testdrive {

class WatcherRig {
public:
    enum class Backend { Fake, Directory };
    explicit WatcherRig(Backend backend = Backend::Fake);
    ~WatcherRig();  // stops the watcher when it still runs; restores the process's settings roots

    // Starts the watcher thread and waits (bounded) until its events exist; false when its run
    // ended before that.
    bool start();
    // Waits (bounded) for the end of the watcher's run; true when it ended.
    bool waitEnded();
    bool ended();

    testvolume::FakeVolumeSystem& fake() { return fake_; }
    const std::string& root() const { return root_; }
    const std::string& driveDirectory() const { return drive_; }
    const std::string& recordPath() const { return record_; }
    drive::EventWatcher& watcher() { return *watcher_; }
    int retryQuestions() const { return questions_; }
    // Runs on the watcher thread when the lock's question is asked; its result is the answer
    // (true: Retry). Without a hook the answer is Cancel. May be set while the watcher runs.
    void setQuestionHook(std::function<bool()> hook);

    // The PCMountedDVDDriveLetter value (machine hive); "E" at first. Empty text removes it.
    void setLetterValue(const std::string& value);

    // Event helpers (this process).
    bool exists(const std::string& name);
    bool set(const std::string& name);
    // Sets "StopEmulationDrive" and waits for the end of the run.
    bool stop();

private:
    kit_test::ScratchDir scratch_{"kit-watcher"};
    std::string root_, drive_, record_;
    kit_test::ScratchSettings settings_{root_};
    testvolume::FakeVolumeSystem fake_;
    std::unique_ptr<drive::EventWatcher> watcher_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool ended_ = false;
    std::atomic<int> questions_{0};
    std::function<bool()> hook_;
};

}  // namespace testdrive
