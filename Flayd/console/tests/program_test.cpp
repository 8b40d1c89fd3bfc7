// The console editor run as a process: exit codes, output, the pager on a pseudo-terminal and
// Ctrl-C.

#include "platform/process/process.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/flayd-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = fs::canonical(pattern);
        flayd = (fs::current_path() / "bin" / "Flayd").string();
        root = dir / "dvd root";
        fs::create_directories(dir / "tmp");
        fs::create_directories(dir / "reg" / "machine");
        fs::create_directories(dir / "reg" / "user");
    }
    void TearDown() override { fs::remove_all(dir); }

    platform::ProcessOptions Options() {
        platform::ProcessOptions options;
        options.workingDirectory = dir.string();
        options.environment = {{"TMPDIR", (dir / "tmp").string()}, {"VARNEL_REGISTRY_ROOT", (dir / "reg").string()}};
        return options;
    }
    platform::CapturedRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), flayd);
        platform::CapturedRun run;
        EXPECT_TRUE(platform::runAndCapture(args, run, Options()));
        return run;
    }
    void MakeFile(const std::string& rel, std::size_t size) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << std::string(size, 'z');
    }
    std::vector<std::string> TempLeft() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir / "tmp")) out.push_back(e.path().filename().string());
        return out;
    }

    fs::path dir, root;
    std::string flayd;
};

TEST_F(ProgramTest, NoArgumentsGivesTheBannerTheShortUsageAnd201) {
    const auto run = Run({});
    EXPECT_EQ(run.status.code, 201);
    EXPECT_EQ(run.out,
              "\nQuorvane Discwright, Alpha Release 2.1\n"
              "DVD File Layout Description Editor (Console Interface), Version 1.0.1.0\n"
              "Copyright (C) Varnel. All rights reserved.\n\n"
              "Usage:  Flayd [switches] [options] [parameters] .VXQ output file\r\n"
              "   or   Flayd @<command-file>\r\n\r\n");
    const auto quiet = Run({"-nologo"});
    EXPECT_EQ(quiet.status.code, 201);
    EXPECT_EQ(quiet.out.rfind("Usage:", 0), 0u);
    EXPECT_TRUE(TempLeft().empty());
}

TEST_F(ProgramTest, FullUsageEndsWithTheExitCodeSummaryAndZero) {
    const auto run = Run({"-nologo", "-?", "-whatever"});
    EXPECT_EQ(run.status.code, 0);
    EXPECT_NE(run.out.find("the directory or its sub-directories will be removed from the .VXQ file.\n"
                           "\nExit code summary:\n    200:  User press Ctrl-break or Ctrl-C\n"
                           "\n    202:  Cannot load VXQ.DLL\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("\n    253:  Invalid DVD Root path\n\n\n"), std::string::npos);
    EXPECT_TRUE(TempLeft().empty());  // the command file left with the program
}

TEST_F(ProgramTest, MissingLibraryGives202WithoutBanner) {
    fs::create_directories(dir / "kit" / "bin");
    fs::copy_file(flayd, dir / "kit" / "bin" / "Flayd");
    platform::CapturedRun run;
    ASSERT_TRUE(platform::runAndCapture({(dir / "kit" / "bin" / "Flayd").string(), "-?"}, run, Options()));
    EXPECT_EQ(run.status.code, 202);
    EXPECT_EQ(run.out, "\nFlayd: Cannot load VXQ.DLL\n");
}

TEST_F(ProgramTest, ParseFailuresReportTheirTextAndCode) {
    const struct {
        std::vector<std::string> args;
        int code;
        std::string out;
    } cases[] = {
        {{"-change", "nothere.vxq"}, 208, "\nFlayd: Invalid file name: nothere.vxq\n"},
        {{"out.vxq", "-bogus=1"}, 210, "\nFlayd: Invalid argument: -bogus=1\n"},
        {{"-new"}, 209, "\nFlayd: Missing file name\n"},
        {{"@missing.txt"}, 207, "\nFlayd: Invalid command file: missing.txt\n"},
    };
    for (const auto& c : cases) {
        const auto run = Run(c.args);
        EXPECT_EQ(run.status.code, c.code) << c.args[0];
        EXPECT_EQ(run.out, c.out) << c.args[0];
    }
    EXPECT_TRUE(TempLeft().empty());
}

TEST_F(ProgramTest, NewChangeMergeAndVerifyOnATreeWithBlanks) {
    MakeFile("gameapp.bxe", 512);
    for (int d = 0; d < 5; ++d) {
        for (int f = 0; f < 40; ++f) {
            MakeFile("level " + std::to_string(d) + "/sub dir/file " + std::to_string(f) + ".bin", 10 + f);
        }
    }
    const std::string layout = (dir / "game layout.vxq").string();
    auto created = Run({"-nologo", "-new", layout, "-dr=" + root.string(), "-gn=My Game", "-fa=bin,2048"});
    ASSERT_EQ(created.status.code, 0) << created.out << created.err;
    std::string text = ReadWhole(layout);
    EXPECT_NE(text.find("GameName=My Game\r\n"), std::string::npos);
    EXPECT_NE(text.find("level 3\\sub dir\\file 7.bin,17,0,2048\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n[UserFiles]\r\n.,0,0,32\r\ngameapp.bxe,512,0,32\r\nlevel 0\\.,0,0,32\r\n"),
              std::string::npos);

    const auto verified = Run({"-nologo", "-verify", layout});
    EXPECT_EQ(verified.status.code, 0);
    EXPECT_EQ(verified.out, "\nVerifying ...\n\nNo Errors found.\n");

    // Hand edit through a parameter, then undo it, then append a new file, then rebuild.
    auto edited = Run({"-nologo", "-change", layout, "-uf=gameapp.bxe,999,1,64"});
    ASSERT_EQ(edited.status.code, 0) << edited.out << edited.err;
    EXPECT_NE(ReadWhole(layout).find("gameapp.bxe,999,1,64\r\n"), std::string::npos);
    ASSERT_EQ(Run({"-nologo", "-change", "-u", layout}).status.code, 0);
    EXPECT_NE(ReadWhole(layout).find("gameapp.bxe,512,0,32\r\n"), std::string::npos);
    MakeFile("late.dat", 3);
    ASSERT_EQ(Run({"-nologo", "-change", "-a", layout}).status.code, 0);
    EXPECT_NE(ReadWhole(layout).find("late.dat,3,0,32\r\n"), std::string::npos);
    ASSERT_EQ(Run({"-nologo", "-change", "-r", layout, "-rm=late.dat"}).status.code, 0);
    EXPECT_NE(ReadWhole(layout).find("late.dat,3,0,32\r\n"), std::string::npos);  // the rebuild brings it back

    // Merge: the input file's values win, the result lands in the second file.
    const std::string other = (dir / "other.vxq").string();
    ASSERT_EQ(Run({"-nologo", "-new", other, "-dr=" + root.string(), "-gn=Other Name", "-co=99"}).status.code, 0);
    const auto merged = Run({"-nologo", "-echo", "-merge", other, layout});
    ASSERT_EQ(merged.status.code, 0) << merged.out << merged.err;
    EXPECT_NE(merged.out.find("Saving merge result to file " + layout + "\n"), std::string::npos);
    text = ReadWhole(layout);
    EXPECT_NE(text.find("GameName=Other Name\r\n"), std::string::npos);
    EXPECT_NE(text.find("Company=99\r\n"), std::string::npos);
    EXPECT_TRUE(TempLeft().empty());
}

TEST_F(ProgramTest, WrongRevisionFailsChangeWith252AndVerifyReportsIt) {
    const std::string layout = (dir / "rev.vxq").string();
    std::ofstream(layout) << "[General]\r\nFileRevision=0x2\r\nDvdRoot=" << dir.string() << "\r\n";
    const auto changed = Run({"-nologo", "-change", layout});
    EXPECT_EQ(changed.status.code, 252);
    EXPECT_EQ(changed.out, "\nFlayd: Invalid VXQ Revision number\n");
    const auto verified = Run({"-nologo", "-verify", layout});
    EXPECT_EQ(verified.status.code, 0);
    EXPECT_EQ(verified.out, "\nVerifying ...\n\nInvalid VXQ File Revision \"2\".\n");
}

TEST_F(ProgramTest, AppendWithAMissingDvdRootGives253WithTheRoot) {
    fs::create_directories(root);
    const std::string layout = (dir / "l.vxq").string();
    ASSERT_EQ(Run({"-nologo", "-new", layout, "-dr=" + root.string()}).status.code, 0);
    fs::remove_all(root);
    const auto run = Run({"-nologo", "-change", "-a", layout});
    EXPECT_EQ(run.status.code, 253);
    EXPECT_EQ(run.out, "\nFlayd: Invalid DVD Root path: " + root.string() + "\n");
}

// The program on a pseudo-terminal of 12 rows: the usage pages after 10 lines.
class PtyRun {
public:
    PtyRun(const std::string& program, const std::vector<std::string>& args, const std::string& tmp) {
        struct winsize size = {};
        size.ws_row = 12;
        size.ws_col = 100;
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return;
        // Keys typed before the program reads them must arrive as bytes, whatever mode the
        // terminal is in at that moment: no line editing, no echo, no keyboard signals.
        struct termios mode;
        tcgetattr(slave, &mode);
        mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        mode.c_cc[VMIN] = 1;
        mode.c_cc[VTIME] = 0;
        tcsetattr(slave, TCSANOW, &mode);
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        platform::ProcessOptions options;
        options.stdinFd = options.stdoutFd = options.stderrFd = slave;
        options.environment = {{"TMPDIR", tmp}};
        process = platform::Process::start(argv, options);
        close(slave);
    }
    ~PtyRun() {
        if (process && process->running()) {
            process->sendSignal(SIGKILL);
            process->wait();
        }
        if (master >= 0) close(master);
    }
    // Reads until `text` has appeared (or the program has ended and nothing more comes).
    bool WaitFor(const std::string& text, std::size_t occurrences = 1) {
        auto count = [&] {
            std::size_t n = 0;
            for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
            return n;
        };
        for (int rounds = 0; rounds < 600 && count() < occurrences; ++rounds) {
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            output.append(buffer, static_cast<std::size_t>(got));
        }
        return count() >= occurrences;
    }
    void Type(const std::string& keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    // Reads what is there, waiting at most 100 ms; false when nothing more will come.
    bool ReadSome() {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) return true;
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) return false;
        output.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    // Collects the exit status, reading the output meanwhile; a program still running after a
    // minute is killed, which the status shows as a signal.
    platform::ExitStatus Finish() {
        for (int rounds = 0; rounds < 600; ++rounds) {
            if (auto status = process->tryWait()) {
                while (ReadSome() && rounds++ < 1200) {
                }
                return *status;
            }
            ReadSome();
        }
        process->sendSignal(SIGKILL);
        return process->wait();
    }

    int master = -1, slave = -1;
    std::optional<platform::Process> process;
    std::string output;
};

TEST_F(ProgramTest, PagerWaitsForAKeyOnATerminalAndCtrlCEndsTheListing) {
    {
        PtyRun run(flayd, {"-nologo", "-?"}, (dir / "tmp").string());
        ASSERT_TRUE(run.process);
        ASSERT_TRUE(run.WaitFor("Press a key ..."));
        // One page: the first line and ten more, then the prompt.
        EXPECT_NE(run.output.find("SWITCHES"), std::string::npos);
        EXPECT_NE(run.output.find("   -v | -verify"), std::string::npos);
        EXPECT_EQ(run.output.find("Verifies the paths"), std::string::npos);
        run.Type(" ");
        ASSERT_TRUE(run.WaitFor("Press a key ...", 2));
        EXPECT_NE(run.output.find("   -n | -new"), std::string::npos);
        run.Type("\x03");
        const auto status = run.Finish();
        EXPECT_TRUE(status.exited);
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(run.output.find("Exit code summary"), std::string::npos);
    }
    // Redirected output is not paged.
    const auto plain = Run({"-nologo", "-?"});
    EXPECT_EQ(plain.out.find("Press a key"), std::string::npos);
    EXPECT_TRUE(TempLeft().empty());
}

TEST_F(ProgramTest, InterruptEndsWith200AndRemovesTheCommandFile) {
    for (int signal : {SIGINT, SIGQUIT}) {
        PtyRun run(flayd, {"-nologo", "-?"}, (dir / "tmp").string());
        ASSERT_TRUE(run.process);
        ASSERT_TRUE(run.WaitFor("Press a key ..."));
        ASSERT_EQ(TempLeft().size(), 1u);  // the command file exists while the program runs
        EXPECT_EQ(TempLeft()[0].rfind("__KVX_cmd_", 0), 0u);
        run.process->sendSignal(signal);
        const auto status = run.Finish();
        EXPECT_TRUE(status.exited) << signal;
        EXPECT_EQ(status.code, 200) << signal;
        EXPECT_TRUE(TempLeft().empty()) << signal;
    }
}

}  // namespace
