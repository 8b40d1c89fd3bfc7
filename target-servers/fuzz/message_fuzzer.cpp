// Fuzz target: any bytes from the console on a connection served by Filesink's or Textsink's
// handler (the first byte chooses), files going to a scratch directory.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/confine/confined_dir.h"
#include "platform/net/socket.h"
#include "platform/testing/scratch_dir.h"
#include "target-servers/file_sink.h"
#include "target-servers/target_server.h"
#include "target-servers/text_sink.h"

namespace {

constexpr std::uint32_t kTextLimit = 1u << 20;

struct Workspace {
    kit_test::ScratchDir scratch{"target-servers-fuzz"};
    std::string files = scratch.makeDir("files");
    platform::confine::ConfinedDir root;
    std::FILE* sink = std::fopen("/dev/null", "w");
    unsigned inputs = 0;

    Workspace() {
        if (!root.open(files) || sink == nullptr) std::abort();
    }
    // The files of earlier inputs go now and then, so that a long run does not fill the disk.
    void tidy() {
        if (++inputs % 256 != 0) return;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(files, error)) {
            std::filesystem::remove_all(entry.path(), error);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Workspace workspace;
    if (size == 0) return 0;
    workspace.tidy();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
    platform::net::Socket server(ends[0]);
    const int console = ends[1];
    // The console writes from a thread of its own: the input may not fit in the socket's buffer.
    std::thread writer([console, data, size] {
        for (std::size_t sent = 1; sent < size;) {
            const ssize_t n = ::send(console, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(console, SHUT_WR);
    });
    const target_servers::ServerStreams streams{workspace.sink, workspace.sink};
    if (data[0] & 1) {
        target_servers::FileSinkHandler handler(workspace.root, streams);
        target_servers::serve_connection(server, handler, streams);
    } else {
        // A lower limit than the server's: no input is that long, and a text announced at the
        // server's 64 MiB would have each such input allocate and clear 64 MiB.
        target_servers::TextSinkHandler handler(streams, kTextLimit);
        target_servers::serve_connection(server, handler, streams);
    }
    server.reset();  // a writer still sending sees the connection gone
    writer.join();
    ::close(console);
    return 0;
}
