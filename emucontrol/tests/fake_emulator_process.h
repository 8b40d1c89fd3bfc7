// Test support: the fake emulator run as a real process on an ephemeral loopback port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "platform/testing/scratch_dir.h"

namespace emucontrol_test {

class FakeEmulatorProcess {
public:
    // Starts bin/fake_emulator with the extra arguments and waits until it listens.
    explicit FakeEmulatorProcess(const std::vector<std::string>& arguments = {});
    ~FakeEmulatorProcess();
    uint16_t Port() const { return port_; }
    // The commands received so far, one line each ("0x8194 5", "0x819B 7 E:\x.vxq").
    std::vector<std::string> Received() const;

private:
    kit_test::ScratchDir scratch_{"fake-emulator"};
    std::string log_ = scratch_.write("emulator.log", "");
    std::optional<platform::Process> process_;
    uint16_t port_ = 0;
};

}  // namespace emucontrol_test
