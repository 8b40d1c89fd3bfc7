// The editor's start-up command (the engine's parse, then its run) on a thread of its own, so that
// the user-interface thread goes on drawing (the wait box's opening zoom) while the command works.
// The user-interface thread then waits for the command's end with its events dispatched.
#pragma once

#include <atomic>
#include <exception>
#include <thread>

class FlaydGUI;
class QCoreApplication;

class StartupCommand {
public:
    explicit StartupCommand(FlaydGUI& engine) : engine_(engine) {}
    ~StartupCommand();  // waits for a command still running
    StartupCommand(const StartupCommand&) = delete;
    StartupCommand& operator=(const StartupCommand&) = delete;

    // Starts the command; once started, later calls do nothing.
    void Start();
    bool Started() const { return started_; }
    // True once the command has ended without failing (Finish then gives 0 at once).
    bool Succeeded() const { return done_ && code_ == 0 && !exception_; }
    // Waits for the command's end (starting it first when it has not started), dispatching the
    // events of the user-interface thread meanwhile. The code the engine failed with (CmdError),
    // 0 when it did not fail; any other exception of the command is thrown again here.
    unsigned long Finish();

private:
    void Run();

    FlaydGUI& engine_;
    bool started_ = false;
    std::thread worker_;
    std::atomic<bool> done_{false};
    QCoreApplication* waiting_ = nullptr;  // the application whose thread waits in Finish
    unsigned long code_ = 0;
    std::exception_ptr exception_;
};
