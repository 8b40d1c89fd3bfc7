// A client process of a device's socket, for the tests that need clients of their own processes:
//   usb_client_peer request PATH   one request (a pipe reset); exits 0 when it was answered with
//                                  success, else prints the status and exits 1
//   usb_client_peer flood PATH     opens non-blocking connections without end and never sends;
//                                  keeps the last 256 open (so that its descriptors last)
#include "driver/client/usb2ykw_client.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int Flood(const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
    constexpr int kKept = 256;
    int kept[kKept];
    for (int& fd : kept) fd = -1;
    for (unsigned next = 0;; next = (next + 1) % kKept) {
        if (kept[next] >= 0) ::close(kept[next]);
        kept[next] = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (kept[next] < 0) continue;
        if (::connect(kept[next], reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(kept[next]);  // the backlog is full, or the socket is not there yet
            kept[next] = -1;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    if (std::strcmp(argv[1], "flood") == 0) return Flood(argv[2]);
    if (std::strcmp(argv[1], "request") != 0) return 2;
    usb2ykw::Usb2ykwClient client;
    if (!client.Open(argv[2])) {
        std::printf("no connection\n");
        return 1;
    }
    const usb2ykw::NTSTATUS status = client.ResetPipe();
    if (status == usb2ykw::STATUS_SUCCESS) return 0;
    std::printf("status 0x%08X\n", static_cast<unsigned>(status));
    return 1;
}
