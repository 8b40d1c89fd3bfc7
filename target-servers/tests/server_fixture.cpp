/*
 * Gives tests a target server on an ephemeral loopback port. CapturedStreams owns two temporary
 * files that the server uses as its output and error streams, and reads them back as text.
 * ServerRun opens the listener and learns its port in its constructor, then serves a fixed number
 * of connections on a thread. join returns the serve result, and the destructor shuts the listener
 * so a thread still blocked in accept can end. serve_each runs one client per byte string against
 * a ServerRun, while serve_in_child forks so the server runs in a child process and the parent
 * acts as client.
 */
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace target_servers::testing {

namespace net = platform::net;

namespace {
// Flushes first so text still buffered in the stream is read too, and rewinds to read from the
// start. It then seeks back to the end so that later writes by the server append after what was
// read.
std::string slurp(std::FILE* file) {
    std::fflush(file);
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    std::fseek(file, 0, SEEK_END);
    return text;
}
}  // namespace

CapturedStreams::CapturedStreams() : out_(std::tmpfile()), err_(std::tmpfile()) {}

CapturedStreams::~CapturedStreams() {
    std::fclose(out_);
    std::fclose(err_);
}

std::string CapturedStreams::out() const { return slurp(out_); }
std::string CapturedStreams::err() const { return slurp(err_); }

namespace {

net::Socket loopbackListener() {
    platform::Result<net::Socket> listener = net::listenTcp(0, net::BindAddress::Loopback, 5);
    EXPECT_TRUE(listener.ok()) << listener.status();
    // On failure the test is marked failed but an empty socket is still returned, so callers go on
    // rather than stop.
    return listener ? std::move(*listener) : net::Socket();
}

}  // namespace

ServerRun::ServerRun(MessageHandler& handler, const ServerStreams& streams, unsigned connections)
    : listener_(loopbackListener()), port_(net::localPort(listener_)) {
    // thread_ is assigned here in the body, after every member including result_ has its initial
    // value, so the initializer of result_ cannot overwrite what the thread stores.
    thread_ = std::thread([this, &handler, streams, connections] {
        result_ = serve_connections(listener_, handler, streams, connections);
    });
}

ServerRun::~ServerRun() {
    if (thread_.joinable()) {
        // Wakes an accept that waits for a client that will not come (a failed test).
        EXPECT_TRUE(net::shutdownSocket(listener_, net::Direction::Both));
        thread_.join();
    }
}

int ServerRun::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
    return result_;
}

void serve_each(MessageHandler& handler, const ServerStreams& streams,
                const std::vector<fake_console::Bytes>& connections) {
    // The server is told to serve exactly as many connections as there are byte strings, so its
    // thread ends after the last client and join returns.
    ServerRun server(handler, streams, static_cast<unsigned>(connections.size()));
    for (const fake_console::Bytes& bytes : connections) {
        fake_console::ConsoleClient client;
        ASSERT_TRUE(client.connect(server.port()));
        client.send(bytes);  // may fail once the server drops the connection
        EXPECT_TRUE(client.finish());
    }
    EXPECT_EQ(server.join(), 0);
}

int serve_in_child(MessageHandler& handler, const ServerStreams& streams, const std::function<void()>& child_setup,
                   const std::function<void(uint16_t port)>& client) {
    net::Socket listener = loopbackListener();
    uint16_t port = net::localPort(listener);
    // Every stdio stream is flushed before fork so that buffered output is not written twice, once
    // by each process.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        child_setup();
        int code = serve_connections(listener, handler, streams, 1);
        std::fflush(nullptr);
        // _exit skips the parent's atexit handlers and static destructors in the child; the flush
        // just above makes the child's output reach its files first.
        _exit(code);
    }
    // The parent closes its copy of the listener, leaving the child the only holder of the
    // listening socket.
    listener.reset();
    client(port);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

bool file_exists(const std::string& path) {
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling symlink still counts as existing; errors
    // go to ignored instead of throwing.
    return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
}

}  // namespace target_servers::testing
