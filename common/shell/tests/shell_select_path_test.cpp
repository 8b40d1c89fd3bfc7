/*
 * Tests ShellSelectPath and PIDL. The ShellChooser fixture installs a ScriptedChoosers service
 * that records each folder request (root, initial directory, title) and answers from a queue;
 * answers must be queued before Browse. TearDown removes the service again, so the
 * LiveShellChooser tests run the layer's real dialog, driven through uitest::whenModal while
 * Browse blocks. The Pidl test checks sizes, copies, joins and truncation of malformed lists byte
 * by byte.
 */
#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>

#include "common/shell/shell_select_path.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/message_box_service.h"
#include "platform/ui/rooted_file_dialog.h"
#include "platform/ui/testing/ui_test_support.h"

namespace fs = std::filesystem;

namespace {

class ShellChooser : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "dvd" / "files");
        // Installed after the directories exist; the root must exist for Browse to pass it on,
        // since a missing root is dropped.
        platform::ui::setChooserService(&script);
    }
    // Removing the service keeps this script from answering for later tests that expect the real
    // chooser.
    void TearDown() override { platform::ui::setChooserService(nullptr); }
    kit_test::ScratchDir scratch{"kit-shell"};
    fs::path root = scratch.path();
    platform::ui::ScriptedChoosers script;
};

}  // namespace

TEST_F(ShellChooser, ChosenFolderInsideTheRoot) {
    const std::string dvd = (root / "dvd").string();
    const std::string files = (root / "dvd" / "files").string();
    ShellSelectPath chooser(files.c_str(), dvd.c_str());
    // No Browse has run yet, so GetPath returns null and makes no buffer.
    EXPECT_EQ(chooser.GetPath(), nullptr);
    script.folderAnswers.push_back(files);
    ASSERT_TRUE(chooser.Browse(nullptr, "Select a directory"));
    ASSERT_EQ(script.folderRequests.size(), 1u);
    // The root passes through PIDL::FromPath and ToNativePath, so an absolute path without a
    // trailing slash comes back unchanged.
    EXPECT_EQ(script.folderRequests[0].root, dvd);
    EXPECT_EQ(script.folderRequests[0].initialDirectory, files);
    EXPECT_EQ(script.folderRequests[0].title, "Select a directory");
    char* first = chooser.GetPath();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, files.c_str());
    // GetPath fills and returns the same lazily made buffer on each call.
    EXPECT_EQ(chooser.GetPath(), first);  // the same buffer
}

TEST_F(ShellChooser, CancelRootMissingAndEscape) {
    // The argument is a temporary that dies at the end of the statement; this is fine because the
    // constructor copies it.
    ShellSelectPath cancelled(nullptr, (root / "dvd").string().c_str());
    script.folderAnswers.push_back(std::nullopt);
    EXPECT_FALSE(cancelled.Browse(nullptr, "t"));
    EXPECT_EQ(cancelled.GetPath(), nullptr);

    // A root that cannot be read: no root.
    ShellSelectPath noRoot(nullptr, (root / "missing").string().c_str());
    // The missing root is dropped, so the request carries an empty root and the answer is taken
    // without a confinement check.
    script.folderAnswers.push_back((root / "dvd").string());
    EXPECT_TRUE(noRoot.Browse(nullptr, "t"));
    EXPECT_EQ(script.folderRequests.back().root, "");

    // An answer outside the root is not taken, nor one through a link that leads out of it.
    ShellSelectPath confined(nullptr, (root / "dvd" / "files").string().c_str());
    // dvd is the parent of the root dvd/files, so isInsideRoot refuses it.
    script.folderAnswers.push_back((root / "dvd").string());
    EXPECT_FALSE(confined.Browse(nullptr, "t"));
    EXPECT_EQ(confined.GetPath(), nullptr);
    // The link "up" sits inside the root but resolves to dvd. The answer is inside the root only
    // by spelling, and is refused.
    fs::create_directory_symlink(root / "dvd", root / "dvd" / "files" / "up");
    script.folderAnswers.push_back((root / "dvd" / "files" / "up").string());
    EXPECT_FALSE(confined.Browse(nullptr, "t"));
    EXPECT_EQ(confined.GetPath(), nullptr);
}

TEST(Pidl, SizesCopiesAndConcatenation) {
    PIDL empty;
    EXPECT_EQ(empty.GetSize(), 0u);
    // One item of 20 bytes.
    std::uint8_t one[22] = {20, 0};
    for (int i = 2; i < 20; ++i) one[i] = static_cast<std::uint8_t>('a' + i);
    PIDL list;
    list.SetIDList(one, sizeof one);
    EXPECT_EQ(list.GetSize(), 22u);
    PIDL joined;
    ConcatIDLists(list, empty, joined);
    EXPECT_EQ(joined.GetSize(), 22u);
    EXPECT_EQ(std::memcmp(joined.list, one, 22), 0);
    // Joining the list with itself keeps 20 item bytes from the head and all 22 bytes of the tail:
    // 42.
    EXPECT_EQ(list.Concat(list).GetSize(), 42u);
    ConcatIDLists(empty, empty, joined);
    // When both sides are empty, out is freed rather than left holding a bare terminator.
    EXPECT_EQ(joined.list, nullptr);
    // A list whose counts run past its block is cut at the block.
    std::uint8_t bad[6] = {4, 0, 'x', 'y', 200, 0};
    PIDL cut;
    cut.SetIDList(bad, sizeof bad);
    EXPECT_EQ(cut.GetSize(), 6u);
    EXPECT_EQ(cut.ToNativePath(), "/xy");

    PIDL fromPath;
    // "/" exists and has no components, so the list is the terminator alone.
    EXPECT_EQ(fromPath.FromPath("/"), kShellOk);
    EXPECT_EQ(fromPath.GetSize(), 2u);
    // An absolute path that does not exist fails the existence check after the native form has
    // been accepted.
    EXPECT_EQ(fromPath.FromPath("/surely/not/here"), kShellNotFound);
    EXPECT_EQ(fromPath.FromPath("relative"), kShellBadPath);
    EXPECT_EQ(fromPath.FromPath(""), kShellBadPath);
}

namespace {

// The real chooser of the layer (no scripted service).
class LiveShellChooser : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "dvd" / "files");
        fs::create_directories(root / "elsewhere" / "inner");
        // A relative link, so dvd/linked resolves to dvd/files, which is inside the root.
        fs::create_directory_symlink("files", root / "dvd" / "linked");
        // Resolves to elsewhere, which is outside the dvd root; the dialog is expected to refuse
        // to select it.
        fs::create_directory_symlink(root / "elsewhere", root / "dvd" / "escape");
    }
    kit_test::ScratchDir scratch{"kit-shell-live"};
    fs::path root = scratch.path();
};

}  // namespace

TEST_F(LiveShellChooser, UnrootedItOffersTheWholeFileSystemAndTakesNoTypedPath) {
    const std::string files = (root / "dvd" / "files").string();
    ShellSelectPath chooser(files.c_str(), nullptr);
    // The callback runs once the chooser is shown modally and drives it; Browse below returns
    // after the OK click.
    uitest::whenModal([&](QWidget* modal) {
        auto* dialog = dynamic_cast<platform::ui::RootedFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The chooser is the layer's own dialog, with no QFileDialog inside it.
        EXPECT_TRUE(dialog->findChildren<QFileDialog*>().isEmpty());
        EXPECT_EQ(dialog->itemText(platform::ui::rooted_chooser::RootField), QStringLiteral("/"));
        EXPECT_EQ(dialog->currentFolder(), files);  // opens at the initial path
        auto* name = dialog->controlAs<QLineEdit>(platform::ui::rooted_chooser::NameField);
        ASSERT_NE(name, nullptr);
        // A read-only name field is how the chooser takes no typed path.
        EXPECT_TRUE(name->isReadOnly());
        // Up to the folder above and pick "files" there.
        dialog->goUp();
        ASSERT_TRUE(dialog->selectEntry("files"));
        QTest::mouseClick(dialog->controlAs<QAbstractButton>(platform::ui::IdOk), Qt::LeftButton);
    });
    ASSERT_TRUE(chooser.Browse(nullptr, "Select DVD Root directory"));
    ASSERT_NE(chooser.GetPath(), nullptr);
    EXPECT_STREQ(chooser.GetPath(), files.c_str());
}

TEST_F(LiveShellChooser, ALinkedFolderInsideTheRootIsChosenAsItsOwnPath) {
    const std::string dvd = (root / "dvd").string();
    ShellSelectPath chooser(dvd.c_str(), dvd.c_str());
    uitest::whenModal([&](QWidget* modal) {
        auto& dialog = dynamic_cast<platform::ui::RootedFileDialog&>(*modal);
        // Root and initial path are both dvd, so the chooser opens at its root.
        EXPECT_TRUE(dialog.atRoot());
        EXPECT_FALSE(dialog.selectEntry("escape"));  // it leads out of the root
        ASSERT_TRUE(dialog.selectEntry("linked"));
        QTest::mouseClick(dialog.controlAs<QAbstractButton>(platform::ui::IdOk), Qt::LeftButton);
    });
    ASSERT_TRUE(chooser.Browse(nullptr, "Select directory"));
    ASSERT_NE(chooser.GetPath(), nullptr);
    // The result keeps the link's own path, dvd/linked, rather than dvd/files, which it resolves
    // to.
    EXPECT_STREQ(chooser.GetPath(), (root / "dvd" / "linked").string().c_str());
}
