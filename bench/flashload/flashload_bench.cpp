// 1. Serial link: 1024-byte messages from a calling side to an answering side (in a child
//    process) through a pty relay that passes at most 11520 bytes a second each way (115200
//    baud, 10 bits a byte). Prints the payload rate as a ratio of that line rate.
// 2. TCP load: Flashpush loads blocks into a fake target on loopback that answers at once.
//    Prints the time per block as a ratio of two loopback round trips.
#include <benchmark/benchmark.h>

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

#include "flashload/cm_crc16.h"
#include "flashload/cm_s.h"
#include "flashload/flashpush.h"
#include "flashload/load_file.h"
#include "platform/net/socket.h"
#include "tools/fake-flash-target/fake_flash_target.h"

using namespace flashpush;

namespace {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

constexpr double kLineBytesPerSecond = 115200.0 / 10.0;
constexpr int kSerialMessages = 120;
constexpr int kTcpBlocks = 2000;

double g_serial_ratio = 0;
double g_tcp_ratio = 0;

struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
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

void BM_SerialLinkPayloadRate(benchmark::State& state) {
    for (auto _ : state) {
        Pty near_end, far_end;
        std::fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            _exit(answering_side(far_end.slave));
        }
        {
            ThrottledRelay relay(near_end.master, far_end.master);
            SessionParams params{1, CM_KIND_COM, near_end.slave.c_str(), 115200};
            uint8_t channel = 0;
            if (s_open(&channel, &params, 30000) != CM_OK) {
                state.SkipWithError("link did not come up");
                kill(child, SIGTERM);
                waitpid(child, nullptr, 0);
                return;
            }
            auto start = Clock::now();
            for (int i = 0; i < kSerialMessages; ++i) {
                void* payload = nullptr;
                s_allocbuf(&payload, nullptr);
                std::memset(payload, i, 1024);
                s_send(channel, payload, 1024);
            }
            void* reply = nullptr;
            uint32_t length = 0;
            s_recv(channel, &reply, &length, 60000);
            double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            s_freebuf(reply);
            s_close(channel);
            state.SetIterationTime(seconds);
            g_serial_ratio = (kSerialMessages * 1024.0 / seconds) / kLineBytesPerSecond;
        }
        waitpid(child, nullptr, 0);
    }
}

double loopback_round_trip_seconds() {
    net::Socket listener = net::listenTcp(0).valueOr(platform::net::Socket());
    net::Socket a = net::connectTcp("127.0.0.1", net::localPort(listener), 5000).valueOr(platform::net::Socket());
    net::Socket b = net::acceptTcp(listener, 5000).valueOr(platform::net::Socket());
    net::setNodelay(a);
    net::setNodelay(b);
    constexpr int kRounds = 2000;
    std::thread echo([&] {
        char c;
        for (int i = 0; i < kRounds; ++i) {
            net::recvAll(b, &c, 1);
            net::sendAll(b, &c, 1);
        }
    });
    auto start = Clock::now();
    char c = 'x';
    for (int i = 0; i < kRounds; ++i) {
        net::sendAll(a, &c, 1);
        net::recvAll(a, &c, 1);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    echo.join();
    return seconds / kRounds;
}

void BM_TcpLoadPerBlock(benchmark::State& state) {
    for (auto _ : state) {
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/flashload-bench.XXXXXX";
        int fd = mkstemp(path.data());
        std::vector<uint8_t> file;
        std::vector<uint8_t> data(256, 0x3C);
        for (int i = 0; i < kTcpBlocks; ++i) {
            flashpush::LoadBlockHeader h{0x12345678, 0x1000u * i, 256, 1, crc16(data.data(), 256, 0), 0};
            uint8_t bytes[16];
            flashpush::header_bytes(h, bytes);
            h.HdrCRC = crc16(bytes, 16, 0);
            file.insert(file.end(), bytes, bytes + 16);
            file.push_back(static_cast<uint8_t>(h.HdrCRC >> 8));
            file.push_back(static_cast<uint8_t>(h.HdrCRC));
            file.insert(file.end(), data.begin(), data.end());
        }
        (void)!write(fd, file.data(), file.size());
        close(fd);
        net::Socket listener = net::listenTcp(0).valueOr(platform::net::Socket());
        std::thread target([&] {
            net::Socket connection = net::acceptTcp(listener, 20000).valueOr(platform::net::Socket());
            net::setNodelay(connection);
            fake_flash::Stream stream = fake_flash::socket_stream(connection);
            fake_flash::serve_load(stream, {});
        });
        std::FILE* quiet = std::fopen("/dev/null", "w");
        auto start = Clock::now();
        flashpush::run({"Flashpush", "-h", "127.0.0.1", path}, net::localPort(listener), {quiet, quiet});
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        target.join();
        std::fclose(quiet);
        unlink(path.c_str());
        state.SetIterationTime(seconds);
        g_tcp_ratio = (seconds / kTcpBlocks) / (2 * loopback_round_trip_seconds());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("serial_link_payload", BM_SerialLinkPayloadRate)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tcp_load_per_block", BM_TcpLoadPerBlock)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("serial link payload rate / line rate = %.3f (target at least 0.9)\n", g_serial_ratio);
    std::printf("TCP load time per block / two loopback round trips = %.3f\n", g_tcp_ratio);
    return 0;
}
