/*
 * Runs a peer with its standard input and output on pipes and talks to it in lines. readLine keeps
 * bytes past a line feed in pending_ for the next call, and readable checks pending_ before
 * polling. finish closes the input and waits, kill signals and waits, and the destructor finishes
 * a peer that still runs.
 */
#include "platform/testing/peer_process.h"

#include "platform/base/eintr.h"
#include "platform/testing/wait_until.h"

#include <chrono>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kit_test {

namespace {

struct Pipe {
    platform::UniqueFd read;
    platform::UniqueFd write;
};

Pipe makePipe() {
    int ends[2];
    // O_CLOEXEC keeps these ends out of programs started later, so no stray copy holds a pipe
    // open.
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    return {platform::UniqueFd(ends[0]), platform::UniqueFd(ends[1])};
}

}  // namespace

PeerProcess::PeerProcess(const std::string& program, const std::vector<std::string>& args) {
    Pipe toChild = makePipe();
    Pipe fromChild = makePipe();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProcessOptions options;
    options.stdinFd = toChild.read.get();
    options.stdoutFd = fromChild.write.get();
    platform::Result<platform::Process> started = platform::Process::start(argv, options);
    if (!started) throw std::runtime_error("cannot start " + program + ": " + started.status().describe());
    process_ = std::move(*started);
    // The child's ends close here with the pipes, so that the peer's end of input is ours to give.
    in_ = std::move(toChild.write);
    out_ = std::move(fromChild.read);
}

PeerProcess::~PeerProcess() {
    if (process_.running()) finish();
}

void PeerProcess::send(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    // A write error or a closed input ends sending silently; a short write goes on from done.
    while (done < text.size() && in_) {
        const ssize_t n =
            platform::retryOnEintr([&] { return ::write(in_.get(), text.data() + done, text.size() - done); });
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string PeerProcess::readLine() {
    for (;;) {
        const auto nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        char buf[256];
        const ssize_t n = platform::retryOnEintr([&] { return ::read(out_.get(), buf, sizeof buf); });
        // A read of zero bytes (end of file) or an error both report "<eof>"; a partial line stays
        // in pending_.
        if (n <= 0) return "<eof>";
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

bool PeerProcess::readable(int timeoutMs) {
    // A line that is already buffered needs no poll.
    if (pending_.find('\n') != std::string::npos) return true;
    pollfd p{out_.get(), POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A negative timeout waits without bound; otherwise each retry computes millisecondsLeft(end)
    // afresh against the fixed end.
    return platform::retryOnEintr([&] { return ::poll(&p, 1, timeoutMs < 0 ? -1 : millisecondsLeft(end)); }) > 0;
}

std::string PeerProcess::ask(const std::string& line) {
    send(line);
    return readLine();
}

void PeerProcess::kill(int signal) {
    if (!process_.running()) return;
    // One that has ended already is reaped all the same.
    platform::ignoreStatus(process_.sendSignal(signal));
    process_.wait();
}

platform::ExitStatus PeerProcess::finish() {
    // Closing the input first lets a peer that reads to end of input exit, so the wait can return.
    in_.reset();
    return process_.wait();
}

}  // namespace kit_test
