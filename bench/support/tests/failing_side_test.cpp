// The benchmarks against a side that fails: a copy of each benchmark runs in a scratch bin
// directory where the program it times is replaced by a script that fails, in each of the ways a
// run can fail, or that ends well having done nothing or too little. The benchmark must say so on
// an error line, print no figure that rests on that side, go on with the figures that do not, and
// end with 1, leaving nothing behind: no process it started, nothing in its $TMPDIR.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/process/process.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// A program replaced by a failing script: beside the benchmark, or first on PATH.
struct Fake {
    const char* program;
    bool onPath;
    const char* script;  // the body, after "#!/bin/sh"; @BUILT@ stands for the build's bin directory
};

struct Case {
    const char* label;
    const char* benchmark;
    std::vector<std::string> args;
    Fake fake;
    std::vector<std::string> environment;  // NAME=VALUE
    std::vector<std::string> missing;      // figures that rest on the failing side
    std::vector<std::string> present;      // figures that do not
};

// Test names show the label, not the bytes of the case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

// The benchmark copied into <scratch>/bin beside links to every other program of the build, with
// the build's lib beside it, and the fake in bin or in a directory of its own put first on PATH.
class CopiedBuild {
public:
    explicit CopiedBuild(const Case& c) : scratch_("failing-side") {
        const fs::path built = fs::path(kit_test::besideSelf(c.benchmark)).parent_path();
        bin_ = scratch_.makeDir("bin");
        fs::create_directory_symlink(fs::canonical(built / ".." / "lib"), scratch_.file("lib"));
        for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
            const std::string name = entry.path().filename().string();
            if (name == c.benchmark || name == c.fake.program) continue;
            fs::create_symlink(entry.path(), fs::path(bin_) / name);
        }
        fs::copy_file(built / c.benchmark, fs::path(bin_) / c.benchmark);
        const std::string fakeDir = c.fake.onPath ? scratch_.makeDir("fakes") : bin_;
        const std::string fake = fakeDir + "/" + c.fake.program;
        std::string script = c.fake.script;
        for (size_t at = script.find("@BUILT@"); at != std::string::npos; at = script.find("@BUILT@"))
            script.replace(at, 7, built.string());
        kit_test::writeFile(fake, "#!/bin/sh\n" + script + "\n");
        fs::permissions(fake, fs::perms::owner_all);
        if (c.fake.onPath) path_ = fakeDir + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        tmp_ = scratch_.makeDir("tmp");
    }
    std::string benchmark(const Case& c) const { return bin_ + "/" + c.benchmark; }
    const std::string& path() const { return path_; }  // "" when PATH stays as it is
    const std::string& tmp() const { return tmp_; }    // the benchmark's $TMPDIR

private:
    kit_test::ScratchDir scratch_;
    std::string bin_;
    std::string path_;
    std::string tmp_;
};

// The processes whose parent is this one. While this process is the subreaper of what it starts,
// a process that a benchmark started and left running when it ended becomes one of them.
std::vector<int> Children() {
    std::vector<int> found;
    const std::string self = std::to_string(::getpid());
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: the command may hold blanks and parentheses.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self) found.push_back(std::stoi(pid));
    }
    return found;
}

// What a process is ("Xvfb"), for the failure message.
std::string CommandOf(int pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool hasFigure(const std::string& out, const std::string& name) {
    for (const std::string& line : kit_test::lines(out))
        if (line.rfind("figure: " + name + " = ", 0) == 0) return true;
    return false;
}

std::vector<std::string> errorLines(const std::string& out) {
    std::vector<std::string> found;
    for (const std::string& line : kit_test::lines(out))
        if (line.rfind("error: ", 0) == 0) found.push_back(line);
    return found;
}

class FailingSide : public testing::TestWithParam<Case> {};

TEST_P(FailingSide, PrintsAnErrorNoFigureOfItAndEndsWithOne) {
    const Case& c = GetParam();
    const CopiedBuild build(c);
    platform::ProcessOptions options;
    options.environment.push_back({"TMPDIR", build.tmp()});
    if (!build.path().empty()) options.environment.push_back({"PATH", build.path()});
    for (const std::string& assignment : c.environment) {
        const std::size_t eq = assignment.find('=');
        options.environment.push_back({assignment.substr(0, eq), assignment.substr(eq + 1)});
    }
    std::vector<std::string> argv = {build.benchmark(c)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // What the benchmark leaves running when it ends comes to this process.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    platform::CapturedRun run;
    ASSERT_TRUE(platform::runAndCapture(argv, run, options));
    SCOPED_TRACE("standard output:\n" + run.out + "\nstandard error:\n" + run.err);
    for (const int left : Children()) {
        ADD_FAILURE() << "the benchmark left " << CommandOf(left) << " (process " << left << ") running";
        ::kill(left, SIGKILL);
        ::waitpid(left, nullptr, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    for (const fs::directory_entry& left : fs::directory_iterator(build.tmp()))
        ADD_FAILURE() << "the benchmark left " << left.path() << " in its $TMPDIR";

    EXPECT_TRUE(run.status.exited);
    EXPECT_EQ(run.status.code, 1);
    const std::vector<std::string> errors = errorLines(run.out);
    ASSERT_FALSE(errors.empty());
    bool named = false;
    for (const std::string& line : errors) named = named || line.find(c.fake.program) != std::string::npos;
    EXPECT_TRUE(named) << "no error line names " << c.fake.program;
    for (const std::string& figure : c.missing) EXPECT_FALSE(hasFigure(run.out, figure)) << figure;
    for (const std::string& figure : c.present) EXPECT_TRUE(hasFigure(run.out, figure)) << figure;
}

const Fake kExits1{"Flayd", false, "exit 1"};
const Fake kKilled{"Flayd", false, "kill -KILL $$"};
const Fake kMakesNothing{"Flayd", false, "exit 0"};
// Flayd that ends well having written one byte into the layout it was given.
const Fake kWritesOneByte{"Flayd", false, "for a in \"$@\"; do case \"$a\" in *.vxq) printf x > \"$a\";; esac; done"};
// Flayd that makes layouts and verifies nothing: -verify ends at once, printing nothing.
const Fake kVerifiesNothing{"Flayd", false,
                            "case \" $* \" in *\" -verify \"*) exit 0;; esac\nexec @BUILT@/Flayd \"$@\""};
// Flayd whose -verify prints its first line and ends there.
const Fake kVerifiesHalf{"Flayd", false,
                         "case \" $* \" in *\" -verify \"*) printf '\\nVerifying ...\\n\\n'; exit 0;; esac\n"
                         "exec @BUILT@/Flayd \"$@\""};

const std::vector<std::string> kFlaydFigures = {"flayd_new_vs_find", "flayd_change_vs_find"};
const std::vector<std::string> kLibraryFigures = {"vxq_scan_save_vs_find", "vxq_load_vs_find",
                                                  "vxq_load_growth_half_to_full"};
const std::vector<std::string> kListFigures = {"verify_alignment_table_growth", "uf_words_growth",
                                               "uf_missing_paths_growth", "fa_words_growth"};

Case Scan(const char* label, Fake fake, std::vector<std::string> missing, std::vector<std::string> present) {
    return {label, "vxq_scan_bench", {"300", "1"}, fake, {}, std::move(missing), std::move(present)};
}

const std::vector<std::string> kVerifyFigures = {"flayd_verify_vs_find", "flayd_verify_drive_form_vs_find",
                                                 "flayd_verify_vs_stat_floor"};

Case Verify(const char* label, Fake fake) {
    return {label, "flayd_verify_bench", {"1000", "1"}, fake, {}, kVerifyFigures, {}};
}

Case Lists(const char* label, Fake fake) {
    return {label, "layout_lists_bench", {"1", "100"}, fake, {}, kListFigures, {}};
}

Case Filesink(const char* label, Fake fake, std::vector<std::string> missing, std::vector<std::string> present) {
    return {
        label, "filesink_bench", {"1"}, fake, {"FILESINK_BENCH_BYTES=1048576"}, std::move(missing), std::move(present)};
}

// No serial rounds: that figure is missing too, and the case stays short.
Case Flashload(const char* label, Fake fake) {
    return {label,      "flashload_bench",
            {"1", "0"}, fake,
            {},         {"flashpush_tcp_load_vs_plain_load", "flashpush_tcp_load_vs_one_send_per_message"},
            {}};
}

INSTANTIATE_TEST_SUITE_P(
    Benchmarks, FailingSide,
    testing::Values(
        Scan("scan_flayd_exits_1", kExits1, kFlaydFigures, kLibraryFigures),
        Scan("scan_flayd_killed", kKilled, kFlaydFigures, kLibraryFigures),
        Scan("scan_flayd_makes_nothing", kMakesNothing, kFlaydFigures, kLibraryFigures),
        Scan("scan_flayd_writes_one_byte", kWritesOneByte, kFlaydFigures, kLibraryFigures),
        Scan("scan_find_exits_1", Fake{"find", true, "exit 1"},
             {"vxq_scan_save_vs_find", "vxq_load_vs_find", "flayd_new_vs_find", "flayd_change_vs_find"},
             {"vxq_load_growth_half_to_full"}),
        Lists("lists_flayd_exits_1", kExits1), Lists("lists_flayd_makes_nothing", kMakesNothing),
        Verify("verify_flayd_exits_1", kExits1), Verify("verify_flayd_verifies_nothing", kVerifiesNothing),
        Verify("verify_flayd_verifies_half", kVerifiesHalf),
        Filesink("filesink_exits_1", Fake{"Filesink", false, "exit 1"},
                 {"filesink_vs_socat", "filesink_vs_socat_b131072", "filesink_vs_nc"}, {}),
        Filesink("filesink_socat_exits_1", Fake{"socat", true, "exit 1"},
                 {"filesink_vs_socat", "filesink_vs_socat_b131072"}, {"filesink_vs_nc"}),
        Filesink("filesink_nc_killed", Fake{"nc", true, "kill -KILL $$"}, {"filesink_vs_nc"},
                 {"filesink_vs_socat", "filesink_vs_socat_b131072"}),
        Flashload("flashload_flashpush_exits_1", Fake{"Flashpush", false, "exit 1"}),
        Flashload("flashload_flashpush_loads_nothing", Fake{"Flashpush", false, "exit 0"}),
        // A benchmark abandoned at its start still lets go of its X server and its scratch trees.
        Case{"flaydgui_exits_1", "flaydgui_bench", {"1", "10"}, Fake{"FlaydGUI", false, "exit 1"}, {}, {}, {}},
        Case{"settings_get_exits_1", "settings_get_bench", {"1"}, Fake{"GetHostName", false, "exit 1"}, {}, {}, {}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

}  // namespace
