/*
 * Starts the fake emulator as a child process on port 0, learns the port it was given from the
 * first line of its standard output, and stops it with SIGTERM on destruction. The child logs
 * every command it receives to a scratch file, which Received reads back line by line.
 */
#include "emucontrol/tests/fake_emulator_process.h"

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"

namespace emucontrol_test {

FakeEmulatorProcess::FakeEmulatorProcess(const std::vector<std::string>& arguments) {
    // log_ is already the scratch file's path here, because members are initialized before the
    // body runs.
    std::vector<std::string> argv{kit_test::besideSelf("fake_emulator"), "--port", "0", "--log", log_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    platform::ProcessOptions options;
    options.stdoutFd = pipeFds[1];
    auto started = platform::Process::start(argv, options);
    if (started) process_ = std::move(*started);
    // The parent's copy of the write end is closed so that, if the child exits without printing,
    // fscanf sees end of file instead of waiting.
    close(pipeFds[1]);
    if (!process_) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    FILE* out = fdopen(pipeFds[0], "r");
    unsigned port = 0;
    int matched = out ? std::fscanf(out, "listening on %u", &port) : 0;
    // fclose also closes pipeFds[0], which fdopen handed over to the stream.
    if (out) std::fclose(out);
    if (matched != 1) throw std::runtime_error("the fake emulator did not start listening");
    port_ = static_cast<uint16_t>(port);
}

FakeEmulatorProcess::~FakeEmulatorProcess() {
    if (process_) {
        platform::ignoreStatus(process_->sendSignal(SIGTERM));  // it may have ended; the wait tells
        // wait reaps the child, whether the signal reached it or it had already ended.
        process_->wait();
    }
}

std::vector<std::string> FakeEmulatorProcess::Received() const { return kit_test::lines(kit_test::readFile(log_)); }

}  // namespace emucontrol_test
