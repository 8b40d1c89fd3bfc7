// One command's round trip through the emulator control client, against a raw TCP
// request-response of the same sizes (10 bytes out, 20 back) on loopback, with the same server in
// this program. Each side runs in a fresh process of this program, as a host program would: it
// connects, sends a few requests to settle, then times kRequests requests one after the other and
// gives the median request. The sides run in turns, client and raw, each round; the figure is the
// median of the rounds' ratios.
//
// Usage: tovek_roundtrip_bench [rounds]   (default 7)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/loopback_server.h"
#include "bench/support/rounds.h"
#include "bench/support/runner.h"
#include "bench/support/seconds.h"
#include "bench/support/self_side.h"
#include "emucontrol/controller/tovek_controller.h"
#include "platform/bytes/big_endian.h"
#include "platform/net/socket.h"

namespace net = platform::net;

namespace {

constexpr int kRequests = 20000;
constexpr int kSettle = 200;

// The emulator's side: answers every 10-byte command with a 20-byte success response carrying its
// sequence number; the first command of a connection (the version query) gets a version answer.
void Answer(net::Socket& peer) {
    const auto put = [](std::string& out, uint32_t v) {
        out += '\x04';
        platform::bigendian::append32(out, v);
    };
    uint8_t command[10];
    while (net::recvAll(peer, command, 10, -1).ok()) {
        const uint32_t code = platform::bigendian::load16(command + 3);
        const uint32_t seq = platform::bigendian::load32(command + 6);
        if (code == 0x8192) break;
        std::string answer;
        put(answer, code - 0x8193 + 0xA3B4);
        put(answer, 0xE5F7);
        put(answer, seq);
        put(answer, 0);
        if (code == 0x8193) {
            for (uint32_t v : {2u, 1u, 0u, 0u, 0u, 0u}) put(answer, v);
        }
        if (!net::sendAll(peer, answer.data(), answer.size(), -1).ok()) break;
    }
}

int Fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    return 1;
}

// The median time of kRequests requests made one after the other, each timed alone: a request that
// waited for a core the busy machine gave to another program does not move it. Nothing when a
// request failed.
std::optional<double> MedianRequest(const std::function<bool()>& request) {
    std::vector<double> times;
    times.reserve(kRequests);
    for (int i = 0; i < kRequests; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!request()) return std::nullopt;
        times.push_back(bench::SecondsSince(start));
    }
    return bench::Median(std::move(times));
}

// The client: Connect (with its version query), then OpenCover requests.
int ClientSide(uint16_t port) {
    SetTovekControllerPort(port);
    TovekController& c = TovekController::Instance();
    if (c.Connect("127.0.0.1") != TovekResult::Ok) return Fail("the client cannot connect");
    for (int i = 0; i < kSettle; ++i)
        if (c.OpenCover() != TovekResult::Ok) return Fail("the client got no answer");
    const std::optional<double> seconds = MedianRequest([&] { return c.OpenCover() == TovekResult::Ok; });
    c.Disconnect();
    c.Terminate();
    if (!seconds) return Fail("the client got no answer");
    bench::PrintValue("seconds", *seconds);
    return 0;
}

// The raw side: the same 10 bytes out and 20 back with one send and one receive each.
int RawSide(uint16_t port) {
    net::Socket socket = net::connectTcp("127.0.0.1", port, -1).valueOr(platform::net::Socket());
    if (!socket) return Fail("the raw side cannot connect");
    if (!net::setNodelay(socket, true)) return Fail("cannot switch off the delay of small writes");
    uint32_t seq = 0;
    uint8_t reply[20];
    const auto exchange = [&] {
        uint8_t command[10] = {4, 0, 0, 0x81, 0x94, 4};
        platform::bigendian::store32(command + 6, seq++);
        return net::sendAll(socket, command, 10, -1).ok() && net::recvAll(socket, reply, 20, -1).ok();
    };
    for (int i = 0; i < kSettle; ++i)
        if (!exchange()) return Fail("the raw exchange failed");
    const std::optional<double> seconds = MedianRequest(exchange);
    const uint8_t terminate[10] = {4, 0, 0, 0x81, 0x92, 4, 0, 0, 0, 0};
    // Should it not get there, the close of the socket ends the stand-in's connection all the same.
    platform::ignoreStatus(net::sendAll(socket, terminate, 10, -1));
    if (!seconds) return Fail("the raw exchange failed");
    bench::PrintValue("seconds", *seconds);
    return 0;
}

int Side(const std::vector<std::string>& args) {
    if (args.size() != 2) return Fail("usage: --side client|raw PORT");
    const auto port = static_cast<uint16_t>(std::atoi(args[1].c_str()));
    return args[0] == "client" ? ClientSide(port) : RawSide(port);
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto side = bench::SideArguments(argc, argv)) return Side(*side);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    const bench::LoopbackServer server(Answer);
    const std::string port = std::to_string(server.port());
    const bench::Side client = bench::SelfSide("the control client's requests", {"client", port});
    const bench::Side raw = bench::SelfSide("raw TCP requests", {"raw", port});
    bench::Runner runner;
    bench::Rounds ratio;
    for (int round = 1; round <= rounds; ++round) {
        const std::optional<double> c = runner.seconds(client);
        const std::optional<double> r = runner.seconds(raw);
        std::printf("round %d: client %.2f us, raw %.2f us a request\n", round, c.value_or(-1e-6) * 1e6,
                    r.value_or(-1e-6) * 1e6);
        ratio.addRatio(c, r);
    }
    runner.figure("tovek_client_vs_raw_tcp_round_trip", ratio.median(), 1.5);
    return runner.exitCode();
}
