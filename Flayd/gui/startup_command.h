// The editor's start-up command (the engine's parse, then its run) on a thread of its own, so that
// the user-interface thread goes on starting the program and drawing (the wait box's opening zoom)
// while the command works. It owns the engine, made on the program's arguments less its name, and
// can start before the Qt application exists: the application then says which arguments it left
// (TakeArgumentsLeft), and a command started on arguments that the application took some of is
// made again on those it left. The user-interface thread waits for the command's end with its
// events dispatched.
#pragma once

#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "Flayd/gui/flayd_gui.h"

class QCoreApplication;

class StartupCommand {
public:
    // The engine on argv[1 .. argc - 1] (a copy of the vector: the strings stay the caller's).
    StartupCommand(int argc, char** argv);
    ~StartupCommand();  // waits for a command still running
    StartupCommand(const StartupCommand&) = delete;
    StartupCommand& operator=(const StartupCommand&) = delete;

    FlaydGUI& Engine() { return *engine_; }
    const FlaydGUI& Engine() const { return *engine_; }

    // Starts the command; once started, later calls do nothing.
    void Start();
    bool Started() const { return started_; }
    // The arguments that the Qt application left of the program's (argv[0] the program's name).
    // When they are not those the engine was made on, a command already started is waited for and
    // dropped, and the engine is made again on them, not started.
    void TakeArgumentsLeft(int argc, char** argv);
    // Waits for the command's end (starting it first when it has not started), dispatching the
    // events of the user-interface thread meanwhile. The code the engine failed with (CmdError),
    // 0 when it did not fail; any other exception of the command is thrown again here.
    unsigned long Finish();

private:
    void MakeEngine(int argc, char** argv);
    void Run();
    void Join();

    std::vector<char*> arguments_;  // the engine's arguments, after the program's name
    std::optional<FlaydGUI> engine_;
    bool started_ = false;
    std::thread worker_;
    std::atomic<bool> done_{false};
    // The application whose thread waits in Finish; the worker wakes it when the command ends.
    std::atomic<QCoreApplication*> waiting_{nullptr};
    unsigned long code_ = 0;
    std::exception_ptr exception_;
};
