/*
 * The first start takes an exclusive, non-blocking flock on a per-key lock file in the runtime
 * directory, keeps the descriptor and listens on a local socket beside it. A later start fails to
 * get the lock and sends the activate message over that socket, retrying while the first may still
 * be setting up. When no runtime directory or lock file can be had, claim reports being first.
 */
#include "platform/ui/single_instance.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::ui {

namespace {

// Sent without its terminating zero; the server reads one byte more than the message, so a longer
// request does not compare equal.
constexpr const char kActivate[] = "activate\n";
// A later start that finds the lock held but nobody listening yet (the first is still starting)
// tries again for this long.
constexpr int kConnectAttempts = 50;
// Together with kConnectAttempts, the pauses alone add up to 50 × 100 ms, five seconds.
constexpr int kConnectPauseMs = 100;
constexpr int kSocketWaitMs = 1000;

// The user's own directory that nobody else can write.
bool isPrivateDirectory(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link standing where the directory should be is
    // refused.
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Letters and digits stay; every other byte becomes '_'.
std::string fileNameFor(const std::string& key) {
    std::string name;
    for (char c : key) {
        // Any other byte becomes '_', so "my app" gives "my_app"; an empty key gives "_".
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += plain ? c : '_';
    }
    return name.empty() ? std::string("_") : name;
}

}  // namespace

SingleInstance::SingleInstance(std::string key) : key_(std::move(key)) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

std::string SingleInstance::runtimeDirectory() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/' && isPrivateDirectory(xdg)) return xdg;
    const std::string fallback = "/tmp/varnel-" + std::to_string(::getuid());
    // An existing directory is accepted here but must still pass the ownership and mode check
    // below.
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    return isPrivateDirectory(fallback) ? fallback : std::string();
}

bool SingleInstance::claim(std::function<void()> onActivate) {
    const std::string dir = runtimeDirectory();
    if (dir.empty()) return true;
    const std::string base = dir + "/" + fileNameFor(key_);
    const std::string socketPath = base + ".socket";
    // O_NOFOLLOW refuses a lock path that is a symbolic link; O_CLOEXEC keeps the descriptor out
    // of programs this process executes.
    UniqueFd fd(::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return true;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        lockFd_ = std::move(fd);
        onActivate_ = std::move(onActivate);
        // A socket left by a holder that died goes; only the lock's holder ever listens.
        QLocalServer::removeServer(QString::fromStdString(socketPath));
        server_ = std::make_unique<QLocalServer>();
        // UserAccessOption limits who may connect to the socket to the user.
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
            while (QLocalSocket* peer = server_->nextPendingConnection()) {
                QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                    // One short request a connection; anything longer is not ours.
                    const QByteArray request = peer->read(sizeof kActivate);
                    // Each connection carries one request, so it is closed at once; the
                    // disconnected signal then frees the peer.
                    peer->disconnectFromServer();
                    if (request == QByteArray(kActivate) && onActivate_) onActivate_();
                });
            }
        });
        server_->listen(QString::fromStdString(socketPath));
        return true;
    }
    fd.reset();  // the lock is another's
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(socketPath));
        if (socket.waitForConnected(kSocketWaitMs)) {
            socket.write(kActivate, sizeof kActivate - 1);
            socket.waitForBytesWritten(kSocketWaitMs);
            // Waiting for the first to close the connection gives it time to read the request
            // before this process ends.
            socket.waitForDisconnected(kSocketWaitMs);
            return false;
        }
        QThread::msleep(kConnectPauseMs);
    }
    return false;
}

void bringToFront(QWidget* window) {
    if (!window) return;
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
    QWidget* popup = QApplication::activeModalWidget();
    // The modal pop-up is raised after the window so it stays on top of it.
    if (popup && popup != window && popup->isVisible()) {
        popup->raise();
        popup->activateWindow();
    }
}

}  // namespace platform::ui
