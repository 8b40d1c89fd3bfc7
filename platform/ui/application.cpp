/*
 * Ties a program object to the Qt application: it creates a QApplication or attaches to an
 * existing one, registers itself as the process-wide instance, and installs an event filter that
 * tracks held keys and arms the idle passes on input. The passes run when the main thread's
 * dispatcher is about to block, or when pumpMessages runs. run() calls initInstance, the Qt loop,
 * deletion of the main window and exitInstance in that order. run(), requestQuit and pumpMessages
 * share the quit flags, so a quit requested before the loop starts skips the loop. Each instance
 * remembers the one it replaced and restores it on destruction if it is still current.
 */
#include "platform/ui/application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include "platform/ui/text_metrics.h"

namespace platform::ui {

namespace {
// Set by attach; the destructor sets it back to the instance this one replaced.
Application* g_instance = nullptr;
}

// Watches every event of the program for real input, keeps the key state, and runs the idle
// passes when the dispatcher is about to block.
class Application::InputWatcher : public QObject {
public:
    explicit InputWatcher(Application* app) : app_(app) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                app_->keysDown_.insert(key->key());
                app_->idleArmed_ = true;
                break;
            }
            case QEvent::KeyRelease: {
                auto* key = static_cast<QKeyEvent*>(event);
                // Auto-repeat releases are skipped, so a held key stays in the set between
                // repeated press/release pairs.
                if (!key->isAutoRepeat()) app_->keysDown_.erase(key->key());
                app_->idleArmed_ = true;
                break;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::Shortcut: app_->idleArmed_ = true; break;
            case QEvent::MouseMove: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                const QPoint where = mouse->globalPosition().toPoint();
                // A move that reports the same global position as the last one does not count as
                // input.
                if (where != lastMouse_) {
                    lastMouse_ = where;
                    app_->idleArmed_ = true;
                }
                break;
            }
            // Releases made while another application is active never reach this filter, so the
            // set is emptied rather than left holding keys.
            case QEvent::ApplicationDeactivate: app_->keysDown_.clear(); break;
            default: break;
        }
        // The filter only observes; every event is passed on unchanged.
        return QObject::eventFilter(watched, event);
    }

private:
    Application* app_;
    // Starts far away, so the first move event differs from it and re-arms the passes.
    QPoint lastMouse_{-1000000, -1000000};
};

Application::Application(int& argc, char** argv) {
    // An existing QApplication is reused and not owned, and ownedApp_ stays empty.
    if (!QApplication::instance()) ownedApp_ = std::make_unique<QApplication>(argc, argv);
    attach();
}

Application::Application() { attach(); }

void Application::attach() {
    previous_ = g_instance;
    g_instance = this;
    installFontSubstitutions();
    watcher_ = std::make_unique<InputWatcher>(this);
    // Without a Qt application, no filter, idle hook or default title is set up.
    if (QCoreApplication* core = QCoreApplication::instance()) {
        core->installEventFilter(watcher_.get());
        // The watcher is the connection's context, so resetting watcher_ in the destructor also
        // disconnects the idle hook.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(core->thread()))
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, watcher_.get(),
                             [this] { runIdlePasses(); });
        title_ = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    }
}

Application::~Application() {
    if (QCoreApplication* core = QCoreApplication::instance()) core->removeEventFilter(watcher_.get());
    watcher_.reset();
    if (g_instance == this) g_instance = previous_;
    // The owned QApplication goes last, after the filter has been removed from it.
    ownedApp_.reset();
}

Application* Application::instance() { return g_instance; }

bool Application::onIdle(long count) {
    if (count == 0) {
        // Pass 0 returns true even without an IdleUpdateTarget, so each run makes exactly two
        // calls: pass 0, then pass 1, which answers false.
        if (auto* target = dynamic_cast<IdleUpdateTarget*>(mainWindow_.data())) target->onIdleUpdate();
        return true;
    }
    return false;
}

void Application::runIdlePasses() {
    // inIdle_ blocks re-entry when an idle hook pumps messages itself, because pumpMessages calls
    // back into this method.
    if (!idleArmed_ || inIdle_) return;
    idleArmed_ = false;
    inIdle_ = true;
    // Bounded: an idle hook that always asks for more cannot hang the program.
    for (long count = 0; count < 1000; ++count) {
        if (!onIdle(count)) break;
    }
    inIdle_ = false;
}

int Application::run() {
    int code = 0;
    if (initInstance() && !quitRequested_) {
        inLoop_ = true;
        code = QApplication::exec();
        inLoop_ = false;
    } else if (quitRequested_)
        code = exitCode_;
    exitCode_ = code;
    // The loop has ended, so a deferred delete would never run: delete the window now, unless it
    // has already gone (a window that deletes itself with its window).
    QWidget* window = mainWindow_.data();
    // The pointer is cleared before the delete, so mainWindow() is already null while the window
    // is being destroyed.
    mainWindow_ = nullptr;
    delete window;
    return exitInstance();
}

QWidget* Application::mainWindow() const { return mainWindow_.data(); }

void Application::setMainWindow(QWidget* window) { mainWindow_ = window; }

QWidget* Application::activeOwner() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return mainWindow_;
}

void Application::requestQuit(int code) {
    quitRequested_ = true;
    exitCode_ = code;
    // Ending a loop that does not run would end the next one that starts (a modal dialog's).
    if (inLoop_) QCoreApplication::exit(code);
}

bool Application::pumpMessages() {
    Application* app = instance();
    // After a quit request nothing is dispatched any more.
    if (app && app->quitRequested_) return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (app) {
        if (app->quitRequested_) return false;
        app->idleArmed_ = true;  // a pump always runs the idle passes
        app->runIdlePasses();
    }
    return !(app && app->quitRequested_);
}

bool Application::isKeyDown(int qtKey) const { return keysDown_.count(qtKey) != 0; }

QString Application::title() const { return title_; }

void Application::setTitle(const QString& title) { title_ = title; }

void Application::showHelp(HelpService::Command command, unsigned long context) {
    if (help_) help_->showHelp(command, context);
}

}  // namespace platform::ui
