// Streams one large file into Filesink's server and into socat writing its standard
// output to a file, both over loopback, and prints Filesink's rate as a ratio of socat's.
// Size: FILESINK_BENCH_BYTES (default 256 MiB); files go under $TMPDIR.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/confine/confined_dir.h"
#include "platform/net/socket.h"
#include "target-servers/file_sink.h"
#include "tools/fake-console-client/fake_console_client.h"

namespace {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

uint64_t g_bytes = 256ull << 20;
std::string g_dir;
double g_socat_rate = 0;
double g_filesink_rate = 0;

// Sends the data in 1 MiB pieces after an optional header.
bool stream_data(net::Socket& socket, const fake_console::Bytes& header) {
    static std::vector<uint8_t> chunk(1 << 20, 0xA5);
    if (!header.empty() && !net::sendAll(socket, header.data(), header.size()).ok()) {
        return false;
    }
    for (uint64_t left = g_bytes; left > 0;) {
        size_t n = left < chunk.size() ? static_cast<size_t>(left) : chunk.size();
        if (!net::sendAll(socket, chunk.data(), n).ok()) {
            return false;
        }
        left -= n;
    }
    net::shutdownSocket(socket, net::Direction::Send);
    return true;
}

uint16_t free_port() {
    net::Socket probe = net::listenTcp(0).valueOr(platform::net::Socket());
    return net::localPort(probe);
}

void BM_Socat(benchmark::State& state) {
    for (auto _ : state) {
        const std::string path = g_dir + "/socat.out";
        const uint16_t port = free_port();
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
            execlp("socat", "socat", "-u", listen.c_str(), "-", static_cast<char*>(nullptr));
            _exit(127);
        }
        net::Socket socket;
        for (int i = 0; i < 500 && !socket; ++i) {
            socket = net::connectTcp("127.0.0.1", port, 1000).valueOr(platform::net::Socket());
            if (!socket) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (!socket) {
            state.SkipWithError("socat did not start");
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            return;
        }
        auto start = Clock::now();
        stream_data(socket, {});
        int status = 0;
        waitpid(pid, &status, 0);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        g_socat_rate = static_cast<double>(g_bytes) / seconds;
        std::filesystem::remove(path);
    }
    state.SetBytesProcessed(static_cast<int64_t>(g_bytes) * state.iterations());
}

void BM_Filesink(benchmark::State& state) {
    for (auto _ : state) {
        platform::confine::ConfinedDir root;
        (void)root.open(g_dir);
        std::FILE* quiet = std::fopen("/dev/null", "w");
        target_servers::ServerStreams streams{quiet, quiet};
        target_servers::FileSinkHandler handler(root, streams);
        net::Socket listener = net::listenTcp(0, net::BindAddress::Loopback, 5).valueOr(platform::net::Socket());
        std::thread server([&] { target_servers::serve_connections(listener, handler, streams, 1); });
        net::Socket socket =
            net::connectTcp("127.0.0.1", net::localPort(listener), 5000).valueOr(platform::net::Socket());
        auto start = Clock::now();
        // One file message per 4 GiB at most (the length field is 32 bits).
        stream_data(socket, fake_console::file_header("filesink.out", static_cast<uint32_t>(g_bytes), 0));
        server.join();
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        g_filesink_rate = static_cast<double>(g_bytes) / seconds;
        std::fclose(quiet);
        std::filesystem::remove(g_dir + "/filesink.out");
    }
    state.SetBytesProcessed(static_cast<int64_t>(g_bytes) * state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* size = std::getenv("FILESINK_BENCH_BYTES")) {
        g_bytes = std::strtoull(size, nullptr, 0);
    }
    if (g_bytes == 0 || g_bytes > 0xFFFFFFFFull) {
        std::fprintf(stderr, "FILESINK_BENCH_BYTES must be 1 to 4294967295\n");
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/filesink-bench.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    g_dir = pattern;
    benchmark::RegisterBenchmark("socat_to_file", BM_Socat)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("filesink", BM_Filesink)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_dir);
    if (g_socat_rate > 0 && g_filesink_rate > 0) {
        std::printf("filesink rate / socat rate = %.3f (target at least 0.8; %llu bytes)\n",
                    g_filesink_rate / g_socat_rate, static_cast<unsigned long long>(g_bytes));
    }
    return 0;
}
