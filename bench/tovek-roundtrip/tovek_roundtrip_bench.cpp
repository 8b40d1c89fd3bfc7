// One command's round trip through the emulator control client, against a raw TCP
// request-response of the same sizes (10 bytes out, 20 back) on loopback, with the same server.
// Prints the ratio of the two (target: at most 1.5).
#include "bench/support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

#include "emucontrol/controller/tovek_controller.h"
#include "platform/bytes/big_endian.h"
#include "platform/net/socket.h"

namespace net = platform::net;

namespace {

// Answers every 10-byte command with a 20-byte success response carrying its sequence number;
// the first command of a connection (the version query) gets a version answer.
class Server {
public:
    Server()
        : listener_(net::listenTcp(0, net::BindAddress::Loopback, 4).valueOr(platform::net::Socket())),
          thread_([this] { Run(); }) {}
    ~Server() {
        stop_ = true;
        net::Socket wake = net::connectTcp("127.0.0.1", Port(), -1).valueOr(platform::net::Socket());
        thread_.join();
    }
    uint16_t Port() const { return net::localPort(listener_); }

private:
    static void Put(std::string& out, uint32_t v) {
        out += '\x04';
        platform::bigendian::append32(out, v);
    }
    void Run() {
        while (!stop_) {
            net::Socket peer = net::acceptTcp(listener_, -1).valueOr(platform::net::Socket());
            if (!peer || stop_) continue;
            net::setNodelay(peer, true);
            uint8_t command[10];
            while (net::recvAll(peer, command, 10, -1).ok()) {
                uint32_t code = platform::bigendian::load16(command + 3);
                uint32_t seq = platform::bigendian::load32(command + 6);
                if (code == 0x8192) break;
                std::string answer;
                Put(answer, code - 0x8193 + 0xA3B4);
                Put(answer, 0xE5F7);
                Put(answer, seq);
                Put(answer, 0);
                if (code == 0x8193) {
                    for (uint32_t v : {2u, 1u, 0u, 0u, 0u, 0u}) Put(answer, v);
                }
                if (!net::sendAll(peer, answer.data(), answer.size(), -1).ok()) break;
            }
        }
    }
    net::Socket listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

Server* g_server = nullptr;

void ClientRoundTrip(benchmark::State& state) {
    SetTovekControllerPort(g_server->Port());
    TovekController& c = TovekController::Instance();
    if (c.Connect("127.0.0.1") != TovekResult::Ok) {
        state.SkipWithError("cannot connect");
        return;
    }
    for (auto _ : state) {
        if (c.OpenCover() != TovekResult::Ok) {
            state.SkipWithError("no answer");
            break;
        }
    }
    c.Disconnect();
    c.Terminate();
}

void RawRoundTrip(benchmark::State& state) {
    net::Socket socket = net::connectTcp("127.0.0.1", g_server->Port(), -1).valueOr(platform::net::Socket());
    net::setNodelay(socket, true);
    uint32_t seq = 0;
    uint8_t reply[20];
    for (auto _ : state) {
        uint8_t command[10] = {4, 0, 0, 0x81, 0x94, 4};
        platform::bigendian::store32(command + 6, seq);
        ++seq;
        if (!net::sendAll(socket, command, 10, -1).ok() || !net::recvAll(socket, reply, 20, -1).ok()) {
            state.SkipWithError("raw exchange failed");
            break;
        }
    }
    const uint8_t terminate[10] = {4, 0, 0, 0x81, 0x92, 4, 0, 0, 0, 0};
    net::sendAll(socket, terminate, 10, -1);
}

}  // namespace

BENCHMARK(ClientRoundTrip)->MinTime(0.5);
BENCHMARK(RawRoundTrip)->MinTime(0.5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Server server;
    g_server = &server;
    bench::Runner runner;
    bench::RatioReporter reporter(runner);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    runner.figure("tovek_client_vs_raw_tcp_round_trip",
                  reporter.ratio("ClientRoundTrip/min_time:0.500", "RawRoundTrip/min_time:0.500"), 1.5);
    g_server = nullptr;
    return runner.exitCode();
}
