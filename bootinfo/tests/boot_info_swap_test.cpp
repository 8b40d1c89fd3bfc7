// Reading the boot info file while another process swaps a FIFO in and out at its name: the read
// never waits for a FIFO's writer, whichever of the two it meets.
#include "bootinfo/boot_info_file.h"

#include "platform/testing/bounded_child.h"
#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bootinfo {
namespace {

TEST(BootInfoSwap, AFifoSwappedInAfterTheLookIsNeverWaitedOn) {
    const kit_test::ScratchDir scratch("kit-bootinfo-swap");
    const std::string name = scratch.makeFile("bi2.bin", kBootInfoSize);
    const std::string spare = scratch.file("spare");
    ASSERT_EQ(::mkfifo(spare.c_str(), 0600), 0);
    const BootInfoTarget target{name, name};
    const kit_test::ChildOutcome outcome = kit_test::runInChild([&] {
        // The warnings of the runs that meet the FIFO at the look are of no interest here.
        if (std::freopen("/dev/null", "w", stderr) == nullptr) return 2;
        std::atomic<bool> done{false};
        std::thread swapper([&] {
            while (!done.load()) ::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);
        });
        int failures = 0;
        for (int i = 0; i < 20000; ++i) {
            std::vector<std::uint8_t> buffer(kBootInfoSize, 0);
            bool inPlace = false;
            const int result = LoadBootInfo("Kiprel", target, buffer.data(), inPlace);
            if (result != kExitDone && result != kExitStat && result != kExitOpen) ++failures;
        }
        done = true;
        swapper.join();
        return failures == 0 ? 0 : 3;
    });
    EXPECT_TRUE(outcome.ended) << "a read waited on the FIFO";
    EXPECT_EQ(outcome.code, 0);
}

}  // namespace
}  // namespace bootinfo
