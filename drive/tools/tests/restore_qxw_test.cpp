// The restore tool's application object in this process, on scratch settings and a scratch
// drive, with scripted message boxes and recording stand-ins of Unpinvol and Syncvol.
#include "drive/tools/restore_qxw.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "common/kit_registry_names.h"
#include "platform/drives/drive_presence.h"
#include "platform/drives/drive_table.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/environment.h"
#include "platform/testing/fake_tool.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/mount_table_file.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/message_box_service.h"

namespace {

namespace fs = std::filesystem;
namespace mb = platform::ui::mb;
using platform::ui::IdCancel;
using platform::ui::IdNo;
using platform::ui::IdOk;
using platform::ui::IdYes;
using ::testing::ElementsAre;

// Type of the box that ends a run before any drive tool starts: a missing or unreadable setting,
// or a missing source file.
constexpr unsigned kErrorBox = mb::Ok | mb::IconStop;

// One shown box cut down to what the expectations compare; the owner is checked on its own in run,
// and the defaulted == lets ElementsAre match text, caption and type together.
struct Box {
    std::string text, caption;
    unsigned type;
    bool operator==(const Box&) const = default;
};

// Lets gtest print a mismatching Box; the type goes out in hex so combined mb flags can be read,
// and std::dec is restored for later output.
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "{\"" << b.text << "\", \"" << b.caption << "\", 0x" << std::hex << b.type << std::dec << "}";
}

// Boxes the tool raises itself carry RestoreQXWApp::kName as caption; copy failures use the
// caption "Error" and are built as Box directly.
Box app(const std::string& text, unsigned type) { return {text, RestoreQXWApp::kName, type}; }

// First box of any run that gets past the setting and source checks; IdOk goes on to the unlock
// and the copies, IdCancel ends the run.
const Box kConfirm = app("To install the QXW system files power down QXW and click on OK. Click on CANCEL otherwise.",
                         mb::OkCancel | mb::IconQuestion);
const Box kComplete = app("Restore complete.", mb::Ok);

// Fields initialise in declaration order, and install_, bin_, drive_ and log_ are built from
// scratch_ and from each other, so scratch_ must stay declared before them.
class RestoreTest : public ::testing::Test {
protected:
    // Also called again inside the case loops to restore the standard arrangement: files and
    // settings are overwritten and existing directories are left as they are.
    void SetUp() override {
        platform::ui::setMessageBoxService(&boxes_);
        fs::create_directories(bin_);
        fs::create_directories(drive_);
        kit_test::writeFile(bin_ / "boot.qzr", "new boot");
        kit_test::writeFile(bin_ / "main.qzr", "new main");
        platform::SettingsStore store;
        // Drive E maps to drive_, so the tool's E:\boot.qzr lands at drive_/boot.qzr; the Image
        // backend counts the plain directory as present, unlike the Fat case further down.
        ASSERT_TRUE(platform::setDriveEntry(store, {'E', drive_.string(), "", 0, platform::VolumeBackend::Image}));
        // The install path is the parent of bin_; the sources and the fake tools are placed in its
        // bin subdirectory, where the tool finds them.
        setSetting(IDS_REG_INSTALL_PATH, install_.string());
        setSetting(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER, "E");
        // Each fake logs a line naming the files on drive_ when it starts and a "done" line when
        // it ends, so the log shows both the order of the tools and what had been copied by then.
        writeTool("Unpinvol");
        writeTool("Syncvol");
    }
    // Unhooks boxes_, which is destroyed with the fixture, so nothing later reaches it.
    void TearDown() override { platform::ui::setMessageBoxService(nullptr); }

    // On a failed write, ASSERT_TRUE inside this void helper ends only the helper, not the test.
    void setSetting(unsigned nameId, const std::string& value) {
        platform::SettingsStore store;
        ASSERT_TRUE(store.writeString(platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY),
                                      KitRegistryName(nameId), value));
    }
    // An empty gate lets the fake run straight through; a gate path makes it block until that gate
    // is released.
    void writeTool(const std::string& name, const std::string& gate = "") {
        kit_test::writeFakeTool((bin_ / name).string(), {log_.string(), drive_.string(), gate});
    }

    // Runs the tool with the answers; returns its boxes.
    std::vector<Box> run(std::deque<int> answers) {
        // Answers are consumed in order by the boxes that show; runs ending in the Ok-only
        // complete box get one answer fewer than boxes and still finish.
        boxes_.answers = std::move(answers);
        // A fresh app per call, so one test can run the tool several times on the same
        // arrangement.
        RestoreQXWApp tool;
        // Exit code 0 is expected whatever the outcome: cancel, missing settings and failed copies
        // all return 0 as well.
        EXPECT_EQ(tool.run(), 0);
        std::vector<Box> shown;
        // boxes_.shown keeps growing across calls, so tests running the tool twice clear it first.
        for (const auto& b : boxes_.shown) shown.push_back({b.text, b.caption, b.type});
        for (const auto& b : boxes_.shown) EXPECT_EQ(b.owner, nullptr);
        return shown;
    }
    std::vector<std::string> toolLog() const { return kit_test::lines(kit_test::readFile(log_)); }

    kit_test::ScratchSettings settings_;
    kit_test::ScratchDir scratch_{"restore"};
    fs::path install_ = fs::path(scratch_.path()) / "kit";
    fs::path bin_ = install_ / "bin";
    fs::path drive_ = fs::path(scratch_.path()) / "drive";
    fs::path log_ = fs::path(scratch_.path()) / "tools.log";
    platform::ui::ScriptedMessageBoxes boxes_;
};

// Unpinvol is held at a gate; a second thread waits until it has logged its start, checks that the
// drive is still empty and only then releases it, so a copy made without waiting for Unpinvol
// could already show at the check.
TEST_F(RestoreTest, UnlocksWaitsCopiesBothFilesThenFlushes) {
    kit_test::Gate gate(scratch_.file("gate"));
    writeTool("Unpinvol", gate.path());
    // While the unlock tool blocks, nothing may reach the drive: the tool is waited for.
    bool emptyWhileBlocked = false;
    std::thread releaser([&] {
        kit_test::waitUntil([&] { return !toolLog().empty(); });
        emptyWhileBlocked = fs::is_empty(drive_);
        gate.release();
    });
    const auto boxes = run({IdOk});
    // Joined before emptyWhileBlocked is read, which also orders the thread's write before that
    // read.
    releaser.join();
    EXPECT_TRUE(emptyWhileBlocked);
    EXPECT_THAT(boxes, ElementsAre(kConfirm, kComplete));
    // Unpinvol started on an empty drive and Syncvol on one holding both files: unlock, both
    // copies, then flush.
    EXPECT_THAT(toolLog(),
                ElementsAre("Unpinvol  | ", "Unpinvol done", "Syncvol  | boot.qzr main.qzr ", "Syncvol done"));
    EXPECT_EQ(kit_test::readFile(drive_ / "boot.qzr"), "new boot");
    EXPECT_EQ(kit_test::readFile(drive_ / "main.qzr"), "new main");
}

// Each case restores the standard setup, breaks one thing and expects exactly one error box: no
// question, nothing on the drive and no log file, as neither fake tool ran.
TEST_F(RestoreTest, MissingSettingsOrSourcesEndBeforeAnythingRuns) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        Box box;
    } cases[] = {
        {"no letter",
         [&] {
             ASSERT_TRUE(platform::SettingsStore().deleteValue(platform::Hive::Machine,
                                                               KitRegistryName(IDS_REG_KIT_KEY),
                                                               KitRegistryName(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER)));
         },
         app("Cannot find drive letter.", kErrorBox)},
        {"no install path",
         [&] {
             ASSERT_TRUE(platform::SettingsStore().deleteValue(
                 platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY), KitRegistryName(IDS_REG_INSTALL_PATH)));
         },
         app("Cannot find ZVT install path.", kErrorBox)},
        {"letter of another type",
         [&] {
             // A number stored under the letter's name counts as no letter at all; the
             // 100-character install path below likewise gives the missing-path box.
             ASSERT_TRUE(
                 platform::SettingsStore().writeNumber(platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY),
                                                       KitRegistryName(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER), 69));
         },
         app("Cannot find drive letter.", kErrorBox)},
        {"install path too long for 100 bytes", [&] { setSetting(IDS_REG_INSTALL_PATH, std::string(100, 'k')); },
         app("Cannot find ZVT install path.", kErrorBox)},
        {"no main.qzr", [&] { fs::remove(bin_ / "main.qzr"); },
         app("Cannot find the QXW system files on the ZVT install path.", kErrorBox)},
    };
    // boxes_ survives between cases, so it is cleared after SetUp and arrange and before each run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.arrange();
        boxes_.shown.clear();
        EXPECT_THAT(run({IdOk}), ElementsAre(c.box));
        EXPECT_TRUE(fs::is_empty(drive_));
        EXPECT_FALSE(fs::exists(log_));
    }
}

// Cancel at the question: only that box, no tool started (the log file is never created) and
// nothing copied.
TEST_F(RestoreTest, CancelAtTheQuestionStartsNothing) {
    EXPECT_THAT(run({IdCancel}), ElementsAre(kConfirm));
    EXPECT_FALSE(fs::exists(log_));
    EXPECT_TRUE(fs::is_empty(drive_));
}

TEST_F(RestoreTest, ExistingTargetsAreReplacedOnlyAfterYes) {
    kit_test::writeFile(drive_ / "boot.qzr", "old boot");
    kit_test::writeFile(drive_ / "main.qzr", "old main");
    // boot.qzr is read-only, so the Yes run also shows that replacing does not depend on the old
    // file's write permission.
    fs::permissions(drive_ / "boot.qzr", fs::perms::owner_read);
    const Box replaceBoot =
        app("QXW system file E:\\boot.qzr exists. Do you want to replace it?", mb::YesNo | mb::IconQuestion);
    const Box replaceMain =
        app("QXW system file E:\\main.qzr exists. Do you want to replace it?", mb::YesNo | mb::IconQuestion);

    // No for the first file: nothing more is copied and the drive is not flushed.
    EXPECT_THAT(run({IdOk, IdNo}), ElementsAre(kConfirm, replaceBoot));
    // No to the first question stops at once: main.qzr is not asked about, both old files stay,
    // and the log holds Unpinvol, which found both on the drive, but no Syncvol.
    EXPECT_EQ(kit_test::readFile(drive_ / "boot.qzr"), "old boot");
    EXPECT_EQ(kit_test::readFile(drive_ / "main.qzr"), "old main");
    EXPECT_THAT(toolLog(), ElementsAre("Unpinvol  | boot.qzr main.qzr ", "Unpinvol done"));

    // Yes for both: the read-only one as well.
    fs::remove(log_);
    // Fresh log and box list, so the second run is judged on its own.
    boxes_.shown.clear();
    EXPECT_THAT(run({IdOk, IdYes, IdYes}), ElementsAre(kConfirm, replaceBoot, replaceMain, kComplete));
    EXPECT_EQ(kit_test::readFile(drive_ / "boot.qzr"), "new boot");
    EXPECT_EQ(kit_test::readFile(drive_ / "main.qzr"), "new main");
    // The replaced boot.qzr is writable by its owner, so it is not the old read-only file
    // rewritten in place.
    EXPECT_NE(fs::status(drive_ / "boot.qzr").permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(toolLog().back(), "Syncvol done");
}

// Two kinds of failure box: an unreachable drive path gives notFound under the tool's caption, a
// target that cannot be written after Yes gives the system text under "Error"; either way Unpinvol
// has run, Syncvol never finishes and main.qzr is never written.
TEST_F(RestoreTest, AFailedCopyIsReportedAndTheDriveIsNotFlushed) {
    // "EF" is not one letter and "Q" is not in the drive table; both, like "E:" and a removed
    // drive directory, end at this box.
    const Box notFound = app("The system cannot find the path specified.", mb::Ok | mb::IconExclamation);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::deque<int> answers;
        Box box;
    } cases[] = {
        // The whole value goes through the drive table: "E:" gives E::\boot.qzr.
        {"letter with colon", [&] { setSetting(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER, "E:"); }, {IdOk}, notFound},
        {"letter the table lacks", [&] { setSetting(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER, "Q"); }, {IdOk}, notFound},
        {"no letter at all", [&] { setSetting(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER, "EF"); }, {IdOk}, notFound},
        {"drive not mounted", [&] { fs::remove(drive_); }, {IdOk}, notFound},
        // A target that cannot be overwritten (a directory of that name) after Yes.
        {"overwrite fails",
         [&] { fs::create_directories(drive_ / "boot.qzr"); },
         {IdOk, IdYes},
         Box{std::make_error_code(std::errc::is_a_directory).message(), "Error", mb::Ok | mb::IconInformation}},
        // Nor is a FIFO replaced (or waited on).
        {"a FIFO at the target",
         [&] { ASSERT_EQ(::mkfifo((drive_ / "boot.qzr").c_str(), 0600), 0); },
         {IdOk, IdYes},
         Box{std::make_error_code(std::errc::invalid_argument).message(), "Error", mb::Ok | mb::IconInformation}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.arrange();
        // The log persists between cases; removing it keeps each case's log checks to its own run.
        fs::remove(log_);
        boxes_.shown.clear();
        const auto boxes = run(c.answers);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), c.box);
        EXPECT_THAT(toolLog(), ::testing::Contains("Unpinvol done"));
        EXPECT_THAT(toolLog(), ::testing::Not(::testing::Contains("Syncvol done")));
        EXPECT_FALSE(fs::exists(drive_ / "main.qzr"));
        // Removed so the next SetUp recreates an empty drive; some cases leave a directory or FIFO
        // at boot.qzr, one leaves no drive directory at all.
        fs::remove_all(drive_);
    }
}

// A `fat` drive is there only while its FAT volume is mounted on its directory. On the bare
// directory beneath, the first copy fails as it fails on a drive that is not present: the box, no
// second copy, no flush, and nothing lands in that directory.
TEST_F(RestoreTest, AFatDriveWithNothingMountedOnItIsNotThere) {
    const Box notFound = app("The system cannot find the path specified.", mb::Ok | mb::IconExclamation);
    const std::string image = scratch_.write("e.img", "image");
    platform::SettingsStore store;
    // Same letter and directory, but a Fat backend with an image: the directory now counts only
    // while the mount table lists the image on it.
    ASSERT_TRUE(platform::setDriveEntry(store, {'E', drive_.string(), image, 0, platform::VolumeBackend::Fat}));
    kit_test::MountTableFile mounts;
    // Points the in-process tool at an empty mount table; ScopedEnv puts the variable back when it
    // goes out of scope.
    const kit_test::ScopedEnv table(platform::kMountTableVariable, mounts.path());
    EXPECT_THAT(run({IdOk}), ElementsAre(kConfirm, notFound));
    // Unpinvol still ran, on an empty directory; the failure stops the run before Syncvol.
    EXPECT_THAT(toolLog(), ElementsAre("Unpinvol  | ", "Unpinvol done"));
    EXPECT_TRUE(fs::is_empty(drive_));

    // Its volume mounted there, the files go onto it.
    mounts.mount(drive_.string(), image);
    fs::remove(log_);
    boxes_.shown.clear();
    EXPECT_THAT(run({IdOk}), ElementsAre(kConfirm, kComplete));
    EXPECT_THAT(toolLog(), ::testing::Contains("Syncvol done"));
    EXPECT_EQ(kit_test::readFile(drive_ / "boot.qzr"), "new boot");
    EXPECT_EQ(kit_test::readFile(drive_ / "main.qzr"), "new main");
}

// A link at a target is replaced by the copy, never written through: the read-only file it names
// outside the drive keeps its content and mode, and a dangling link makes nothing where it points.
// Either counts as a file that exists: the question comes first.
TEST_F(RestoreTest, ALinkAtATargetIsReplacedAndWhatItNamesIsLeftAlone) {
    const fs::path outside = fs::path(scratch_.path()) / "outside";
    kit_test::writeFile(outside / "protected", "protected");
    fs::permissions(outside / "protected", fs::perms::owner_read);
    // boot.qzr links to a read-only file outside the drive, main.qzr to a path that does not
    // exist.
    fs::create_symlink(outside / "protected", drive_ / "boot.qzr");
    fs::create_symlink(outside / "nothing", drive_ / "main.qzr");
    EXPECT_THAT(
        run({IdOk, IdYes, IdYes}),
        ElementsAre(
            kConfirm,
            app("QXW system file E:\\boot.qzr exists. Do you want to replace it?", mb::YesNo | mb::IconQuestion),
            app("QXW system file E:\\main.qzr exists. Do you want to replace it?", mb::YesNo | mb::IconQuestion),
            kComplete));
    for (const char* name : {"boot.qzr", "main.qzr"}) {
        // symlink_status looks at the entry itself, so regular means each link was replaced by a
        // file rather than followed.
        EXPECT_EQ(fs::symlink_status(drive_ / name).type(), fs::file_type::regular) << name;
    }
    EXPECT_EQ(kit_test::readFile(drive_ / "boot.qzr"), "new boot");
    EXPECT_EQ(kit_test::readFile(drive_ / "main.qzr"), "new main");
    EXPECT_EQ(kit_test::readFile(outside / "protected"), "protected");
    EXPECT_EQ(fs::status(outside / "protected").permissions(), fs::perms::owner_read);
    EXPECT_FALSE(fs::exists(outside / "nothing"));
}

// A copy that fails part way (past a file-size limit here, which holds for root too; a full drive
// fails the same way with its own text) shows the system's text for that failure, keeps the old
// file as it was and leaves no part of the new one: no truncated target, no temporary file.
TEST_F(RestoreTest, AFailedCopyShowsItsOwnErrorAndKeepsTheOldFile) {
    kit_test::ScratchDir big("restore-big");
    // A 256 KiB source against the 64 KiB size limit below, so the copy of boot.qzr fails part
    // way.
    fs::copy_file(big.makeFile("boot.qzr", 256 * 1024), bin_ / "boot.qzr", fs::copy_options::overwrite_existing);
    const Box tooLarge{std::make_error_code(std::errc::file_too_large).message(), "Error",
                       mb::Ok | mb::IconInformation};
    struct Case {
        const char* what;
        bool oldFile;
        std::deque<int> answers;
    } cases[] = {{"new target", false, {IdOk}}, {"replaced target", true, {IdOk, IdYes}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty drive, with an old boot.qzr only in the replace case.
        fs::remove_all(drive_);
        fs::create_directories(drive_);
        if (c.oldFile) kit_test::writeFile(drive_ / "boot.qzr", "old boot");
        boxes_.shown.clear();
        std::vector<Box> boxes;
        {
            // The limit holds only inside this block, so the checks below and the next case run
            // without it; active() stops the test when the limit could not be applied.
            const kit_test::FileSizeLimit limit(64 * 1024);
            ASSERT_TRUE(limit.active());
            boxes = run(c.answers);
        }
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), tooLarge);
        std::vector<std::string> left;
        // Lists everything left on the drive, so a truncated target or a leftover temporary file
        // would fail the comparison.
        for (const auto& entry : fs::directory_iterator(drive_)) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, c.oldFile ? std::vector<std::string>{"boot.qzr"} : std::vector<std::string>{});
        if (c.oldFile) {
            EXPECT_EQ(kit_test::readFile(drive_ / "boot.qzr"), "old boot");
        }
        EXPECT_THAT(toolLog(), ::testing::Not(::testing::Contains("Syncvol done")));
        // Removed so the next case's Syncvol check sees only its own run.
        fs::remove(log_);
    }
}

// With both fake tools removed the run shows the same two boxes as usual and still copies.
TEST_F(RestoreTest, MissingDriveToolsAreSkippedSilently) {
    fs::remove(bin_ / "Unpinvol");
    fs::remove(bin_ / "Syncvol");
    EXPECT_THAT(run({IdOk}), ElementsAre(kConfirm, kComplete));
    EXPECT_EQ(kit_test::readFile(drive_ / "main.qzr"), "new main");
}

}  // namespace
