// The FPGA image file as the daemon reads it at start: only a regular file of 1 to 1 MiB bytes
// loads, and nothing at the path makes the read wait.
#include "driver/driver_settings.h"

#include "platform/testing/bounded_child.h"
#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

namespace usb2ykw::test {
namespace {

TEST(FpgaImageFile, OnlyARegularFileLoadsAndNoneMakesTheReadWait) {
    const kit_test::ScratchDir scratch("kit-fpga");
    const std::string image = scratch.makeFile("image.bit", 5000);
    const std::string empty = scratch.write("empty.bit", "");
    const std::string fifo = scratch.file("pipe.bit");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string directory = scratch.makeDir("dir.bit");
    struct Case {
        std::string path;
        std::string error;  // empty: it loads
    } cases[] = {
        {image, ""},
        {empty, "the FPGA image " + empty + " is empty"},
        {fifo, "cannot open the FPGA image " + fifo},
        {directory, "cannot open the FPGA image " + directory},
        {scratch.file("absent.bit"), "cannot open the FPGA image " + scratch.file("absent.bit")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A read that waits for a FIFO's writer would hold the child: the bound fails the test.
        const kit_test::ChildOutcome outcome = kit_test::runInChild([&] {
            std::vector<std::uint8_t> bytes;
            std::string error;
            const bool loaded = LoadFpgaImageFile(c.path, bytes, error);
            if (c.error.empty()) return loaded && bytes.size() == 5000 && error.empty() ? 0 : 2;
            return !loaded && bytes.empty() && error == c.error ? 0 : 3;
        });
        EXPECT_TRUE(outcome.ended) << "the read waited";
        EXPECT_EQ(outcome.code, 0);
    }
}

}  // namespace
}  // namespace usb2ykw::test
