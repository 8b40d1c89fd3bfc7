// One running copy of a program per user: the first start holds a per-user lock and listens on a
// local socket beside it; a later start finds the lock held, asks the first over the socket to
// come to the front and then ends. Both live in the user's runtime directory: $XDG_RUNTIME_DIR
// when it is an absolute directory of the user's own that nobody else may write, else
// /tmp/varnel-<uid> (made with mode 0700, and used only when it is the user's own and private).
// The lock goes with the process that holds it, also when that process dies.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/base/unique_fd.h"

class QLocalServer;
class QWidget;

namespace platform::ui {

class SingleInstance {
public:
    // `key` names the program (any text; it is folded into a file name).
    explicit SingleInstance(std::string key);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process is the first: it holds the lock from now on, and onActivate runs on
    // the GUI thread each time a later start asks for it. False when another process holds it;
    // that process has then been asked to come to the front (tried for a few seconds while it is
    // still starting up). Without a usable runtime directory or lock file every start is the first.
    // Needs the Qt application.
    bool claim(std::function<void()> onActivate);

    // The directory the lock and the socket live in; empty when there is no usable one.
    static std::string runtimeDirectory();

private:
    std::string key_;
    platform::UniqueFd lockFd_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onActivate_;
};

// Brings a window to the front as a second start asks: restored when minimised, raised and
// activated; a modal pop-up it has open comes to the front after it.
void bringToFront(QWidget* window);

}  // namespace platform::ui
