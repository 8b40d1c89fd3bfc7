// Start-up: the command of the editor's own command line, the "Command Line Error" table, the
// main window on the description the command left, and the file a save then writes, byte for byte
// the console editor's for the same arguments.
#include <QEvent>
#include <QTest>

#include "Flayd/gui/command_line_error.h"
#include "Flayd/gui/user_file_list.h"
#include "editor_fixture.h"
#include "platform/process/process.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"

using namespace editortest;

namespace {

// Runs the console editor on the arguments in dir, on the test's settings.
platform::CapturedRun runConsole(const std::vector<std::string>& args, const std::string& dir,
                                 const kit_test::ScratchSettings& settings) {
    // The console editor found beside the test binary runs with -nologo ahead of the arguments.
    // Its environment points it at the same scratch settings hives as the in-process editor. The
    // run is returned even when runAndCapture fails, and the EXPECT records the failure.
    std::vector<std::string> argv = {kit_test::besideSelf("Flayd"), "-nologo"};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProcessOptions options;
    options.workingDirectory = dir;
    options.environment = {settings.environment()};
    platform::CapturedRun run;
    EXPECT_TRUE(platform::runAndCapture(argv, run, options));
    return run;
}

// What the main window showed when it was first shown: its title and the user-file list's rows.
class FirstShow : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the first Show event of a FlaydDlg is recorded; later shows leave the fields alone.
        // rows stays -1 when the window has no user-file list, and the event always continues on
        // to the base filter.
        if (auto* dlg = dynamic_cast<FlaydDlg*>(watched); dlg && event->type() == QEvent::Show && !shown) {
            shown = true;
            title = dlg->windowTitle();
            rows = dlg->UserFiles() ? dlg->UserFiles()->rowCount() : -1;
        }
        return QObject::eventFilter(watched, event);
    }
    bool shown = false;
    QString title;
    int rows = -1;
};

}  // namespace

TEST_F(EditorTest, TheMainWindowIsFirstShownWithItsFileNameAndItsList) {
    const std::string layout = work.file("new.vxq");
    FirstShow first;
    // The filter is installed before start so it sees the show made during initInstance or the
    // processEvents that follows. It is removed before any ASSERT can return, while the local
    // filter still exists.
    QCoreApplication::instance()->installEventFilter(&first);
    const bool started = start({"-new", layout, "-dr=" + root});
    QCoreApplication::instance()->removeEventFilter(&first);
    ASSERT_TRUE(started);
    ASSERT_TRUE(first.shown);
    EXPECT_EQ(first.title.toStdString(), dlg()->TitleText().toStdString());
    EXPECT_TRUE(first.title.contains(QString::fromStdString(layout)));
    // Six rows: the four files of the DVD root plus the "." and "data\." directory rows.
    EXPECT_EQ(first.rows, 6);
}

TEST_F(EditorTest, CommandLinesThatFailShowTheirErrorAndEndStartUp) {
    // Both command files exist, so the "@one.txt @two.txt" case fails on the count of command
    // files and not on a missing file.
    work.write("one.txt", "-gn=a\n");
    work.write("two.txt", "-gn=b\n");
    const struct {
        std::vector<std::string> args;
        const char* text;
        unsigned long code;
    } cases[] = {
        {{"-?"}, "Invalid argument: -?\n", 210},
        {{"-help"}, "Invalid argument: -help\n", 210},
        {{"-nologo"}, "Invalid argument: -nologo\n", 210},
        {{"-echo"}, "Invalid argument: -echo\n", 210},
        {{"-verify", "x.vxq"}, "Invalid argument: -verify\n", 210},
        {{"-change", "missing.vxq"}, "Invalid file name: missing.vxq\n", 208},
        {{"-change"}, "Missing file name\n", 209},
        {{"@one.txt", "@two.txt"}, "Cannot specify more than one Command File.\n", 211},
        {{"@nothere.txt"}, "Invalid command file: nothere.txt\n", 207},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        boxes.shown.clear();
        // Options the console editor accepts, such as -?, -help, -nologo, -echo and -verify, are
        // refused here with 210. Each case expects exactly one ownerless "Command Line Error" box,
        // no main window, and the code kept as both startupCode and the exit value.
        EXPECT_FALSE(start(c.args));
        EXPECT_EQ(dlg(), nullptr);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, "Command Line Error");
        EXPECT_EQ(boxes.shown[0].text, c.text);
        EXPECT_EQ(boxes.shown[0].owner, nullptr);
        EXPECT_EQ(app->startupCode(), c.code);
        EXPECT_EQ(app->exitInstance(), static_cast<int>(c.code));
        stop();
    }
}

TEST(CommandLineError, TextsOfTheCodes) {
    const struct {
        unsigned long code;
        const char* text;
    } cases[] = {
        {202, "Cannot load VXQ.DLL\n"},
        {203, "Cannot create tmp file\n"},
        {207, "Invalid command file: X\n"},
        {208, "Invalid file name: X\n"},
        {209, "Missing file name\n"},
        {210, "Invalid argument: X\n"},
        {211, "Cannot specify more than one Command File.\n"},
        {204, "Unknown error.\n"},
        {250, "Unknown error.\n"},
    };
    // The argument, here "X", is put into the texts of 207, 208 and 210. Codes without a text of
    // their own, such as 204 and 250, give "Unknown error.\n".
    for (const auto& c : cases) EXPECT_EQ(flaydgui::CommandLineErrorText(c.code, "X"), c.text) << c.code;
}

TEST_F(EditorTest, NoArgumentsOpenUntitledDefaultsWithoutTouchingTheRecentFiles) {
    ASSERT_TRUE(start({}));
    ASSERT_NE(dlg(), nullptr);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(dlg()->fileName, "Untitle.vxq");
    EXPECT_EQ(dlg()->TitleText(), QStringLiteral("Quorvane DVD File Layout Description Editor - [Untitle.vxq]"));
    // A start with no arguments opens the untitled default and adds nothing to the recent files.
    EXPECT_EQ(app->recentFiles().GetCount(), 0);
    EXPECT_FALSE(desc()->IsModified());
    EXPECT_TRUE(dlg()->isVisible());
    EXPECT_EQ(dlg()->statusText(), QStringLiteral("Press F1 for Help"));
}

TEST_F(EditorTest, AChangeOfAnUnreadableFileOpensOnItsNameWithoutAMessage) {
    // The file's FileRevision line keeps the editor from reading it. The start still succeeds,
    // shows no box, and takes the file's name as its own.
    const std::string bad = work.write("bad.vxq", "[Header]\nFileRevision=0x7\n");
    ASSERT_TRUE(start({"-change", bad}));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(dlg()->fileName, bad);
    EXPECT_TRUE(dlg()->TitleText().contains(QString::fromStdString(bad)));
}

TEST_F(EditorTest, NewAndChangeThenSaveWriteTheConsoleEditorsFile) {
    const std::vector<std::string> params = {"-dr=" + root, "-gn=Oracle Game", "-gs=ORCL",
                                             "-co=08",      "-ua=0x800",       "-fa=\"txt\",0x20"};
    const std::string console = work.file("console.vxq");
    const std::string gui = work.file("gui.vxq");
    std::vector<std::string> args = {"-new", console};
    args.insert(args.end(), params.begin(), params.end());
    // The console editor writes console.vxq first. The in-process editor then runs the same
    // arguments with only the file name swapped in args[1], and its saved file must match byte for
    // byte.
    const auto run = runConsole(args, work.path(), settings);
    ASSERT_TRUE(run.status.success()) << run.out << run.err;

    args[1] = gui;
    ASSERT_TRUE(start(args));
    EXPECT_TRUE(desc()->IsModified());
    EXPECT_TRUE(dlg()->TitleText().endsWith(QStringLiteral(" *]")));
    dlg()->OnFileSave();
    EXPECT_EQ(dlg()->statusText(), QStringLiteral("File saved."));
    EXPECT_FALSE(dlg()->TitleText().contains(QStringLiteral(" *")));
    EXPECT_EQ(kit_test::readFile(gui), kit_test::readFile(console));
    stop();

    // The change command on copies of that file.
    const std::string consoleChanged = work.write("c1.vxq", kit_test::readFile(console));
    const std::string guiChanged = work.write("c2.vxq", kit_test::readFile(console));
    ASSERT_TRUE(
        runConsole({"-change", "-u", consoleChanged, "-gn=Changed", "-dn=3"}, work.path(), settings).status.success());
    ASSERT_TRUE(start({"-change", "-u", guiChanged, "-gn=Changed", "-dn=3"}));
    dlg()->OnFileSave();
    EXPECT_EQ(kit_test::readFile(guiChanged), kit_test::readFile(consoleChanged));
    EXPECT_NE(kit_test::readFile(guiChanged), kit_test::readFile(console));
}
