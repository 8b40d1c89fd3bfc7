// The application object of a GUI program: owns the Qt application, runs idle passes, is the last
// command target, knows the main window, pumps messages for long operations and tracks the keys
// held down.
//
// Idle passes: when the event queue has emptied (the dispatcher is about to block), onIdle(0),
// onIdle(1), ... run until one answers false. Passes are re-armed only by real input (keys, mouse
// buttons, mouse moves to another position, the wheel) and by commands posted through the layer;
// paint, update-request and timer events (the caret blink) do not re-arm them.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <set>
#include <string>

#include "platform/ui/command_target.h"
#include "platform/ui/ui_types.h"

class QApplication;
class QObject;

namespace platform::ui {

// Opens the program's help; the program installs one (the default does nothing).
class HelpService {
public:
    enum class Command { Context, Finder, Contents };
    virtual ~HelpService() = default;
    virtual void showHelp(Command command, unsigned long context) = 0;
};

// A main window that updates its bars (status panes, tool buttons) on the first idle pass.
class IdleUpdateTarget {
public:
    virtual ~IdleUpdateTarget() = default;
    virtual void onIdleUpdate() = 0;
};

// A main window that shows texts of the string table in its status bar (the idle message among
// them, kIdleMessageId).
inline constexpr unsigned kIdleMessageId = 57345;
class StatusMessageTarget {
public:
    virtual ~StatusMessageTarget() = default;
    virtual void setMessageString(unsigned stringId) = 0;
};

class Application : public CommandTarget {
public:
    // Creates the Qt application (when none exists yet) and installs the font substitutions.
    Application(int& argc, char** argv);
    // Attaches to an existing Qt application (tests).
    Application();
    ~Application() override;

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* instance();

    // The program's hooks. initInstance false ends the program without a message loop.
    virtual bool initInstance() { return true; }
    virtual int exitInstance() { return exitCode_; }
    // One idle pass; true asks for another with count + 1. The base updates the main window's bars
    // on pass 0 and asks for one more; pass 1 and later answer false.
    virtual bool onIdle(long count);

    // initInstance, the message loop, then the main window is deleted (explicitly, before the
    // profile is written by exitInstance) unless it has deleted itself already; returns
    // exitInstance's result.
    int run();

    // The main window, or null once it has been deleted (by whoever deleted it).
    QWidget* mainWindow() const;
    // The window does not become owned: it may delete itself at any time (a self-deleting
    // modeless dialog), and run() deletes it at the end only when it still exists.
    void setMainWindow(QWidget* window);
    // The main window's active pop-up when one is open (a modal dialog), else the main window.
    QWidget* activeOwner() const;

    // Ends the message loop with the code; pumps report false from now on. Outside run()'s loop it
    // only records the request (run() then starts no loop), so that dialogs shown later still run
    // their own loops.
    void requestQuit(int code = 0);
    bool quitRequested() const { return quitRequested_; }

    // Dispatches everything waiting, then runs the idle passes; false when the program is to quit
    // (the quit request stays in force for the main loop).
    static bool pumpMessages();

    // Keys held down right now, as seen from the input events (Qt key codes).
    bool isKeyDown(int qtKey) const;

    // The application's title (the name a NULL caption means); defaults to the program's name.
    QString title() const;
    void setTitle(const QString& title);

    void setHelpService(HelpService* service) { help_ = service; }
    void showHelp(HelpService::Command command, unsigned long context);

    // Re-arms the idle passes (what real input does).
    void rearmIdle() { idleArmed_ = true; }
    bool idleArmed() const { return idleArmed_; }
    // Runs the idle passes now if armed (what the dispatcher hook does).
    void runIdlePasses();

    CommandTarget* nextTarget() const override { return nullptr; }

private:
    class InputWatcher;
    void attach();

    Application* previous_ = nullptr;
    std::unique_ptr<QApplication> ownedApp_;
    std::unique_ptr<InputWatcher> watcher_;
    QPointer<QWidget> mainWindow_;
    bool quitRequested_ = false;
    bool inLoop_ = false;
    bool idleArmed_ = true;
    bool inIdle_ = false;
    int exitCode_ = 0;
    HelpService* help_ = nullptr;
    std::set<int> keysDown_;
    QString title_;
};

}  // namespace platform::ui
