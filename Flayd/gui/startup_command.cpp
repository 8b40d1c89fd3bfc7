#include "Flayd/gui/startup_command.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstring>

StartupCommand::StartupCommand(int argc, char** argv) { MakeEngine(argc, argv); }

StartupCommand::~StartupCommand() { Join(); }

void StartupCommand::MakeEngine(int argc, char** argv) {
    arguments_.assign(argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv);
    engine_.emplace(static_cast<int>(arguments_.size()), arguments_.data());
}

void StartupCommand::Start() {
    if (started_) return;
    started_ = true;
    worker_ = std::thread([this] { Run(); });
}

void StartupCommand::TakeArgumentsLeft(int argc, char** argv) {
    const std::size_t left = argc > 1 ? static_cast<std::size_t>(argc - 1) : 0;
    bool same = left == arguments_.size();
    for (std::size_t i = 0; same && i < left; ++i) same = std::strcmp(argv[i + 1], arguments_[i]) == 0;
    if (same) return;
    Join();
    started_ = false;
    done_ = false;
    code_ = 0;
    exception_ = nullptr;
    engine_.reset();
    MakeEngine(argc, argv);
}

void StartupCommand::Run() {
    try {
        engine_->Parse();
        engine_->RunCommand();
    } catch (unsigned long code) {
        code_ = code;
    } catch (...) {
        exception_ = std::current_exception();
    }
    done_ = true;
    // An event of no meaning ends the user-interface thread's wait for events (Finish). The wait
    // names its application before it looks at done_, so one of the two sees the other.
    if (QCoreApplication* waiting = waiting_.load()) QCoreApplication::postEvent(waiting, new QEvent(QEvent::None));
}

unsigned long StartupCommand::Finish() {
    Start();
    waiting_ = QCoreApplication::instance();
    if (waiting_.load() != nullptr) {
        while (!done_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    Join();
    if (exception_) std::rethrow_exception(exception_);
    return code_;
}

void StartupCommand::Join() {
    if (worker_.joinable()) worker_.join();
}
