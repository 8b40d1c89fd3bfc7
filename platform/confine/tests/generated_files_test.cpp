#include <gtest/gtest.h>

#include <filesystem>

#include "platform/confine/generated_files.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

namespace platform::confine {
namespace {

namespace fs = std::filesystem;

bool endsInPyc(std::string_view name) { return name.size() > 4 && name.substr(name.size() - 4) == ".pyc"; }

TEST(GeneratedFiles, RemovesMatchingFilesOnlyAndStaysInsideTheTree) {
    kit_test::ScratchDir scratch("generated");
    const fs::path top = scratch.path();
    kit_test::writeFile(top / "tree" / "a.pyc", "x");
    kit_test::writeFile(top / "tree" / "keep.py", "x");
    kit_test::writeFile(top / "tree" / "deep" / "er" / "b.pyc", "x");
    kit_test::writeFile(top / "tree" / "readonly.pyc", "x");
    fs::permissions(top / "tree" / "readonly.pyc", fs::perms::owner_read);
    kit_test::writeFile(top / "tree" / ".hidden.pyc", "x");
    fs::permissions(top / "tree" / ".hidden.pyc", fs::perms::owner_read);
    fs::create_directories(top / "tree" / "dir.pyc");
    kit_test::writeFile(top / "tree" / "dir.pyc" / "inner.pyc", "x");
    kit_test::writeFile(top / "outside" / "o.pyc", "x");
    fs::create_directory_symlink(top / "outside", top / "tree" / "link");
    fs::create_symlink(top / "outside" / "o.pyc", top / "tree" / "filelink.pyc");

    RemovalReport report;
    ASSERT_TRUE(removeGeneratedFiles((top / "tree").string(), endsInPyc, &report));
    EXPECT_EQ(report.removed, 4);
    EXPECT_EQ(report.kept, 1);
    for (const char* gone : {"a.pyc", "deep/er/b.pyc", "readonly.pyc", "dir.pyc/inner.pyc"})
        EXPECT_FALSE(fs::exists(top / "tree" / gone)) << gone;
    for (const char* kept : {"keep.py", ".hidden.pyc", "dir.pyc", "link", "filelink.pyc"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(top / "tree" / kept))) << kept;
    EXPECT_TRUE(fs::exists(top / "outside" / "o.pyc"));
}

TEST(GeneratedFiles, ARootThatIsALinkOrMissingIsRefused) {
    kit_test::ScratchDir scratch("generated");
    const fs::path top = scratch.path();
    kit_test::writeFile(top / "real" / "a.pyc", "x");
    fs::create_directory_symlink(top / "real", top / "link");
    EXPECT_FALSE(removeGeneratedFiles((top / "link").string(), endsInPyc));
    EXPECT_FALSE(removeGeneratedFiles((top / "missing").string(), endsInPyc));
    EXPECT_TRUE(fs::exists(top / "real" / "a.pyc"));
}

}  // namespace
}  // namespace platform::confine
