#include "platform/testing/signal_until_ended.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace kit_test {

platform::ExitStatus signalUntilEnded(platform::Process& process, int signal) {
    constexpr auto kPause = std::chrono::milliseconds(20);
    constexpr int kRounds = 1500;  // about half a minute
    for (int round = 0; round < kRounds; ++round) {
        // Whether the signal got there, the waits tell.
        if (round % 10 == 0) platform::ignoreStatus(process.sendSignal(signal));
        if (auto status = process.tryWait()) return *status;
        std::this_thread::sleep_for(kPause);
    }
    platform::ignoreStatus(process.sendSignal(SIGKILL));
    return process.wait();
}

}  // namespace kit_test
