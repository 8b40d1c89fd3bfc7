// The uninstaller's actions on scratch settings and a scratch installation, with a recording
// stand-in of Unpinvol, the boxes caught at the message-box sink, and the real library.
#include "Install/UninstCustom/uninst_custom.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "common/kit_registry_names.h"
#include "common/message_helpers.h"
#include "platform/drives/drive_table.h"
#include "platform/module/module.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/environment.h"
#include "platform/testing/fake_tool.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/testing/wait_until.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// One box as the sink received it; a null caption is stored as an empty string.
struct Box {
    void* owner;
    std::string text, caption;
    unsigned type;
};

// Each test gets its own scratch settings and scratch tree: bin_ under install_ holds files whose
// extension is .pyc or .GID in any case, files that only contain those letters, a directory named
// like a generated file, and a directory link to outside_, whose generated-looking files must
// survive.
class UninstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink records every box and answers 1 without showing anything; the sink that was in
        // place before is kept so TearDown can restore it.
        previous_ = SetMessageBoxSink([this](void* owner, const char* text, const char* caption, unsigned type) {
            boxes_.push_back({owner, text, caption ? caption : "", type});
            return 1;
        });
        // Files that must go, files that must stay, a folder named like a generated file, and a
        // link to a tree outside the installation.
        for (const char* f : {"x.PYC", "help.gid", "keep.py", "Tools/y.pyc", "Tools/Deep/z.GiD", "Tools/readme.txt",
                              "old.pyc.bak", "Flayd.GID.html"})
            kit_test::writeFile(bin_ / f, "x");
        // A directory whose name ends in .pyc must stay, while the file inside it is expected to
        // go.
        fs::create_directories(bin_ / "cache.pyc");
        kit_test::writeFile(bin_ / "cache.pyc" / "inner.pyc", "x");
        kit_test::writeFile(outside_ / "foreign.pyc", "x");
        kit_test::writeFile(outside_ / "foreign.GID", "x");
        // The link sits inside bin_, so a deletion that followed links would reach foreign.pyc and
        // foreign.GID.
        fs::create_directory_symlink(outside_, bin_ / "linked");
        // Each test starts with a fake Unpinvol in bin_ that writes to log_; the first test
        // replaces it with one that waits on a gate.
        kit_test::writeFakeTool((bin_ / "Unpinvol").string(), {log_.string(), bin_.string(), ""});
        platform::SettingsStore store;
        // The install path goes to the machine hive of the scratch settings; the uninstaller
        // appends bin to it.
        ASSERT_TRUE(store.writeString(platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY),
                                      KitRegistryName(IDS_REG_INSTALL_PATH), install_.string()));
    }
    void TearDown() override { SetMessageBoxSink(previous_); }

    // Non-directories below bin_, relative to it. The iterator does not follow directory links, so
    // nothing beyond "linked" is listed, and because is_directory follows the link, is_symlink is
    // checked to keep "linked" itself in the set.
    std::set<std::string> remainingFiles() const {
        std::set<std::string> names;
        for (auto it = fs::recursive_directory_iterator(bin_); it != fs::recursive_directory_iterator(); ++it)
            if (!it->is_directory() || it->is_symlink()) names.insert(it->path().lexically_relative(bin_).string());
        return names;
    }
    // Only names whose extension is neither .pyc nor .GID remain: old.pyc.bak ends in .bak and
    // Flayd.GID.html in .html, so they stay, while x.PYC and Tools/Deep/z.GiD go despite their
    // case.
    void expectGeneratedFilesGone() const {
        EXPECT_EQ(remainingFiles(), (std::set<std::string>{"keep.py", "Tools/readme.txt", "old.pyc.bak",
                                                           "Flayd.GID.html", "linked", "Unpinvol"}));
        EXPECT_TRUE(fs::is_directory(bin_ / "cache.pyc"));
        EXPECT_TRUE(fs::exists(outside_ / "foreign.pyc"));
        EXPECT_TRUE(fs::exists(outside_ / "foreign.GID"));
    }

    kit_test::ScratchSettings settings_;
    kit_test::ScratchDir scratch_{"uninst"};
    fs::path install_ = fs::path(scratch_.path()) / "kit";
    fs::path bin_ = install_ / "bin";
    fs::path outside_ = fs::path(scratch_.path()) / "outside";
    fs::path log_ = fs::path(scratch_.path()) / "unpinvol.log";
    std::vector<Box> boxes_;
    MessageBoxSink previous_;
};

TEST_F(UninstallTest, UnlocksTheDriveWaitsThenDeletesTheGeneratedFiles) {
    kit_test::Gate gate(scratch_.file("gate"));
    kit_test::writeFakeTool((bin_ / "Unpinvol").string(), {log_.string(), "", gate.path()});
    bool presentWhileBlocked = false;
    std::thread releaser([&] {
        kit_test::waitUntil([&] { return fs::exists(log_); });
        presentWhileBlocked = fs::exists(bin_ / "x.PYC");
        gate.release();
    });
    int owner = 0;
    // Any address serves as the owner handle; it is only passed through to boxes.
    EXPECT_EQ(UninstInitialize(reinterpret_cast<platform::ui::WindowHandle>(&owner)), 0);
    releaser.join();
    EXPECT_TRUE(presentWhileBlocked);
    // The fake tool's start line and end line, in that order.
    EXPECT_THAT(kit_test::lines(kit_test::readFile(log_)), ElementsAre("Unpinvol  | ", "Unpinvol done"));
    expectGeneratedFilesGone();
    EXPECT_TRUE(boxes_.empty());
}

// When Unpinvol cannot be started, one box names the full command, and the deletion still runs
// because RunAndWait's failure does not stop Uninstall.
TEST_F(UninstallTest, AMissingUnpinvolIsReportedAndTheFilesGoAllTheSame) {
    fs::remove(bin_ / "Unpinvol");
    int owner = 0;
    EXPECT_EQ(UninstInitialize(reinterpret_cast<platform::ui::WindowHandle>(&owner)), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].owner, &owner);
    EXPECT_EQ(boxes_[0].text, "Failed to execute " + bin_.string() + "/Unpinvol");
    EXPECT_EQ(boxes_[0].caption, "Quorvane Discwright Uninstaller");
    EXPECT_EQ(boxes_[0].type, platform::ui::mb::IconExclamation);
    fs::remove(bin_ / "Unpinvol");
    // Unpinvol is absent here, so the expected set is the usual one without it.
    EXPECT_EQ(remainingFiles(),
              (std::set<std::string>{"keep.py", "Tools/readme.txt", "old.pyc.bak", "Flayd.GID.html", "linked"}));
}

// The install path is stored as Q:\kit, with a drive entry mapping Q to the scratch directory, so
// it should resolve to install_; both the log and the deletion show that the converted path was
// used.
TEST_F(UninstallTest, AnInstallPathInDriveFormServesUnpinvolAndTheDeletionAlike) {
    platform::SettingsStore store;
    platform::DriveEntry drive;
    drive.letter = 'Q';
    drive.mountPoint = scratch_.path();
    drive.backend = platform::VolumeBackend::Image;  // the directory stands for the drive
    ASSERT_TRUE(platform::setDriveEntry(store, drive));
    ASSERT_TRUE(store.writeString(platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY),
                                  KitRegistryName(IDS_REG_INSTALL_PATH), "Q:\\kit"));
    EXPECT_EQ(UninstInitialize(nullptr), 0);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_THAT(kit_test::lines(kit_test::readFile(log_)),
                ElementsAre(::testing::StartsWith("Unpinvol  | "), "Unpinvol done"));
    expectGeneratedFilesGone();
}

// With no install path value, Uninstall returns before running anything: no file changes, no log
// and no box.
TEST_F(UninstallTest, WithoutAnInstallPathOrBinNothingHappens) {
    const auto before = remainingFiles();
    ASSERT_TRUE(platform::SettingsStore().deleteValue(platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY),
                                                      KitRegistryName(IDS_REG_INSTALL_PATH)));
    EXPECT_EQ(UninstInitialize(nullptr), 0);
    EXPECT_EQ(remainingFiles(), before);
    EXPECT_FALSE(fs::exists(log_));
    EXPECT_TRUE(boxes_.empty());

    // An installation path whose bin is a link to another tree: that tree is not touched.
    ASSERT_TRUE(platform::SettingsStore().writeString(platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY),
                                                      KitRegistryName(IDS_REG_INSTALL_PATH),
                                                      (install_ / "other").string()));
    // other/bin is a link to bin_; the unchanged listing shows the deletion does not go through
    // that link.
    fs::create_directories(install_ / "other");
    fs::create_directory_symlink(bin_, install_ / "other" / "bin");
    EXPECT_EQ(UninstInitialize(nullptr), 0);
    EXPECT_EQ(remainingFiles(), before);
}

// Loads the built library and calls its exports by name, as the installer engine would.
TEST_F(UninstallTest, TheLibraryExportsTheActions) {
    auto library = platform::Module::load("KvxUninstCustom.dll");
    ASSERT_TRUE(library.ok()) << library.status().describe();
    auto initialize = library->function<int (*)(platform::ui::WindowHandle)>("UninstInitialize");
    auto uninitialize = library->function<void (*)()>("UninstUnInitialize");
    ASSERT_NE(initialize, nullptr);
    ASSERT_NE(uninitialize, nullptr);
    // The library reads the settings this process uses: the environment's override.
    kit_test::setEnv("VARNEL_REGISTRY_ROOT", settings_.root());
    // UninstUnInitialize has no visible effect; the outcome is judged only by the files left.
    EXPECT_EQ(initialize(nullptr), 0);
    uninitialize();
    kit_test::unsetEnv("VARNEL_REGISTRY_ROOT");
    expectGeneratedFilesGone();
}

}  // namespace
