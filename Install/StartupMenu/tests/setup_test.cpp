// The launcher's dialog in this process on the offscreen platform: its template, size grip and
// picture; each button's program, started for real (recording stand-ins on a scratch $PATH); the
// failure boxes; and a second start of the real program.
#include "Install/StartupMenu/setup_actions.h"
#include "Install/StartupMenu/setup_dialog.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/process/process.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/environment.h"
#include "platform/testing/fake_tool.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/message_box_service.h"
#include "platform/ui/single_instance.h"
#include "platform/ui/testing/ui_test_support.h"

namespace {

namespace fs = std::filesystem;
namespace mb = platform::ui::mb;
using ::testing::ElementsAre;

// Each test gets scratch settings, a scratch directory, and a $PATH holding only the scratch tools
// directory. It also gets scripted message boxes that record each box instead of showing it.
class SetupTest : public ::testing::Test {
protected:
    // Registered once for the suite, because the template must exist before any SetupDialog is
    // built.
    static void SetUpTestSuite() { RegisterSetupResources(); }
    void SetUp() override {
        platform::ui::setMessageBoxService(&boxes_);
        fs::create_directories(tools_);
        // The read-me is spelt in upper case, so the button tests go through the case-insensitive
        // lookup.
        kit_test::writeFile(medium_ / "ZVT" / "README.TXT", "read me");
    }
    void TearDown() override { platform::ui::setMessageBoxService(nullptr); }

    // The fake tool writes the log lines that the tests read back.
    void fake(const std::string& name) { kit_test::writeFakeTool((tools_ / name).string(), {log_.string(), "", ""}); }
    // The result of the wait is ignored and the lines are returned as found, so callers check the
    // contents themselves.
    std::vector<std::string> waitForLog(std::size_t lines) const {
        kit_test::waitUntil([&] { return kit_test::lines(kit_test::readFile(log_)).size() >= lines; });
        return kit_test::lines(kit_test::readFile(log_));
    }

    // Runs the dialog, clicks the buttons in turn, then Exit.
    int clickInTurn(const std::vector<int>& buttons, std::size_t logLines) {
        SetupDialog dialog(nullptr, nullptr);
        dialog.setLauncherDirectory(medium_.string());
        // The callback runs once the dialog is modal. The Exit click makes DoModal return 1.
        uitest::whenModal([&](QWidget*) {
            for (int id : buttons) QTest::mouseClick(dialog.controlAs<QPushButton>(id), Qt::LeftButton);
            // Waiting here keeps the dialog open until the started programs have logged.
            waitForLog(logLines);
            QTest::mouseClick(dialog.controlAs<QPushButton>(platform::ui::IdOk), Qt::LeftButton);
        });
        return dialog.DoModal();
    }

    kit_test::ScratchSettings settings_;
    kit_test::ScratchDir scratch_{"setup"};
    fs::path tools_ = fs::path(scratch_.path()) / "tools";
    fs::path medium_ = fs::path(scratch_.path()) / "medium";
    fs::path log_ = fs::path(scratch_.path()) / "started.log";
    // Declared after scratch_, so the scratch path exists when $PATH is set for the fixture's
    // lifetime.
    kit_test::ScopedEnv path_{"PATH", (fs::path(scratch_.path()) / "tools").string()};
    platform::ui::ScriptedMessageBoxes boxes_;
};

TEST_F(SetupTest, DialogOfTheTemplateWithSizeGripAndFullSizePicture) {
    SetupDialog dialog(nullptr, nullptr);
    uitest::whenModal([&](QWidget* modal) {
        ASSERT_EQ(modal, &dialog);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Quorvane Discwright Installation");
        EXPECT_EQ(dialog.defaultButtonId(), 0);
        // No button has the focus, because OnInitDialog gives it to the dialog itself.
        EXPECT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget()), nullptr);
        const std::vector<std::pair<int, const char*>> buttons = {{1000, "Open README.TXT"},
                                                                  {1001, "Open QXW Config Console on COM1"},
                                                                  {1002, "Open QXW Config Console on COM2"},
                                                                  {1003, "Launch Discwright Setup"},
                                                                  {1, "Exit"}};
        for (const auto& [id, text] : buttons) {
            auto* button = dialog.controlAs<QPushButton>(id);
            ASSERT_NE(button, nullptr) << id;
            EXPECT_EQ(button->text().toStdString(), text);
            EXPECT_TRUE(button->isVisible());
            EXPECT_FALSE(button->isDefault());
            EXPECT_FALSE(button->autoDefault());
        }
        // The picture at its own size, in the place of the hidden picture control.
        ASSERT_FALSE(dialog.picture().isNull());
        EXPECT_EQ(dialog.picture().size(), QSize(69, 200));
        EXPECT_EQ(dialog.picture().depth(), 24);
        const QRect place = dialog.pictureRect();
        // The picture's place is exactly the hidden control's geometry.
        EXPECT_EQ(place, dialog.control(kPictureControl)->geometry());
        EXPECT_FALSE(dialog.control(kPictureControl)->isVisible());
        // Uses the same centring as OnPaint; the grab at that spot must equal the picture pixel
        // for pixel.
        const QPoint at(place.left() + (place.width() - 69) / 2, place.top() + (place.height() - 200) / 2);
        const QImage shown = dialog.grab(QRect(at, QSize(69, 200))).toImage().convertToFormat(QImage::Format_RGB888);
        EXPECT_EQ(shown, dialog.picture().convertToFormat(QImage::Format_RGB888));
        uitest::screenshot(&dialog, QStringLiteral("setup_launcher"));

        // The size grip: its square answers the bottom-right border, the rest nothing.
        const QSize client = dialog.size();
        // A point two pixels inside the bottom-right corner lies in the grip's square; the centre
        // does not.
        EXPECT_EQ(dialog.OnNcHitTest(QPoint(client.width() - 2, client.height() - 2)), kHitBottomRight);
        EXPECT_EQ(dialog.OnNcHitTest(QPoint(client.width() / 2, client.height() / 2)), 0);
        auto* grip = dialog.findChild<QWidget*>(QStringLiteral("sizeGrip"));
        ASSERT_NE(grip, nullptr);
        EXPECT_EQ(grip->geometry(), dialog.sizeGripRect(client));
        EXPECT_TRUE(grip->isVisible());
        EXPECT_EQ(dialog.maximumSize(), dialog.screen()->size());
        // Growing the dialog by 120 x 80 moves the grip into the new corner but leaves the
        // picture's place unchanged.
        dialog.resize(client + QSize(120, 80));
        EXPECT_EQ(grip->geometry(), dialog.sizeGripRect(dialog.size()));
        EXPECT_EQ(dialog.pictureRect(), place);
        uitest::screenshot(&dialog, QStringLiteral("setup_launcher_resized"));
        // Esc ends the dialog like Cancel, so DoModal returns 0.
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), 0);
    // A successful start shows no box.
    EXPECT_TRUE(boxes_.shown.empty());
}

// A launcher whose module lacks the picture.
class WithoutBitmap : public SetupDialog {
public:
    WithoutBitmap() : SetupDialog(nullptr, nullptr) {}

protected:
    // Returns a null image for every id, so OnInitDialog reports the missing picture and leaves
    // pictureRect empty.
    QImage LoadBitmap(int) override { return QImage(); }
};

TEST_F(SetupTest, AMissingPictureIsReportedAndTheDialogShowsWithoutIt) {
    WithoutBitmap dialog;
    uitest::whenModal([&](QWidget* modal) {
        EXPECT_TRUE(dialog.pictureRect().isEmpty());
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), 0);
    // Exactly one box appears, because the picture control check is never reached.
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "hBitmap is NULL");
    EXPECT_EQ(boxes_.shown[0].caption, "Debug");
    EXPECT_EQ(boxes_.shown[0].type, mb::Ok);
    // The debug boxes have no owner, unlike the error boxes.
    EXPECT_EQ(boxes_.shown[0].owner, nullptr);
}

TEST_F(SetupTest, EachButtonStartsItsProgramByArgumentVector) {
    // With all three tools present, both console buttons take the picocom path through
    // x-terminal-emulator.
    for (const char* name : {"xdg-open", "picocom", "x-terminal-emulator"}) fake(name);
    // The installer is written as "setup" under "ZVT"; installerLaunch asks for "ZVT/Setup" and
    // finds it regardless of case.
    kit_test::writeFakeTool((medium_ / "ZVT" / "setup").string(), {log_.string(), "", ""});
    const std::string tools = tools_.string();
    // The test waits for 8 log lines from four starts before Exit, which gives 1.
    EXPECT_EQ(clickInTurn({kReadmeButton, kCom1Button, kCom2Button, kInstallerButton}, 8), 1);
    const auto log = kit_test::lines(kit_test::readFile(log_));
    std::multiset<std::string> starts;
    // Only start lines are kept, not " done" lines. Their order is not checked, because each
    // program runs detached.
    for (const auto& line : log)
        if (line.find(" done") == std::string::npos) starts.insert(line);
    // COM1 and COM2 give /dev/ttyS0 and /dev/ttyS1. The installer gets no arguments, hence the
    // empty field.
    EXPECT_THAT(starts, ::testing::UnorderedElementsAre("xdg-open " + (medium_ / "ZVT" / "README.TXT").string() + " | ",
                                                        "x-terminal-emulator -e " + tools + "/picocom /dev/ttyS0 | ",
                                                        "x-terminal-emulator -e " + tools + "/picocom /dev/ttyS1 | ",
                                                        "setup  | "));
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(SetupTest, TheSettingNamesTheSerialTerminal) {
    fake("my-terminal");
    platform::SettingsStore store;
    // The setting holds an absolute path, so no $PATH lookup happens, and its program gets the
    // device as its one argument.
    ASSERT_TRUE(store.writeString(platform::Hive::Machine, setup::kSetupKey, setup::kSerialTerminalValue,
                                  (tools_ / "my-terminal").string()));
    EXPECT_EQ(clickInTurn({kCom2Button}, 1), 1);
    EXPECT_THAT(kit_test::lines(kit_test::readFile(log_)), ::testing::Contains("my-terminal /dev/ttyS1 | "));
}

TEST_F(SetupTest, MissingOrFailingProgramsAreReportedAndTheDialogStays) {
    const unsigned type = mb::Ok | mb::IconExclamation;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int button;
        const char* text;
    } cases[] = {
        {"no viewer", [] {}, kReadmeButton, "Cannot find system directory.\nNotepad.exe cannot be launched."},
        {"viewer fails to start",
         [&] {
             // The file is found and executable, but its interpreter does not exist, so starting
             // it fails and the startFailed text is shown.
             kit_test::writeFile(tools_ / "xdg-open", "#!/nonexistent/interpreter\n");
             // Needed because findOnPath accepts only an executable file.
             fs::permissions(tools_ / "xdg-open", fs::perms::owner_all);
         },
         kReadmeButton, "Failed to launch Notepad."},
        {"no picocom", [&] { fake("x-terminal-emulator"); }, kCom1Button, "Cannot locate Hyperterminal application."},
        {"no terminal emulator", [&] { fake("picocom"); }, kCom2Button, "Cannot locate Hyperterminal application."},
        {"setting names a missing program",
         [&] {
             fake("picocom");
             fake("xterm");
             // The setting takes precedence over the picocom and xterm that are present, so its
             // missing program gives the not-found text.
             ASSERT_TRUE(platform::SettingsStore().writeString(platform::Hive::Machine, setup::kSetupKey,
                                                               setup::kSerialTerminalValue, "/nonexistent/term"));
         },
         kCom1Button, "Cannot locate Hyperterminal application."},
        {"no installer", [] {}, kInstallerButton, "Failed to run Discwright Setup."},
        {"installer not executable", [&] { kit_test::writeFile(medium_ / "zvt" / "Setup", "data"); }, kInstallerButton,
         "Failed to run Discwright Setup."},
    };
    // Each case starts with empty tools, no medium and no setting key, so nothing from an earlier
    // case carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tools_);
        fs::create_directories(tools_);
        fs::remove_all(medium_);
        const platform::Status cleared = platform::SettingsStore().deleteKey(platform::Hive::Machine, setup::kSetupKey);
        // A key that was already missing also counts as cleared.
        ASSERT_TRUE(cleared || cleared == platform::StatusCode::KeyMissing) << cleared;
        c.arrange();
        boxes_.shown.clear();
        SetupDialog dialog(nullptr, nullptr);
        dialog.setLauncherDirectory(medium_.string());
        uitest::whenModal([&](QWidget*) {
            QTest::mouseClick(dialog.controlAs<QPushButton>(c.button), Qt::LeftButton);
            // The dialog must still be open after the failure box.
            EXPECT_TRUE(dialog.isVisible());
            QTest::mouseClick(dialog.controlAs<QPushButton>(platform::ui::IdOk), Qt::LeftButton);
        });
        // Exit still gives 1 after a failed launch.
        EXPECT_EQ(dialog.DoModal(), 1);
        ASSERT_EQ(boxes_.shown.size(), 1u);
        EXPECT_EQ(boxes_.shown[0].text, c.text);
        EXPECT_EQ(boxes_.shown[0].caption, "Error");
        EXPECT_EQ(boxes_.shown[0].type, type);
        // Error boxes are owned by the dialog.
        EXPECT_EQ(boxes_.shown[0].owner, &dialog);
    }
}

TEST_F(SetupTest, MediumPathsMatchWithoutRegardToCase) {
    kit_test::writeFile(medium_ / "Ht" / "Session.HT", "");
    const std::string base = medium_.string();
    EXPECT_EQ(setup::findOnMedium(base, "zvt/readme.txt"), base + "/ZVT/README.TXT");
    // Backslash separators work as well.
    EXPECT_EQ(setup::findOnMedium(base, "HT\\session.ht"), base + "/Ht/Session.HT");
    // Unmatched components keep their spelling: "Missing.txt" under the matched "ZVT", and both
    // parts under the absent "none".
    EXPECT_EQ(setup::findOnMedium(base, "zvt/Missing.txt"), base + "/ZVT/Missing.txt");
    EXPECT_EQ(setup::findOnMedium(base, "none/Readme.txt"), base + "/none/Readme.txt");
}

TEST_F(SetupTest, ASecondStartBringsTheFirstToTheFrontAndEndsWithZero) {
    // Sets the runtime directory to a fresh, owner-only scratch directory for the single-instance
    // claims below.
    const kit_test::ScopedEnv runtime("XDG_RUNTIME_DIR", scratch_.makeDir("runtime"));
    fs::permissions(scratch_.file("runtime"), fs::perms::owner_all);
    int asked = 0;
    {
        // This test process holds the claim, so the Setup it starts is the second start.
        platform::ui::SingleInstance first(kSetupTitle);
        ASSERT_TRUE(first.claim([&asked] { ++asked; }));
        platform::ProcessOptions options;
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"}};
        auto second = platform::Process::start({kit_test::besideSelf("Setup")}, options);
        ASSERT_TRUE(second.ok());
        std::optional<platform::ExitStatus> status;
        kit_test::waitUntil([&] {
            QCoreApplication::processEvents();
            if (!status) status = second->tryWait();
            // Waits both for the second process to end and for the callback to run here. Events
            // are processed on each poll so that the request can be delivered.
            return status && asked > 0;
        });
        // Kills a second start that never ended, so that no process is left running.
        if (!status) {
            EXPECT_TRUE(second->sendSignal(SIGKILL));
            second->wait();
        }
        ASSERT_TRUE(status.has_value()) << "the second start did not end";
        EXPECT_TRUE(status->success()) << status->code;
        // The front request arrives exactly once.
        EXPECT_EQ(asked, 1);
    }
    // The lock goes with its holder.
    platform::ui::SingleInstance again(kSetupTitle);
    // Once first's scope has ended, the name can be claimed again.
    EXPECT_TRUE(again.claim([] {}));
}

}  // namespace
