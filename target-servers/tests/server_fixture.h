// Runs a target server on an ephemeral loopback port for one test, in a thread or in a
// child process, with its texts captured in temporary files.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"
#include "platform/testing/scratch_dir.h"
#include "target-servers/target_server.h"
#include "tools/fake-console-client/fake_console_client.h"

namespace target_servers::testing {

// What a server prints on standard output after each dropped connection.
inline const std::string kDropLine = "--- connection dropped, restarting ---\n";

// Captured standard output and standard error of a server.
class CapturedStreams {
public:
    CapturedStreams();
    ~CapturedStreams();
    ServerStreams streams() const { return {out_, err_}; }
    std::string out() const;
    std::string err() const;

private:
    std::FILE* out_;
    std::FILE* err_;
};

// A server that serves a given number of connections, then stops.
class ServerRun {
public:
    ServerRun(MessageHandler& handler, const ServerStreams& streams, unsigned connections);
    ~ServerRun();
    uint16_t port() const { return port_; }
    // Waits until the server has served its connections; returns its result.
    int join();

private:
    platform::net::Socket listener_;
    uint16_t port_ = 0;
    std::thread thread_;
    int result_ = -1;
};

// Serves the handler on a loopback port and sends each byte string on its own connection
// from a fake console client, waiting each time until the server drops it; then checks
// that the server ended normally (gtest failures on the way).
void serve_each(MessageHandler& handler, const ServerStreams& streams,
                const std::vector<fake_console::Bytes>& connections);

// Runs body in a child process that serves one connection with the handler; the parent
// talks to it through client(port). Returns the child's exit status (as waitpid gives it).
int serve_in_child(MessageHandler& handler, const ServerStreams& streams, const std::function<void()>& child_setup,
                   const std::function<void(uint16_t port)>& client);

bool file_exists(const std::string& path);

}  // namespace target_servers::testing
