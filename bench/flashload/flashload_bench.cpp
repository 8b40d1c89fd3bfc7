// The flash loader's two links, each as a user runs it:
// 1. Serial link: 1024-byte messages from a calling side to an answering side (in a child
//    process) through a pty relay that passes at most 11520 bytes a second each way (115200
//    baud, 10 bits a byte), in a fresh process of this program; the figure is its time over the
//    time the line itself needs for the payload.
// 2. TCP load: the Flashpush program loads kTcpBlocks blocks into a fake target on loopback port
//    1081 that answers at once, against a fresh process of this program making two loopback round
//    trips a block (the load protocol's header and data each wait for their answer). The sides
//    run in turns each round; the figure is the median of the rounds' ratios.
//
// Usage: flashload_bench [tcp_rounds [serial_rounds]]   (default 5 and 3; port 1081 must be free)
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/loopback_server.h"
#include "bench/support/rounds.h"
#include "bench/support/runner.h"
#include "bench/support/seconds.h"
#include "bench/support/self_side.h"
#include "flashload/cm_crc16.h"
#include "flashload/cm_s.h"
#include "flashload/flashpush.h"
#include "flashload/load_file.h"
#include "platform/net/socket.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/pty_name.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/wait_until.h"
#include "tools/fake-flash-target/fake_flash_target.h"

using namespace flashpush;

namespace {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

constexpr double kLineBytesPerSecond = 115200.0 / 10.0;
constexpr int kSerialMessages = 120;
constexpr int kTcpBlocks = 2000;

int Fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    return 1;
}

struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = kit_test::ptyPeerName(master);
        termios t{};
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
    }
    ~Pty() { close(master); }
};

// Passes bytes between two pty masters at the line rate in each direction.
class ThrottledRelay {
public:
    ThrottledRelay(int a, int b) : a_(a), b_(b), thread_([this] { run(); }) {}
    ~ThrottledRelay() {
        stop_ = true;
        thread_.join();
    }

private:
    struct Direction {
        int from, to;
        double credit = 0;
        std::vector<uint8_t> pending;
    };
    void run() {
        Direction d[2] = {{a_, b_, 0, {}}, {b_, a_, 0, {}}};
        auto last = Clock::now();
        while (!stop_) {
            pollfd p[2] = {{a_, POLLIN, 0}, {b_, POLLIN, 0}};
            ::poll(p, 2, 1);
            auto now = Clock::now();
            double elapsed = std::chrono::duration<double>(now - last).count();
            last = now;
            for (int i = 0; i < 2; ++i) {
                if (p[i].revents & POLLIN) {
                    uint8_t buffer[4096];
                    ssize_t n = ::read(d[i].from, buffer, sizeof buffer);
                    if (n > 0) {
                        d[i].pending.insert(d[i].pending.end(), buffer, buffer + n);
                    }
                }
                d[i].credit = std::min(d[i].credit + elapsed * kLineBytesPerSecond, 64.0);
                size_t can = std::min(d[i].pending.size(), static_cast<size_t>(d[i].credit));
                if (can > 0) {
                    ssize_t w = ::write(d[i].to, d[i].pending.data(), can);
                    if (w > 0) {
                        d[i].pending.erase(d[i].pending.begin(), d[i].pending.begin() + w);
                        d[i].credit -= static_cast<double>(w);
                    }
                }
            }
        }
    }
    int a_, b_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

int answering_side(const std::string& device) {
    SessionParams params{0, CM_KIND_COM, device.c_str(), 115200};
    uint8_t channel = 0;
    if (s_open(&channel, &params, CM_NO_TIMEOUT) != CM_OK) {
        return 1;
    }
    for (int i = 0; i < kSerialMessages; ++i) {
        void* payload = nullptr;
        uint32_t length = 0;
        if (s_recv(channel, &payload, &length, 60000) != CM_OK) {
            return 2;
        }
        s_freebuf(payload);
    }
    void* reply = nullptr;
    s_allocbuf(&reply, nullptr);
    std::memcpy(reply, "!", 1);
    s_send(channel, reply, 1);
    void* none = nullptr;
    uint32_t length = 0;
    s_recv(channel, &none, &length, 60000);
    s_close(channel);
    return 0;
}

// The serial side: the payload through the throttled relay; prints its seconds.
int SerialSide() {
    Pty near_end, far_end;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) _exit(answering_side(far_end.slave));
    double seconds = -1;
    {
        ThrottledRelay relay(near_end.master, far_end.master);
        SessionParams params{1, CM_KIND_COM, near_end.slave.c_str(), 115200};
        uint8_t channel = 0;
        if (s_open(&channel, &params, 30000) != CM_OK) {
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
            return Fail("the serial link did not come up");
        }
        const auto start = Clock::now();
        bool sent = true;
        for (int i = 0; i < kSerialMessages && sent; ++i) {
            void* payload = nullptr;
            s_allocbuf(&payload, nullptr);
            std::memset(payload, i, 1024);
            sent = s_send(channel, payload, 1024) == CM_OK;
        }
        void* reply = nullptr;
        uint32_t length = 0;
        const bool answered = sent && s_recv(channel, &reply, &length, 60000) == CM_OK && length == 1;
        if (answered) seconds = bench::SecondsSince(start);
        if (reply) s_freebuf(reply);
        s_close(channel);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (seconds < 0) return Fail("the answering side did not confirm the messages");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Fail("the answering side failed");
    bench::PrintValue("seconds", seconds);
    return 0;
}

// The round-trip side: two 1-byte loopback round trips a block against the echo server on `port`.
int RoundTripSide(uint16_t port) {
    net::Socket socket = net::connectTcp("127.0.0.1", port, 5000).valueOr(platform::net::Socket());
    if (!socket) return Fail("cannot reach the echo server");
    if (!net::setNodelay(socket)) return Fail("cannot switch off the delay of small writes");
    char c = 'x';
    for (int i = 0; i < 2 * kTcpBlocks; ++i)
        if (!net::sendAll(socket, &c, 1).ok() || !net::recvAll(socket, &c, 1).ok()) return Fail("the echo failed");
    return 0;
}

// Echoes every byte of a connection until it ends.
void Echo(net::Socket& peer) {
    char c;
    while (net::recvAll(peer, &c, 1).ok() && net::sendAll(peer, &c, 1).ok()) {
    }
}

// A load file of kTcpBlocks blocks of 256 bytes.
bool WriteLoadFile(const std::string& path) {
    std::string file;
    std::vector<uint8_t> data(256, 0x3C);
    for (int i = 0; i < kTcpBlocks; ++i) {
        flashpush::LoadBlockHeader h{0x12345678, 0x1000u * i, 256, 1, crc16(data.data(), 256, 0), 0};
        uint8_t bytes[16];
        flashpush::header_bytes(h, bytes);
        h.HdrCRC = crc16(bytes, 16, 0);
        file.append(reinterpret_cast<const char*>(bytes), 16);
        file += static_cast<char>(h.HdrCRC >> 8);
        file += static_cast<char>(h.HdrCRC);
        file.append(data.begin(), data.end());
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto side = bench::SideArguments(argc, argv)) {
        if (side->size() == 1 && (*side)[0] == "serial") return SerialSide();
        if (side->size() == 2 && (*side)[0] == "roundtrips")
            return RoundTripSide(static_cast<uint16_t>(std::atoi((*side)[1].c_str())));
        return Fail("usage: --side serial | --side roundtrips PORT");
    }
    const int tcpRounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int serialRounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const kit_test::ScratchDir scratch("flashload-bench");
    const std::string loadFile = scratch.file("blocks.ldr");
    if (!WriteLoadFile(loadFile)) {
        std::fprintf(stderr, "cannot write %s\n", loadFile.c_str());
        return 2;
    }
    bench::Runner runner;

    // TCP: Flashpush against the round trips. The target serves one load a connection and counts
    // the loads that got every block and the termination.
    std::atomic<int> complete{0};
    const bench::LoopbackServer target(
        [&complete](net::Socket& connection) {
            fake_flash::Stream stream = fake_flash::socket_stream(connection);
            const fake_flash::Session session = fake_flash::serve_load(stream, {});
            if (session.terminated && session.blocks == kTcpBlocks) ++complete;
        },
        flashpush::kTargetPort);
    if (!target.failure().empty()) runner.fail("the fake target", target.failure());
    const bench::LoopbackServer echo(Echo);
    bench::Side flashpush = bench::ProgramSide("Flashpush -h 127.0.0.1 FILE",
                                               {kit_test::besideSelf("Flashpush"), "-h", "127.0.0.1", loadFile});
    flashpush.check = [&complete, expected = 0](const bench::SideRun&) mutable {
        ++expected;
        const bool done = kit_test::waitUntil([&] { return complete >= expected; }, 3000);
        if (!done) expected = complete;
        return done ? "" : "the target did not get every block and the termination";
    };
    bench::Side roundTrips =
        bench::SelfSide("two loopback round trips a block", {"roundtrips", std::to_string(echo.port())});
    roundTrips.reportsSeconds = false;  // a process as Flashpush is, timed from start to end
    bench::Rounds tcp;
    for (int round = 1; round <= tcpRounds && target.failure().empty(); ++round) {
        const std::optional<double> load = runner.seconds(flashpush);
        const std::optional<double> trips = runner.seconds(roundTrips);
        std::printf("round %d: Flashpush %s, round trips %s (%d blocks)\n", round, bench::Shown(load).c_str(),
                    bench::Shown(trips).c_str(), kTcpBlocks);
        tcp.addRatio(load, trips);
    }

    // Serial: the link against the line's own time for the payload.
    const double lineSeconds = kSerialMessages * 1024.0 / kLineBytesPerSecond;
    const bench::Side serial = bench::SelfSide("the serial link", {"serial"});
    bench::Rounds link;
    for (int round = 1; round <= serialRounds; ++round) {
        const std::optional<double> seconds = runner.seconds(serial);
        std::printf("round %d: serial link %s for %d messages (the line %.3f s)\n", round,
                    bench::Shown(seconds).c_str(), kSerialMessages, lineSeconds);
        link.addRatio(seconds, lineSeconds);
    }
    runner.figure("flashpush_tcp_load_vs_two_round_trips_a_block", tcp.median(), 1.5);
    // At least 0.9 of the line rate: at most 1 / 0.9 of the line's time.
    runner.figure("serial_link_time_vs_line_time", link.median(), 1 / 0.9);
    return runner.exitCode();
}
