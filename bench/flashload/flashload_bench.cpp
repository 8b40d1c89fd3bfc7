// The flash loader's two links, each as a user runs it:
// 1. Serial link: 1024-byte messages from a calling side to an answering side (in a child
//    process) through a pty relay that passes at most 11520 bytes a second each way (115200
//    baud, 10 bits a byte), in a fresh process of this program; the figure is its time over the
//    time the line itself needs for the payload.
// 2. TCP load: the Flashpush program loads kTcpBlocks blocks into a fake target on loopback port
//    1081 that answers at once, against the same load done plainly by a fresh process of this
//    program, twice: with the same sends (the header's six fields one send each, the data in
//    pieces of at most 1024 bytes), and as a plain sender a user would write, one send per message
//    (the 18-byte header in one). Both plain loads use a socket set up as Flashpush sets up its
//    own, and each message is followed by a blocking receive of the one-byte answer. The sides run
//    in turns each round; each figure is the median of the rounds' ratios.
//
// Usage: flashload_bench [tcp_rounds [serial_rounds]]   (default 5 and 3; port 1081 must be free)
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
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
#include "platform/bytes/big_endian.h"
#include "platform/net/socket.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"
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
constexpr size_t kHeaderSize = 18;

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

// The plain side: the load of `file` into the target on `port`, record by record as Flashpush
// loads it, with one blocking send per message and one blocking receive per answer, which must be
// the one byte ACK. The socket is set up as Flashpush sets up its own. With `fieldSends` the
// header goes as Flashpush sends it, its six fields one send each; else in one send.
int PlainLoadSide(uint16_t port, const std::string& file, bool fieldSends) {
    const std::string bytes = kit_test::readFile(file);
    net::Socket socket = net::connectTcp("127.0.0.1", port, 5000).valueOr(platform::net::Socket());
    if (!socket) return Fail("cannot reach the target");
    if (!net::setNodelay(socket)) return Fail("cannot switch off the delay of small writes");
    if (!net::setLinger(socket, true, 10)) return Fail("cannot set the linger of the close");
    const timeval patience{5, 0};  // a target that stops answering fails the side
    if (setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience) != 0)
        return Fail("cannot bound the wait for an answer");
    const auto send = [&](const void* data, size_t length) {
        for (size_t done = 0; done < length;) {
            const ssize_t n = ::send(socket.fd(), static_cast<const char*>(data) + done, length - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    };
    const auto acknowledged = [&] {
        uint8_t answer[SB_PAYLOAD_SIZE];
        return ::recv(socket.fd(), answer, sizeof answer, 0) == 1 && answer[0] == 0x06;
    };
    // The fields of an 18-byte header, as they lie in the file: three of 4 bytes, three of 2.
    const auto sendHeader = [&](const uint8_t* header) {
        if (!fieldSends) return send(header, kHeaderSize);
        for (const size_t field : {0, 4, 8}) {
            if (!send(header + field, 4)) return false;
        }
        for (const size_t field : {12, 14, 16}) {
            if (!send(header + field, 2)) return false;
        }
        return true;
    };
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = 0; at + kHeaderSize <= bytes.size();) {
        const uint8_t* header = p + at;
        const uint32_t length = platform::bigendian::load32(header + 8);
        const bool dataFollows = platform::bigendian::load16(header + 12) != kTypeHeaderOnly;
        at += kHeaderSize;
        if (dataFollows && length > bytes.size() - at) return Fail("a record of the load file is cut short");
        if (!sendHeader(header) || !acknowledged()) return Fail("a header was not acknowledged");
        if (!dataFollows) continue;
        for (size_t done = 0; done < length; done += SB_PAYLOAD_SIZE) {
            if (!send(p + at + done, std::min<size_t>(SB_PAYLOAD_SIZE, length - done))) return Fail("the data failed");
        }
        at += length;
        if (!acknowledged()) return Fail("a block's data was not acknowledged");
    }
    uint8_t end[kHeaderSize];
    header_bytes(termination_header(false), end);
    platform::bigendian::store16(end + 16, termination_header(false).HdrCRC);
    return sendHeader(end) ? 0 : Fail("the termination header failed");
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
        if (side->size() == 3 && ((*side)[0] == "plain" || (*side)[0] == "one-send"))
            return PlainLoadSide(static_cast<uint16_t>(std::atoi((*side)[1].c_str())), (*side)[2],
                                 (*side)[0] == "plain");
        return Fail("usage: --side serial | --side plain|one-send PORT FILE");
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

    // TCP: Flashpush against the plain load. The target serves one load a connection and counts
    // the loads that got every block and the termination; each side's run must add one.
    std::atomic<int> complete{0};
    const bench::LoopbackServer target(
        [&complete](net::Socket& connection) {
            fake_flash::Stream stream = fake_flash::socket_stream(connection);
            const fake_flash::Session session = fake_flash::serve_load(stream, {});
            if (session.terminated && session.blocks == kTcpBlocks) ++complete;
        },
        flashpush::kTargetPort);
    if (!target.failure().empty()) runner.fail("the fake target", target.failure());
    int expected = 0;  // the complete loads the sides have run so far
    const auto loaded = [&complete, &expected](const bench::SideRun&) {
        ++expected;
        const bool done = kit_test::waitUntil([&] { return complete >= expected; }, 3000);
        if (!done) expected = complete;
        return done ? "" : "the target did not get every block and the termination";
    };
    bench::Side flashpush = bench::ProgramSide("Flashpush -h 127.0.0.1 FILE",
                                               {kit_test::besideSelf("Flashpush"), "-h", "127.0.0.1", loadFile});
    flashpush.check = loaded;
    bench::Side plain =
        bench::SelfSide("the same load done plainly", {"plain", std::to_string(flashpush::kTargetPort), loadFile});
    plain.reportsSeconds = false;  // a process as Flashpush is, timed from start to end
    plain.check = loaded;
    bench::Side oneSend = bench::SelfSide("a plain sender, one send per message",
                                          {"one-send", std::to_string(flashpush::kTargetPort), loadFile});
    oneSend.reportsSeconds = false;
    oneSend.check = loaded;
    bench::Rounds tcp, againstOneSend;
    for (int round = 1; round <= tcpRounds && target.failure().empty(); ++round) {
        const std::optional<double> load = runner.seconds(flashpush);
        const std::optional<double> same = runner.seconds(plain);
        const std::optional<double> loadAgain = runner.seconds(flashpush);
        const std::optional<double> single = runner.seconds(oneSend);
        std::printf("round %d: Flashpush %s, plain load %s; Flashpush %s, one send per message %s (%d blocks)\n", round,
                    bench::Shown(load).c_str(), bench::Shown(same).c_str(), bench::Shown(loadAgain).c_str(),
                    bench::Shown(single).c_str(), kTcpBlocks);
        tcp.addRatio(load, same);
        againstOneSend.addRatio(loadAgain, single);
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
    runner.figure("flashpush_tcp_load_vs_plain_load", tcp.median(), 1.5);
    runner.figure("flashpush_tcp_load_vs_one_send_per_message", againstOneSend.median(), 1.5);
    // At least 0.9 of the line rate: at most 1 / 0.9 of the line's time.
    runner.figure("serial_link_time_vs_line_time", link.median(), 1 / 0.9);
    return runner.exitCode();
}
