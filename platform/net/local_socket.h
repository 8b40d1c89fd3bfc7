// Local (Unix-domain) stream sockets through which user-mode programs reach a device of the kit's
// device daemons. A listener is made with a mode and a group (normally 0660 and the kit group);
// the peer's credentials are available on each accepted stream, so that a server can check them
// on top of the file's mode. Sends never raise SIGPIPE; EINTR is retried inside.
#pragma once

#include "platform/base/status.h"
#include "platform/base/unique_fd.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

// A group as the listeners take it; kProcessGroup keeps the process's own group.
using GroupId = gid_t;
inline constexpr GroupId kProcessGroup = static_cast<GroupId>(-1);

// What the peer held when it connected: its process, user, primary group and supplementary groups
// (nothing when the system cannot tell them).
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::optional<std::vector<gid_t>> groups;
};

// A connected stream (move-only; the destructor closes it).
class LocalStream {
public:
    LocalStream() = default;
    explicit LocalStream(int fd) : fd_(fd) {}
    ~LocalStream();
    LocalStream(LocalStream&& other) noexcept : fd_(std::move(other.fd_)) {}
    LocalStream& operator=(LocalStream&& other) noexcept;
    LocalStream(const LocalStream&) = delete;
    LocalStream& operator=(const LocalStream&) = delete;

    bool valid() const { return fd_.valid(); }
    // Closed at the end of the stream, Failed on a failure (nothing is then known of what
    // arrived).
    Status readAll(void* buffer, std::size_t length);
    // One read of what has arrived, at most `length` bytes, waiting at most `timeoutMs` for the
    // first byte (-1: without limit): the count (at least 1 unless `length` is 0), Closed at the
    // end of the stream, TimedOut when nothing came in time, Failed on a failure.
    Result<std::size_t> readSome(void* buffer, std::size_t length, int timeoutMs = -1);
    // All `length` bytes; TimedOut when the peer takes no byte at all for `idleMs` (-1: waits
    // without limit), Failed on a failure (what went out before stays sent).
    Status writeAll(const void* buffer, std::size_t length, int idleMs = -1);
    // Bytes that have arrived and wait to be read (0 when none, or when it cannot be told).
    std::size_t bytesWaiting() const;
    // Ends both directions: reads blocked on either side return.
    void shutdown();
    void close();
    Result<PeerCredentials> peerCredentials() const;

private:
    UniqueFd fd_;
};

// A listening socket bound to a path.
class LocalListener {
public:
    LocalListener() = default;
    ~LocalListener();
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

    // Binds `path` with the given mode and group (kProcessGroup keeps the process's group). A
    // leftover socket file that nobody serves any more is replaced; a socket that answers, or a
    // file of another kind, makes it fail; the failure's message says why.
    Status open(const std::string& path, unsigned mode, GroupId group);
    bool isOpen() const { return fd_.valid() && !closed_; }
    const std::string& path() const { return path_; }

    // Waits for the next connection; an invalid stream once close() was called (from any thread).
    // Running out of descriptors or memory does not end it: it pauses (10 ms at first, growing
    // to a second) while the connection waits in the backlog, and tries again.
    LocalStream accept();
    // Stops accepting and removes the socket file. Safe while another thread waits in accept():
    // the descriptors themselves are released only by open() and the destructor.
    void close();

private:
    void release();

    UniqueFd fd_;
    std::atomic<bool> closed_{false};
    UniqueFd wakeRead_, wakeWrite_;
    std::string path_;
};

// Connects to the socket at `path`.
Result<LocalStream> connectLocal(const std::string& path);

// True when the peer may use a device served for `kitGroup`: root, the serving user itself, or a
// peer whose primary or supplementary groups include the kit group. The peer's own supplementary
// groups decide when they are known; only when the system could not tell them does the user's
// entry in the group database stand in.
bool peerMayUse(const PeerCredentials& peer, GroupId kitGroup);

// The directory of the device sockets: $VARNEL_USB_DIR when set and not empty (tests), else
// `configured` when not empty (a daemon's setting), else /run/varnel/usb.
std::string deviceSocketDirectory(const std::string& configured = {});

// Creates the directory (and missing parents) with the given mode and group; an existing
// directory keeps its mode. A failure's message says what failed.
Status makeSocketDirectory(const std::string& path, unsigned mode, GroupId group);

}  // namespace platform
