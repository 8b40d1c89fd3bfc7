// The console editor run as a process: exit codes, output, the pager on a pseudo-terminal and
// Ctrl-C.

#include "platform/base/eintr.h"
#include "platform/drives/drive_table.h"
#include "platform/process/process.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/mount_table_file.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/wait_until.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        flayd = Flayd();
        root = dir / "dvd root";
        fs::create_directories(dir / "tmp");
        kit_test::makeDirectories(dir / "reg" / "machine");
        kit_test::makeDirectories(dir / "reg" / "user");
    }

    platform::ProcessOptions Options() {
        platform::ProcessOptions options;
        options.workingDirectory = dir.string();
        options.environment = {{"TMPDIR", (dir / "tmp").string()}, {"VARNEL_REGISTRY_ROOT", (dir / "reg").string()}};
        return options;
    }
    platform::CapturedRun Run(std::vector<std::string> args) { return Run(std::move(args), Options()); }
    // Runs the program with standard input on /dev/null and collects its output; a program still
    // running after the bound is killed (the status then shows the signal).
    static platform::CapturedRun Run(std::vector<std::string> args, const platform::ProcessOptions& base) {
        if (args.empty() || args[0].rfind('/', 0) != 0) args.insert(args.begin(), Flayd());
        platform::CapturedRun run;
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0) return run;
        if (pipe2(err, O_CLOEXEC) != 0) {
            close(out[0]);
            close(out[1]);
            return run;
        }
        const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        platform::ProcessOptions options = base;
        options.stdinFd = null;
        options.stdoutFd = out[1];
        options.stderrFd = err[1];
        auto process = platform::Process::start(args, options);
        close(out[1]);
        close(err[1]);
        close(null);
        EXPECT_TRUE(process.ok()) << args[0];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        std::string* sinks[2] = {&run.out, &run.err};
        int open = 2;
        while (process && open > 0 && std::chrono::steady_clock::now() < deadline) {
            if (poll(fds, 2, 100) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                char buffer[4096];
                const ssize_t got = platform::retryOnEintr([&] { return read(fds[i].fd, buffer, sizeof buffer); });
                if (got > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(got));
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        for (const auto& f : fds) {
            if (f.fd >= 0) close(f.fd);
        }
        if (process) {
            if (open > 0) {
                EXPECT_TRUE(process->sendSignal(SIGKILL));  // it overran the bound
            }
            run.status = process->wait();
        }
        return run;
    }
    static std::string Flayd() { return kit_test::besideSelf("Flayd"); }
    void MakeFile(const std::string& rel, std::size_t size) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << std::string(size, 'z');
    }
    std::vector<std::string> TempLeft() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir / "tmp")) out.push_back(e.path().filename().string());
        return out;
    }

    kit_test::ScratchDir scratch{"flayd-run"};
    fs::path dir = scratch.path();
    fs::path root;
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
    const auto run = Run({(dir / "kit" / "bin" / "Flayd").string(), "-?"}, Options());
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
        // A directory is no argument file, and a file whose read fails is none either.
        {{"@tmp"}, 207, "\nFlayd: Invalid command file: tmp\n"},
        {{"@/proc/self/mem"}, 207, "\nFlayd: Invalid command file: /proc/self/mem\n"},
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
    std::string text = kit_test::readFile(layout);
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
    EXPECT_NE(kit_test::readFile(layout).find("gameapp.bxe,999,1,64\r\n"), std::string::npos);
    ASSERT_EQ(Run({"-nologo", "-change", "-u", layout}).status.code, 0);
    EXPECT_NE(kit_test::readFile(layout).find("gameapp.bxe,512,0,32\r\n"), std::string::npos);
    MakeFile("late.dat", 3);
    ASSERT_EQ(Run({"-nologo", "-change", "-a", layout}).status.code, 0);
    EXPECT_NE(kit_test::readFile(layout).find("late.dat,3,0,32\r\n"), std::string::npos);
    ASSERT_EQ(Run({"-nologo", "-change", "-r", layout, "-rm=late.dat"}).status.code, 0);
    EXPECT_NE(kit_test::readFile(layout).find("late.dat,3,0,32\r\n"), std::string::npos);  // the rebuild brings it back

    // Merge: the input file's values win, the result lands in the second file.
    const std::string other = (dir / "other.vxq").string();
    ASSERT_EQ(Run({"-nologo", "-new", other, "-dr=" + root.string(), "-gn=Other Name", "-co=99"}).status.code, 0);
    const auto merged = Run({"-nologo", "-echo", "-merge", other, layout});
    ASSERT_EQ(merged.status.code, 0) << merged.out << merged.err;
    EXPECT_NE(merged.out.find("Saving merge result to file " + layout + "\n"), std::string::npos);
    text = kit_test::readFile(layout);
    EXPECT_NE(text.find("GameName=Other Name\r\n"), std::string::npos);
    EXPECT_NE(text.find("Company=99\r\n"), std::string::npos);
    EXPECT_TRUE(TempLeft().empty());
}

// User files named through links that lead out of the DVD root: the scan of -new leaves them out,
// -uf refuses them and -change does not keep the lines of a layout file that names them.
TEST_F(ProgramTest, UserFilesThatLeadOutOfTheDvdRootAreNeitherTakenNorKept) {
    MakeFile("gameapp.bxe", 512);
    std::ofstream(dir / "passwd") << "root:x:0:0";
    fs::create_directory_symlink(dir, root / "etc");
    fs::create_symlink(dir / "passwd", root / "passwd");
    const std::string layout = (dir / "links.vxq").string();
    const auto created = Run({"-nologo", "-new", layout, "-dr=" + root.string(), "-uf=passwd,1,1,32",
                              "-uf=etc\\passwd,1,1,32", "-uf=gameapp.bxe,7,1,32"});
    ASSERT_EQ(created.status.code, 0) << created.out << created.err;
    for (const std::string& refused :
         {std::string("\nInvalid Userfile file: passwd"), std::string("\nInvalid Userfile file: etc\\passwd"),
          "\nFile " + (root / "passwd").string() + " cannot be held in a layout file.\n",
          std::string("\nDirectory etc cannot be held in a layout file.\n")})
        EXPECT_NE(created.err.find(refused), std::string::npos) << created.err;
    const std::string lines = "\r\n[UserFiles]\r\ngameapp.bxe,7,1,32\r\n.,0,0,32\r\n";
    EXPECT_EQ(kit_test::readFile(layout).substr(kit_test::readFile(layout).find("\r\n[UserFiles]")), lines);

    std::ofstream(layout, std::ios::app) << "passwd,10,1,32\r\netc\\passwd,10,1,32\r\netc\\.,0,0,32\r\n";
    const auto changed = Run({"-nologo", "-change", layout});
    ASSERT_EQ(changed.status.code, 0) << changed.out << changed.err;
    for (const char* refused :
         {"\nInvalid Userfile file: passwd", "\nInvalid Userfile file: etc\\passwd", "\nInvalid Userfile file: etc\\."})
        EXPECT_NE(changed.err.find(refused), std::string::npos) << changed.err;
    EXPECT_EQ(kit_test::readFile(layout).substr(kit_test::readFile(layout).find("\r\n[UserFiles]")), lines);
}

namespace {

// The [UserFiles] section of a layout file's text, its lines as written.
std::string UserFileSection(const std::string& text) {
    const std::size_t at = text.find("\r\n[UserFiles]\r\n");
    return at == std::string::npos ? std::string() : text.substr(at);
}

}  // namespace

// Names that begin with a blank cannot come back from a layout file (its reader passes over the
// blanks at the start of a line): -new leaves them out and says so, and what it writes, -change
// reads back without a word. Lines of that kind that a layout holds are named by -verify as the
// load names them, and dropped by -change.
TEST_F(ProgramTest, WhatTheEditorWritesItReadsBack) {
    for (const char* rel : {"gameapp.bxe", " lead.bin", " sub/x.bin", "sub/ inner.bin", "trail .bin",
                            "gr\303\266\303\237e.bin", "semi;colon.bin", "quo\"te.bin", "[UserFiles]"})
        MakeFile(rel, 2);
    const std::string layout = (dir / "names.vxq").string();
    const auto created = Run({"-nologo", "-new", layout, "-dr=" + root.string()});
    ASSERT_EQ(created.status.code, 0) << created.out << created.err;
    EXPECT_EQ(created.err, "\nFile " + (root / " lead.bin").string() + " cannot be held in a layout file.\n" +
                               "\nDirectory  sub cannot be held in a layout file.\n");
    const std::string lines = UserFileSection(kit_test::readFile(layout));
    EXPECT_EQ(lines,
              "\r\n[UserFiles]\r\n.,0,0,32\r\n[UserFiles],2,0,32\r\ngameapp.bxe,2,0,32\r\n"
              "gr\303\266\303\237e.bin,2,0,32\r\nquo\"te.bin,2,0,32\r\nsemi;colon.bin,2,0,32\r\n"
              "trail .bin,2,0,32\r\nsub\\.,0,0,32\r\nsub\\ inner.bin,2,0,32\r\n");
    const auto changed = Run({"-nologo", "-change", layout, "-gn=ABCD"});
    ASSERT_EQ(changed.status.code, 0) << changed.out << changed.err;
    EXPECT_EQ(changed.err, "");
    EXPECT_EQ(UserFileSection(kit_test::readFile(layout)), lines);
    EXPECT_EQ(Run({"-nologo", "-verify", layout}).out, "\nVerifying ...\n\nNo Errors found.\n");

    // Lines that began with a blank, as an earlier writer left them. (" sub\\." reads back as the
    // entry of the directory "sub", which the list holds already.)
    std::ofstream(layout, std::ios::app) << " lead.bin,2,0,32\r\n sub\\.,0,0,32\r\n sub\\x.bin,2,0,32\r\n";
    const auto verified = Run({"-nologo", "-verify", layout});
    EXPECT_EQ(verified.status.code, 0);
    EXPECT_EQ(verified.out, "\nVerifying ...\n\nInvalid Userfile file: lead.bin\nInvalid Userfile file: sub\\x.bin\n");
    const auto dropped = Run({"-nologo", "-change", layout, "-gn=ABCD"});
    ASSERT_EQ(dropped.status.code, 0) << dropped.out << dropped.err;
    EXPECT_EQ(dropped.err, "\nInvalid Userfile file: lead.bin\nInvalid Userfile file: sub\\x.bin");
    EXPECT_EQ(UserFileSection(kit_test::readFile(layout)), lines);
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

// A FIFO or a device node named as the layout file is no layout file: the save ends with 251 and
// its text at once, and the node stays what it is. A link is followed to the file it names.
TEST_F(ProgramTest, NewOntoAFifoOrADeviceFailsWith251AndLeavesItAlone) {
    fs::create_directories(root);
    const fs::path fifo = dir / "fifo.vxq";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<fs::path> refused = {fifo};
    if (mknod((dir / "null.vxq").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) refused.push_back(dir / "null.vxq");
    for (const fs::path& target : refused) {
        const fs::file_type type = fs::symlink_status(target).type();
        const auto run = Run({"-nologo", "-new", target.string(), "-dr=" + root.string()});
        EXPECT_EQ(run.status.code, 251) << target;
        EXPECT_EQ(run.out, "\nFlayd: Cannot save file\n") << target;
        EXPECT_EQ(fs::symlink_status(target).type(), type) << target;
    }
    kit_test::writeFile(dir / "real.vxq", "old");
    fs::create_symlink(dir / "real.vxq", dir / "link.vxq");
    ASSERT_EQ(Run({"-nologo", "-new", (dir / "link.vxq").string(), "-dr=" + root.string()}).status.code, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.vxq"));
    EXPECT_NE(kit_test::readFile(dir / "real.vxq").find("[UserFiles]"), std::string::npos);
    EXPECT_TRUE(TempLeft().empty());
}

// A layout its owner made read-only stays as it is: -new, -change and -merge end with 251 and its
// text, whoever runs them (these tests may run as root, who could write it all the same).
TEST_F(ProgramTest, AReadOnlyLayoutIsKeptByNewChangeAndMerge) {
    MakeFile("gameapp.bxe", 512);
    const std::string layout = (dir / "kept.vxq").string();
    const std::string other = (dir / "other.vxq").string();
    ASSERT_EQ(Run({"-nologo", "-new", layout, "-dr=" + root.string(), "-gn=Kept"}).status.code, 0);
    ASSERT_EQ(Run({"-nologo", "-new", other, "-dr=" + root.string(), "-gn=Other"}).status.code, 0);
    const std::string before = kit_test::readFile(layout);
    for (const fs::perms mode : {fs::perms(0444), fs::perms(0466)}) {
        fs::permissions(layout, mode);
        const std::vector<std::vector<std::string>> commands = {
            {"-nologo", "-new", layout, "-dr=" + root.string()},
            {"-nologo", "-change", layout, "-gn=Changed"},
            {"-nologo", "-merge", other, layout},
        };
        for (const auto& command : commands) {
            const auto run = Run(command);
            EXPECT_EQ(run.status.code, 251) << command[1];
            EXPECT_EQ(run.out, "\nFlayd: Cannot save file\n") << command[1];
            EXPECT_EQ(kit_test::readFile(layout), before) << command[1];
            EXPECT_EQ(fs::status(layout).permissions(), mode) << command[1];
        }
    }
    EXPECT_TRUE(TempLeft().empty());
    // With its owner's write permission back, it is saved as before.
    fs::permissions(layout, fs::perms(0644));
    ASSERT_EQ(Run({"-nologo", "-change", layout, "-gn=Changed"}).status.code, 0);
    EXPECT_NE(kit_test::readFile(layout).find("GameName=Changed\r\n"), std::string::npos);
}

// A DVD root on a `fat` drive whose volume is not mounted on its directory is no DVD root, though
// the bare directory beneath holds a tree of that name: 253, and no layout. Mounted, it is one.
TEST_F(ProgramTest, ADvdRootOnAFatDriveWithNothingMountedIsNotAccessible) {
    const fs::path mount = dir / "emu drive";
    const std::string image = (dir / "emu.img").string();
    std::ofstream(image) << "image";
    fs::create_directories(mount / "Games" / "G1");
    std::ofstream(mount / "Games" / "G1" / "gameapp.bxe") << "app";
    platform::SettingsStore store({(dir / "reg" / "machine").string(), (dir / "reg" / "user").string()}, true);
    ASSERT_TRUE(platform::setDriveEntry(store, {'F', mount.string(), image, 0, platform::VolumeBackend::Fat}));
    kit_test::MountTableFile mounts;
    platform::ProcessOptions options = Options();
    options.environment.push_back(mounts.environment());
    const std::string layout = (dir / "g1.vxq").string();

    const auto refused = Run({"-nologo", "-new", layout, "-dr=F:\\Games\\G1"}, options);
    EXPECT_EQ(refused.status.code, 253);
    EXPECT_EQ(refused.out, "\nFlayd: Invalid DVD Root path: F:\\Games\\G1\n");
    EXPECT_FALSE(fs::exists(layout));

    mounts.mount(mount.string(), image);
    const auto created = Run({"-nologo", "-new", layout, "-dr=F:\\Games\\G1"}, options);
    ASSERT_EQ(created.status.code, 0) << created.out << created.err;
    EXPECT_NE(kit_test::readFile(layout).find("\r\ngameapp.bxe,3,0,32\r\n"), std::string::npos);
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

// The program in a session of its own on a pseudo-terminal that is its controlling terminal, as
// when it is started in a terminal window made for it: it owns its terminal, keys typed on the
// master side reach it through the line discipline (Ctrl-C and Ctrl-\ included). Every wait is
// bounded; a program that is still running when the object goes is killed.
class PtyRun {
public:
    PtyRun(const std::string& program, const std::vector<std::string>& args,
           const std::vector<std::string>& environment, unsigned short rows) {
        std::vector<std::string> argvText{program};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        argv.reserve(argvText.size());
        for (std::string& a : argvText) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envText = environment;
        for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
        std::vector<char*> envp;
        envp.reserve(envText.size());
        for (std::string& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);

        struct winsize size = {};
        size.ws_row = rows;
        size.ws_col = 100;
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (pid < 0) master = -1;
    }
    ~PtyRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }
    bool started() const { return pid > 0 && master >= 0; }

    // Reads until `text` has appeared `occurrences` times; false when the program ended first or
    // it did not come within the bound.
    bool WaitFor(const std::string& text, std::size_t occurrences = 1) {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (Count(text) < occurrences) {
            if (std::chrono::steady_clock::now() > deadline || !ReadSome()) return Count(text) >= occurrences;
        }
        return true;
    }
    // Waits until the terminal reads single keys with keyboard signals off (the pager's key read).
    bool WaitForSingleKeyMode() {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        for (;;) {
            struct termios mode {};
            if (tcgetattr(master, &mode) == 0 && (mode.c_lflag & (ICANON | ISIG | ECHO)) == 0) return true;
            if (std::chrono::steady_clock::now() > deadline || !ReadSome(10)) return false;
        }
    }
    void Type(const std::string& keys) {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Sends `signal` to the program and collects its exit status as Finish does, sending the signal
    // anew while the program runs on (see Finish).
    platform::ExitStatus EndBy(int signal) {
        kill(pid, signal);
        return WaitForEnd([&] { kill(pid, signal); });
    }
    // Collects the exit status, reading the output meanwhile; a program still running after the
    // bound is killed, which the status shows as a signal. `again` is typed anew while the program
    // runs on: a checking run time (ThreadSanitizer) holds the signal of a Ctrl-C back until the
    // program reaches a call it watches, which a Ctrl-C typed just before the program's blocking
    // read never reaches.
    platform::ExitStatus Finish(const std::string& again = "") {
        return WaitForEnd([&] {
            // (the terminal may be gone by now: a failed write is no failure)
            if (!again.empty()) (void)!write(master, again.data(), again.size());
        });
    }

    std::string output;

private:
    static constexpr std::chrono::seconds kBound{30};

    // Waits for the end of the program (bounded, then it is killed), reading its output and doing
    // `again` every tenth round of 20 ms while it runs.
    platform::ExitStatus WaitForEnd(const std::function<void()>& again) {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        int raw = 0;
        for (int round = 1; pid > 0; ++round) {
            if (round % 10 == 0) again();
            const pid_t done = waitpid(pid, &raw, WNOHANG);
            if (done == pid) {
                pid = 0;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &raw, 0);
                pid = 0;
                break;
            }
            ReadSome(20);
        }
        while (ReadSome(0)) {
        }
        platform::ExitStatus status;
        status.exited = WIFEXITED(raw);
        status.code = status.exited ? WEXITSTATUS(raw) : 0;
        status.signalled = WIFSIGNALED(raw);
        status.signal = status.signalled ? WTERMSIG(raw) : 0;
        return status;
    }

    std::size_t Count(const std::string& text) const {
        std::size_t n = 0;
        for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
        return n;
    }
    // Reads what is there, waiting at most `wait` ms; false once the terminal has hung up (the
    // program and everything it started have closed their side) or nothing came within the wait
    // while waiting was 0.
    bool ReadSome(int wait = 100) {
        struct pollfd p = {master, POLLIN, 0};
        const int ready = platform::retryOnEintr([&] { return poll(&p, 1, wait); });
        if (ready == 0) return wait > 0;
        if (ready < 0) return false;
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) return false;
        output.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    int master = -1;
    pid_t pid = -1;
};

TEST_F(ProgramTest, PagerWaitsForAKeyWithKeyboardSignalsOffAndCtrlCEndsTheListing) {
    {
        PtyRun run(flayd, {"-nologo", "-?"}, {"TMPDIR=" + (dir / "tmp").string()}, 12);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.WaitFor("Press a key ...")) << run.output;
        ASSERT_TRUE(run.WaitForSingleKeyMode());
        // One page: the first line and ten more, then the prompt.
        EXPECT_NE(run.output.find("SWITCHES"), std::string::npos);
        EXPECT_NE(run.output.find("   -v | -verify"), std::string::npos);
        EXPECT_EQ(run.output.find("Verifies the paths"), std::string::npos);
        run.Type(" ");
        ASSERT_TRUE(run.WaitFor("Press a key ...", 2)) << run.output;
        EXPECT_NE(run.output.find("Verifies the paths"), std::string::npos);
        EXPECT_NE(run.output.find("\r               \r"), std::string::npos);  // the prompt erased
        ASSERT_TRUE(run.WaitForSingleKeyMode());
        // Ctrl-C while the pager reads its key is a key: the listing ends, the program does not.
        run.Type("\x03");
        // The program owns its terminal: it keeps the window open until Enter.
        ASSERT_TRUE(run.WaitFor("Program Finished - Hit <Enter> to continue")) << run.output;
        // (the terminal turns each line feed into a carriage return and a line feed)
        EXPECT_NE(run.output.find("\r\n------------------------------------------\r\n"), std::string::npos);
        run.Type("\n");
        const auto status = run.Finish();
        EXPECT_TRUE(status.exited);
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(run.output.find("Exit code summary"), std::string::npos);
    }
    // Redirected output is not paged and gets no closing prompt.
    const auto plain = Run({"-nologo", "-?"});
    EXPECT_EQ(plain.status.code, 0);
    EXPECT_EQ(plain.out.find("Press a key"), std::string::npos);
    EXPECT_EQ(plain.out.find("Program Finished"), std::string::npos);
    EXPECT_TRUE(TempLeft().empty());
}

TEST_F(ProgramTest, CtrlCAndCtrlBreakEndWith200AndRemoveTheCommandFile) {
    // Ctrl-\ is the terminal's Ctrl-Break: it raises SIGQUIT.
    for (const char* key : {"\x03", "\x1c"}) {
        // Tall enough for the whole text: the program goes straight to its closing prompt.
        PtyRun run(flayd, {"-nologo", "-?"}, {"TMPDIR=" + (dir / "tmp").string()}, 200);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.WaitFor("Hit <Enter> to continue")) << run.output;
        const auto left = TempLeft();
        ASSERT_EQ(left.size(), 1u);  // the command file exists while the program runs
        EXPECT_EQ(left[0].rfind("__KVX_cmd_", 0), 0u);
        run.Type(key);
        const auto status = run.Finish(key);
        EXPECT_TRUE(status.exited) << int(key[0]);
        EXPECT_EQ(status.code, 200) << int(key[0]);
        EXPECT_TRUE(TempLeft().empty()) << int(key[0]);
    }
}

// Ended by SIGTERM (the system) or SIGHUP (the loss of its terminal, sent here as a signal: the
// console facility's own test closes a terminal), the program ends by that signal, and its command
// file goes with it; the layout stays as it was.
TEST_F(ProgramTest, TerminationAndHangUpRemoveTheCommandFile) {
    MakeFile("gameapp.bxe", 5);
    const std::string layout = (dir / "kept.vxq").string();
    ASSERT_EQ(Run({"-nologo", "-new", layout, "-dr=" + root.string()}).status.code, 0);
    const std::string before = kit_test::readFile(layout);
    for (const int signal : {SIGTERM, SIGHUP}) {
        // Verified, the program waits at its closing prompt with the command file in place.
        PtyRun run(flayd, {"-nologo", "-verify", layout}, {"TMPDIR=" + (dir / "tmp").string()}, 200);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.WaitFor("Hit <Enter> to continue")) << run.output;
        const auto left = TempLeft();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].rfind("__KVX_cmd_", 0), 0u);
        const auto status = run.EndBy(signal);
        EXPECT_TRUE(status.signalled) << signal << ": exit code " << status.code << "\n" << run.output;
        EXPECT_EQ(status.signal, signal);
        EXPECT_TRUE(TempLeft().empty()) << signal;
        EXPECT_EQ(kit_test::readFile(layout), before) << signal;
    }
}

TEST_F(ProgramTest, HelpOpensTheInstalledDocumentAndEndsWithZeroAtOnce) {
    // The viewer stays until the test lets it go; the program does not wait for it.
    const fs::path bin = dir / "viewer";
    const fs::path gate = dir / "viewer-gate";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open")
        << "#!/bin/sh\ni=0\nwhile [ ! -e '" << gate.string()
        << "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\nprintf '%s\\n' \"$@\" > '"
        << (dir / "opened.part").string() << "'\nmv '" << (dir / "opened.part").string() << "' '"
        << (dir / "opened").string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    auto options = Options();
    options.environment.emplace_back("PATH", bin.string() + ":" + (path ? path : ""));
    const auto run = Run({"-nologo", "-help", "-bogus"}, options);
    EXPECT_EQ(run.status.code, 0);
    EXPECT_FALSE(fs::exists(dir / "opened")) << "the program waited for the viewer";
    kit_test::writeFile(gate, "");
    EXPECT_TRUE(kit_test::waitUntil([&] { return fs::exists(dir / "opened"); })) << "the viewer did not run";
    const std::string opened = kit_test::readFile(dir / "opened");
    const fs::path document = fs::path(flayd).parent_path().parent_path() / "share" / "help" / "Flayd.html";
    EXPECT_EQ(opened, document.string() + "\n");
    EXPECT_TRUE(fs::is_regular_file(document));
    EXPECT_TRUE(TempLeft().empty());
}

}  // namespace
