// The help opener against a recording xdg-open on PATH.

#include "platform/help/help.h"
#include "platform/module/module.h"
#include "platform/testing/child_processes.h"
#include "platform/testing/environment.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/wait_until.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class HelpTest : public ::testing::Test {
protected:
    // An xdg-open that writes its parent's process id and then its arguments, one a line, and
    // ends with `code` once `gate` (when given) exists.
    void InstallOpener(int code, const fs::path& gate = {}) {
        const fs::path script = dir / "xdg-open";
        std::ofstream out(script);
        out << "#!/bin/sh\n";
        if (!gate.empty())
            out << "i=0\nwhile [ ! -e '" << gate.string()
                << "' ] && [ $i -lt 600 ]; do /bin/sleep 0.05; i=$((i+1)); done\n";
        out << "{ echo \"$PPID\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
            << (dir / "record.part").string() << "'\n/bin/mv '" << (dir / "record.part").string() << "' '"
            << (dir / "record").string() << "'\nexit " << code << "\n";
        out.close();
        fs::permissions(script, fs::perms::owner_all);
        kit_test::setEnv("PATH", dir);
    }
    // The opener's record, once it is written: its parent's id and its arguments.
    std::vector<std::string> Record() {
        EXPECT_TRUE(kit_test::waitUntil([&] { return fs::exists(dir / "record"); })) << "the opener did not run";
        return kit_test::lines(kit_test::readFile(dir / "record"));
    }
    kit_test::ScratchDir scratch{"help-test"};
    fs::path dir = scratch.path();
    kit_test::ScopedEnv path_{"PATH"};
};

TEST_F(HelpTest, OpensTheDocumentAsOneArgument) {
    InstallOpener(0);
    EXPECT_TRUE(platform::openHelpDocument("/doc dir/with 'quotes' $HOME.html"));
    const auto record = Record();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[1], "/doc dir/with 'quotes' $HOME.html");
}

TEST_F(HelpTest, TheViewerRunsOnDetachedAndIsNoChildOfTheCaller) {
    const fs::path gate = dir / "gate";
    InstallOpener(0, gate);
    EXPECT_TRUE(platform::openHelpDocument("/x.html"));
    // The call has come back while the viewer still waits for the gate.
    EXPECT_FALSE(fs::exists(dir / "record"));
    kit_test::writeFile(gate, "");
    const auto record = Record();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_NE(record[0], std::to_string(::getpid()));
    EXPECT_TRUE(kit_test::childrenOf(::getpid()).empty());
}

TEST_F(HelpTest, AViewerThatFailsLaterIsNotReportedAMissingOneIsUnavailable) {
    InstallOpener(3);
    EXPECT_TRUE(platform::openHelpDocument("/x.html"));
    const auto record = Record();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[1], "/x.html");
    kit_test::setEnv("PATH", dir / "empty");
    const platform::Status missing = platform::openHelpDocument("/x.html");
    EXPECT_EQ(missing, platform::StatusCode::Unavailable) << missing;
}

TEST(HelpPathTest, DocumentsLieInShareHelpBesideBin) {
    const fs::path bin = platform::programDirectory();
    EXPECT_EQ(platform::helpDocumentPath("Flayd.html"), (bin.parent_path() / "share" / "help" / "Flayd.html").string());
}

}  // namespace
