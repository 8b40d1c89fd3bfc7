// One large file streamed over loopback into the Filesink program, against the same stream into
// `socat -u TCP-LISTEN:PORT - > FILE` (with socat's own 8 KiB buffer, and with Filesink's 128 KiB,
// `-b 131072`) and into `nc -l 127.0.0.1 PORT > FILE`: the peers a user would pick to receive a
// file. Each side runs in a fresh process of this program that starts the receiver, connects as
// the console would and times from the first byte sent to the file written (Filesink's summary
// line; the peer's end). The sides run in turns, Filesink and each peer, each round; each figure
// is the median of the rounds' time ratios.
//
// Usage: filesink_bench [rounds]   (default 5; FILESINK_BENCH_BYTES sets the size, default 256 MiB;
// files go under $TMPDIR; Filesink listens on its own port, 2109, which must be free)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/support/rounds.h"
#include "bench/support/runner.h"
#include "bench/support/seconds.h"
#include "bench/support/self_side.h"
#include "platform/base/unique_fd.h"
#include "platform/net/socket.h"
#include "platform/process/process.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/peer_process.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/wait_until.h"
#include "target-servers/file_sink.h"
#include "tools/fake-console-client/fake_console_client.h"

namespace {

namespace fs = std::filesystem;
namespace net = platform::net;

constexpr double kLimit = 1.25;     // Filesink's time at most 1.25 times the peer's (its rate at least 0.8)
constexpr double kWideLimit = 1.1;  // against a peer with Filesink's own buffer size
constexpr int kReceiverBoundMs = 30000;

// Failure of a side: the message on standard error, for the runner's error line.
int Fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
}

// Connects to the receiver on 127.0.0.1:port, trying again while it starts, until `ended` says it
// has ended or the bound has passed.
net::Socket ConnectToReceiver(uint16_t port, const std::function<bool()>& ended) {
    net::Socket socket;
    kit_test::waitUntil(
        [&] {
            socket = net::connectTcp("127.0.0.1", port, 1000).valueOr(net::Socket());
            return socket.valid() || ended();
        },
        kReceiverBoundMs);
    return socket;
}

// Sends `bytes` bytes in 1 MiB pieces after the header, then ends the sending side.
bool Stream(net::Socket& socket, const fake_console::Bytes& header, uint64_t bytes) {
    static const std::vector<uint8_t> chunk(1 << 20, 0xA5);
    if (!header.empty() && !net::sendAll(socket, header.data(), header.size()).ok()) return false;
    for (uint64_t left = bytes; left > 0;) {
        const size_t n = left < chunk.size() ? static_cast<size_t>(left) : chunk.size();
        if (!net::sendAll(socket, chunk.data(), n).ok()) return false;
        left -= n;
    }
    return net::shutdownSocket(socket, net::Direction::Send).ok();
}

std::string SizeProblem(const fs::path& file, uint64_t bytes) {
    std::error_code error;
    const uint64_t size = fs::file_size(file, error);
    if (error) return "wrote no " + file.string();
    if (size != bytes)
        return file.string() + " has " + std::to_string(size) + " of " + std::to_string(bytes) + " bytes";
    return "";
}

// Filesink started in `dir`: the time from the first byte sent to its summary line of the file.
int FilesinkSide(const fs::path& dir, uint64_t bytes) {
    std::error_code error;
    fs::current_path(dir, error);  // Filesink writes beneath the directory it starts in
    if (error) return Fail("cannot enter " + dir.string());
    kit_test::PeerProcess filesink(kit_test::besideSelf("Filesink"));
    bool ended = false;
    net::Socket socket = ConnectToReceiver(target_servers::kFileSinkPort, [&] { return ended = filesink.readable(0); });
    if (!socket) return Fail(ended ? "Filesink ended before it listened" : "Filesink did not listen");
    const auto start = std::chrono::steady_clock::now();
    // One file message per 4 GiB at most (the length field is 32 bits).
    const bool sent = Stream(socket, fake_console::file_header("filesink.out", static_cast<uint32_t>(bytes), 0), bytes);
    const std::string summary = filesink.readable(kReceiverBoundMs) ? filesink.readLine() : "<silent>";
    const double seconds = bench::SecondsSince(start);
    filesink.kill(SIGTERM);
    if (!sent) return Fail("Filesink dropped the connection");
    if (summary.find("filesink.out") == std::string::npos) return Fail("Filesink printed no summary: " + summary);
    if (const std::string wrong = SizeProblem(dir / "filesink.out", bytes); !wrong.empty()) return Fail(wrong);
    fs::remove(dir / "filesink.out", error);
    bench::PrintValue("seconds", seconds);
    return 0;
}

uint16_t FreePort() {
    const net::Socket probe = net::listenTcp(0, net::BindAddress::Loopback).valueOr(net::Socket());
    return net::localPort(probe);
}

// A peer that listens on a port, writes what it receives on its standard output and ends with the
// connection: the time from the first byte sent to its end.
int PeerSide(const std::string& peer, const fs::path& dir, uint64_t bytes) {
    const uint16_t port = FreePort();
    const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
    const std::vector<std::string> argv = peer == "socat" ? std::vector<std::string>{"socat", "-u", listen, "-"}
                                          : peer == "socat-b131072"
                                              ? std::vector<std::string>{"socat", "-u", "-b", "131072", listen, "-"}
                                              : std::vector<std::string>{"nc", "-l", "127.0.0.1", std::to_string(port)};
    const fs::path file = dir / (peer + ".out");
    const platform::UniqueFd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    const platform::UniqueFd in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    platform::ProcessOptions options;
    options.searchPath = true;
    options.stdinFd = in.get();
    options.stdoutFd = out.get();
    platform::Result<platform::Process> process = platform::Process::start(argv, options);
    if (!process) return Fail("cannot start " + peer + ": " + process.status().describe());
    std::optional<platform::ExitStatus> ended;
    net::Socket socket = ConnectToReceiver(port, [&] { return (ended = process->tryWait()).has_value(); });
    if (!socket) {
        if (!ended) platform::ignoreStatus(process->sendSignal(SIGKILL));  // it may end meanwhile; the wait tells
        const platform::ExitStatus status = ended ? *ended : process->wait();
        return Fail(peer + " did not listen (" +
                    (status.signalled ? "killed by signal " + std::to_string(status.signal)
                                      : "exit code " + std::to_string(status.code)) +
                    ")");
    }
    const auto start = std::chrono::steady_clock::now();
    const bool sent = Stream(socket, {}, bytes);
    const platform::ExitStatus status = process->wait();
    const double seconds = bench::SecondsSince(start);
    if (!sent) return Fail(peer + " dropped the connection");
    if (status.signalled) return Fail(peer + " was killed by signal " + std::to_string(status.signal));
    if (status.code != 0) return Fail(peer + " exited with code " + std::to_string(status.code));
    if (const std::string wrong = SizeProblem(file, bytes); !wrong.empty()) return Fail(wrong);
    std::error_code error;
    fs::remove(file, error);
    bench::PrintValue("seconds", seconds);
    return 0;
}

int Side(const std::vector<std::string>& args) {
    if (args.size() != 3) return Fail("usage: --side filesink|socat|socat-b131072|nc DIR BYTES");
    const uint64_t bytes = std::strtoull(args[2].c_str(), nullptr, 0);
    if (args[0] == "filesink") return FilesinkSide(args[1], bytes);
    return PeerSide(args[0], args[1], bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto side = bench::SideArguments(argc, argv)) return Side(*side);
    uint64_t bytes = 256ull << 20;
    if (const char* size = std::getenv("FILESINK_BENCH_BYTES")) bytes = std::strtoull(size, nullptr, 0);
    if (bytes == 0 || bytes > 0xFFFFFFFFull) {
        std::fprintf(stderr, "FILESINK_BENCH_BYTES must be 1 to 4294967295\n");
        return 2;
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const kit_test::ScratchDir scratch("filesink-bench");
    const std::vector<std::string> rest = {scratch.path(), std::to_string(bytes)};
    const auto side = [&](const std::string& name, const std::string& which) {
        std::vector<std::string> args = {which};
        args.insert(args.end(), rest.begin(), rest.end());
        return bench::SelfSide(name, args);
    };
    const bench::Side filesink = side("Filesink", "filesink");
    const bench::Side socat = side("socat -u TCP-LISTEN:PORT - > FILE", "socat");
    const bench::Side socatWide = side("socat -u -b 131072 TCP-LISTEN:PORT - > FILE", "socat-b131072");
    const bench::Side nc = side("nc -l 127.0.0.1 PORT > FILE", "nc");

    bench::Runner runner;
    bench::Rounds againstSocat, againstSocatWide, againstNc;
    for (int round = 1; round <= rounds; ++round) {
        const std::optional<double> f = runner.seconds(filesink);
        const std::optional<double> s = runner.seconds(socat);
        const std::optional<double> f2 = runner.seconds(filesink);
        const std::optional<double> w = runner.seconds(socatWide);
        const std::optional<double> f3 = runner.seconds(filesink);
        const std::optional<double> n = runner.seconds(nc);
        std::printf(
            "round %d: Filesink %s, socat %s; Filesink %s, socat -b 131072 %s; Filesink %s, nc %s (%llu bytes)\n",
            round, bench::Shown(f).c_str(), bench::Shown(s).c_str(), bench::Shown(f2).c_str(), bench::Shown(w).c_str(),
            bench::Shown(f3).c_str(), bench::Shown(n).c_str(), static_cast<unsigned long long>(bytes));
        againstSocat.addRatio(f, s);
        againstSocatWide.addRatio(f2, w);
        againstNc.addRatio(f3, n);
    }
    runner.figure("filesink_vs_socat", againstSocat.median(), kLimit);
    runner.figure("filesink_vs_socat_b131072", againstSocatWide.median(), kWideLimit);
    runner.figure("filesink_vs_nc", againstNc.median(), kLimit);
    return runner.exitCode();
}
