/*
 * Runs the engine's parse and command on a worker thread. Run records the thrown code or any other
 * exception, sets done_ and wakes the waiting loop; Finish dispatches events until done_, joins,
 * then rethrows or returns the code.
 */
#include "Flayd/gui/startup_command.h"

#include <QCoreApplication>
#include <QEvent>

#include "Flayd/gui/flayd_gui.h"

StartupCommand::~StartupCommand() {
    if (worker_.joinable()) worker_.join();
}

void StartupCommand::Start() {
    if (started_) return;
    started_ = true;
    // Null when no application exists; Finish then skips the event pump and only joins.
    waiting_ = QCoreApplication::instance();
    worker_ = std::thread([this] { Run(); });
}

void StartupCommand::Run() {
    try {
        engine_.Parse();
        engine_.RunCommand();
    } catch (unsigned long code) {
        code_ = code;
    } catch (...) {
        exception_ = std::current_exception();
    }
    done_ = true;
    // An event of no meaning ends the user-interface thread's wait for events (Finish).
    if (waiting_) QCoreApplication::postEvent(waiting_, new QEvent(QEvent::None));
}

unsigned long StartupCommand::Finish() {
    Start();
    if (waiting_) {
        while (!done_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    worker_.join();
    if (exception_) std::rethrow_exception(exception_);
    return code_;
}
