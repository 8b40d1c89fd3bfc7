// A layout saved by the console editor survives a power cut: the new file's data reach the disk
// before the rename puts it in place, and the rename itself is made durable. The program runs with
// a preloaded library that logs its fsync and rename calls, or makes them fail.

#include "platform/process/process.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using kit_test::readFile;

class SaveDurabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir / "root";
        scratch.write("root/gameapp.bxe", std::string(64, 'g'));
        scratch.write("root/sub/data.bin", "data");
        scratch.makeDir("tmp");
        scratch.makeDir("reg/machine");
        scratch.makeDir("reg/user");
        layout = dir / "game.vxq";
        log = dir / "probe.log";
    }

    // Runs Flayd with the probe preloaded; `fail` names the call the probe makes fail ("" none).
    platform::CapturedRun Flayd(std::vector<std::string> args, const std::string& fail = "") {
        const fs::path bin = kit_test::besideSelf("Flayd");
        const fs::path probe = bin.parent_path().parent_path() / "lib" / "libfsync_probe.so";
        args.insert(args.begin(), bin.string());
        platform::ProcessOptions options;
        options.workingDirectory = dir.string();
        std::string asan = "verify_asan_link_order=0";  // the probe precedes a sanitizer's runtime
        if (const char* given = std::getenv("ASAN_OPTIONS"); given && *given) asan = std::string(given) + ":" + asan;
        options.environment = {{"TMPDIR", (dir / "tmp").string()}, {"VARNEL_REGISTRY_ROOT", (dir / "reg").string()},
                               {"LD_PRELOAD", probe.string()},     {"ASAN_OPTIONS", asan},
                               {"FSYNC_PROBE_LOG", log.string()},  {"FSYNC_PROBE_FAIL", fail}};
        platform::CapturedRun run;
        EXPECT_TRUE(platform::runAndCapture(args, run, options).ok());
        return run;
    }

    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("KVX", 0) == 0) names.push_back(name);
        }
        return names;
    }

    kit_test::ScratchDir scratch{"flayd-durable"};
    fs::path dir = scratch.path();
    fs::path root, layout, log;
};

TEST_F(SaveDurabilityTest, TheNewFileIsSyncedBeforeTheRenameAndTheDirectoryAfterIt) {
    const auto run = Flayd({"-nologo", "-new", layout.string(), "-dr=" + root.string()});
    ASSERT_EQ(run.status.code, 0) << run.out << run.err;
    ASSERT_NE(readFile(layout).find("gameapp.bxe,64,0,32\r\n"), std::string::npos);

    const std::vector<std::string> lines = kit_test::lines(readFile(log));
    const auto rename = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind("rename " + dir.string() + "/KVX", 0) == 0 && line.ends_with(" " + layout.string());
    });
    ASSERT_NE(rename, lines.end()) << readFile(log);
    const std::string temporary = rename->substr(7, rename->find(' ', 7) - 7);
    EXPECT_NE(std::find(lines.begin(), rename, "fsync " + temporary), rename) << readFile(log);
    EXPECT_NE(std::find(rename, lines.end(), "fsync " + dir.string()), lines.end()) << readFile(log);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(SaveDurabilityTest, AFailingSyncOrRenameLeavesTheOldFileAndNoTemporary) {
    ASSERT_EQ(Flayd({"-nologo", "-new", layout.string(), "-dr=" + root.string(), "-gn=Old"}).status.code, 0);
    const std::string old = readFile(layout);
    ASSERT_NE(old.find("GameName=Old\r\n"), std::string::npos);
    for (const std::string fail : {"fsync", "rename"}) {
        const auto run = Flayd({"-nologo", "-change", layout.string(), "-gn=New"}, fail);
        EXPECT_NE(run.status.code, 0) << fail;
        EXPECT_EQ(readFile(layout), old) << fail;
        EXPECT_TRUE(Leftovers().empty()) << fail;
    }
    // Without a fault the same change goes through.
    ASSERT_EQ(Flayd({"-nologo", "-change", layout.string(), "-gn=New"}).status.code, 0);
    EXPECT_NE(readFile(layout).find("GameName=New\r\n"), std::string::npos);
}

}  // namespace
