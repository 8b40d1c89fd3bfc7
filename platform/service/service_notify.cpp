/*
 * Tells from the environment whether the service manager started the process, and sends state
 * strings to it as one datagram on the Unix socket named by NOTIFY_SOCKET. The address is built
 * anew on each call, and a fresh socket is used that closes on return.
 */
#include "platform/service/service_notify.h"

#include "platform/base/eintr.h"
#include "platform/base/unique_fd.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

bool startedByServiceManager() {
    const char* notify = std::getenv("NOTIFY_SOCKET");
    const char* invocation = std::getenv("INVOCATION_ID");
    return (notify != nullptr && *notify != '\0') || (invocation != nullptr && *invocation != '\0');
}

Status notifyServiceManager(std::string_view state) {
    const char* path = std::getenv("NOTIFY_SOCKET");
    // Only an absolute path or an '@' abstract name is accepted; an unset variable or any other
    // form is Unavailable.
    if (path == nullptr || (path[0] != '/' && path[0] != '@')) return Status(StatusCode::Unavailable);
    const std::size_t len = std::strlen(path);
    sockaddr_un addr{};
    // The check is >=, so a path always leaves room for a terminating zero in the zeroed sun_path.
    if (len >= sizeof addr.sun_path) return Status(StatusCode::Unavailable);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path, len);
    // A leading zero byte marks the abstract namespace; the name is not zero-terminated, so the
    // length counts exactly offset plus len, e.g. "@notify" gives offset + 7.
    if (path[0] == '@') addr.sun_path[0] = '\0';  // abstract name
    const socklen_t addrLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + len);

    const UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) return Status::failed(errno);
    const ssize_t n = retryOnEintr([&] {
        // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE.
        return ::sendto(fd.get(), state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                        addrLen);
    });
    if (n < 0) return Status::failed(errno);
    // A datagram sent only in part is reported as EMSGSIZE.
    return n == static_cast<ssize_t>(state.size()) ? Status() : Status::failed(EMSGSIZE);
}

}  // namespace platform
