// The help opener against a recording xdg-open on PATH.

#include "platform/help/help.h"
#include "platform/module/module.h"
#include "platform/testing/environment.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class HelpTest : public ::testing::Test {
protected:
    // An xdg-open that writes its arguments, one a line, and ends with `code`.
    void InstallOpener(int code) {
        const fs::path script = dir / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                              << (dir / "record").string() << "'; done\nexit " << code << "\n";
        fs::permissions(script, fs::perms::owner_all);
        kit_test::setEnv("PATH", dir);
    }
    std::string Record() { return kit_test::readFile(dir / "record"); }
    kit_test::ScratchDir scratch{"help-test"};
    fs::path dir = scratch.path();
    kit_test::ScopedEnv path_{"PATH"};
};

TEST_F(HelpTest, OpensTheDocumentAsOneArgument) {
    InstallOpener(0);
    EXPECT_TRUE(platform::openHelpDocument("/doc dir/with 'quotes' $HOME.html"));
    EXPECT_EQ(Record(), "/doc dir/with 'quotes' $HOME.html\n");
}

TEST_F(HelpTest, AFailingOrMissingViewerAnswersFalse) {
    InstallOpener(3);
    EXPECT_FALSE(platform::openHelpDocument("/x.html"));
    EXPECT_EQ(Record(), "/x.html\n");
    kit_test::setEnv("PATH", dir / "empty");
    EXPECT_FALSE(platform::openHelpDocument("/x.html"));
}

TEST(HelpPathTest, DocumentsLieInShareHelpBesideBin) {
    const fs::path bin = platform::programDirectory();
    EXPECT_EQ(platform::helpDocumentPath("Flayd.html"), (bin.parent_path() / "share" / "help" / "Flayd.html").string());
}

}  // namespace
