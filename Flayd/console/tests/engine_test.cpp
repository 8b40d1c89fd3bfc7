// The command engine: argument collection, the argument-file tokenizer, the option parser and the
// command file it writes.

#include "Flayd/console/flayd_cmd.h"
#include "common/string_helpers.h"
#include "platform/drives/drive_table.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test runs with the current directory set to a fresh scratch directory, so relative names in
// the cases resolve there; the scratch settings keep any drive entry a test writes inside that
// directory.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old directory is kept so TearDown can go back to it; otherwise later tests would run
        // in a directory that the scratch object removes.
        saved = fs::current_path();
        fs::current_path(dir);
        // These four names exist so the parser's file checks pass for them; missing.vxq,
        // nothere.vxq and gone.vxq are left out, and so their cases end with 208.
        for (const char* name : {"base.vxq", "f.vxq", "a.vxq", "b.vxq"}) std::ofstream(dir / name) << "\n";
    }
    void TearDown() override { fs::current_path(saved); }
    // The absolute name the parser is expected to report for a name given relative to the scratch
    // directory, e.g. In("out.vxq") gives dir + "/out.vxq".
    std::string In(const std::string& name) { return (dir / name).string(); }

    // Declared first because members are built in declaration order: settings and dir both take
    // scratch.path().
    kit_test::ScratchDir scratch{"flayd-engine"};
    kit_test::ScratchSettings settings{scratch.path()};
    fs::path dir = scratch.path();
    fs::path saved;
};

struct ParseResult {
    unsigned long code = 0;
    std::string errorText;
    int command = -1;
    int subOptions = -1;
    std::string layoutFile, secondFile, commandFile;
};

// The words are taken by value because argv points into their buffers, which must live as long as
// cmd does.
ParseResult RunParse(std::vector<std::string> words) {
    std::vector<char*> argv;
    argv.reserve(words.size());
    for (std::string& word : words) argv.push_back(word.data());
    FlaydCmd cmd(static_cast<int>(argv.size()), argv.data(), false);
    ParseResult result;
    // A failure may come thrown as a code or only be recorded in the command; a thrown code wins,
    // otherwise GetErrorCode is used, and 0 means success.
    try {
        cmd.Parse();
    } catch (unsigned long code) {
        result.code = code;
    }
    if (result.code == 0) result.code = cmd.GetErrorCode();
    result.errorText = cmd.GetErrorText() ? cmd.GetErrorText() : "<none>";
    result.command = cmd.GetCommand();
    result.subOptions = cmd.GetSubOptions();
    result.layoutFile = cmd.GetLayoutFile() ? cmd.GetLayoutFile() : "";
    result.secondFile = cmd.GetSecondFile() ? cmd.GetSecondFile() : "";
    // Rows that expect no command file name one that was never set, and their text stays "".
    if (cmd.GetCommandFileName()) result.commandFile = kit_test::readFile(cmd.GetCommandFileName());
    return result;
}

// Rows show that order matters: "-new" before "-t=base.vxq" passes, after it fails with 210 naming
// "-new"; likewise "-change -r -a" fails at "-a". In the first row the two -uf values are numbered
// uf0 and uf1, the -fa value is quoted and -RemoveFile is written as rm0.
TEST_F(EngineTest, CommandLinesTable) {
    const std::string none = "<none>";
    const struct {
        std::vector<std::string> words;
        unsigned long code;
        std::string errorText;
        int command;
        int subOptions;
        std::string layoutFile, secondFile, commandFile;
    } cases[] = {
        {{"out.vxq", "-gn=Game", "-uf=a\\b.dat,0,0,0", "-uf=c.dat,0,0,0", "-fa=dat,32", "-RemoveFile=old.dat"},
         0,
         none,
         3,
         5,
         In("out.vxq"),
         "",
         "[CommandLine]\ngn=Game\nuf0=a\\b.dat,0,0,0\nuf1=c.dat,0,0,0\nfa0=\"dat,32\"\nrm0=old.dat\n"},
        {{"-fr=1", "out.vxq"}, 210, "-fr=1", 7, 5, "", "", ""},
        {{"-GAMENAME=x", "o.vxq"}, 0, none, 3, 5, In("o.vxq"), "", "[CommandLine]\nGAMENAME=x\n"},
        {{"-new", "-t=base.vxq", "out.vxq"}, 0, none, 3, 0, In("out.vxq"), In("base.vxq"), "[CommandLine]\n"},
        {{"-t=base.vxq", "out.vxq"}, 0, none, 3, 0, In("out.vxq"), In("base.vxq"), "[CommandLine]\n"},
        {{"-t=base.vxq", "-new", "out.vxq"}, 210, "-new", 3, 0, "", In("base.vxq"), ""},
        {{"-t=nothere.vxq", "out.vxq"}, 208, "-t=nothere.vxq", 3, 0, "", "", ""},
        {{"-t=", "o.vxq"}, 209, none, 7, 5, "", "", ""},
        {{"-t", "o.vxq"}, 210, "-t", 7, 5, "", "", ""},
        {{"-change", "-a", "-u", "f.vxq"}, 0, none, 4, 6, In("f.vxq"), "", "[CommandLine]\n"},
        {{"-change", "-a", "-r", "f.vxq"}, 0, none, 4, 1, In("f.vxq"), "", "[CommandLine]\n"},
        {{"-change", "-r", "-a", "f.vxq"}, 210, "-a", 4, 1, "", "", ""},
        {{"f.vxq", "-change"}, 209, none, 4, 5, "", "", ""},
        {{"-c", "missing.vxq", "-dr=/x"}, 208, "missing.vxq", 4, 0, In("missing.vxq"), "", "[CommandLine]\ndr=/x\n"},
        {{"-merge", "a.vxq", "b.vxq", "-gn=x"}, 0, none, 5, 5, In("b.vxq"), In("a.vxq"), ""},
        {{"-merge", "a.vxq"}, 209, none, 7, 5, "", "", ""},
        {{"x", "-merge", "a.vxq", "b.vxq"}, 210, "-merge", 7, 5, In("x"), "", ""},
        {{"-?", "-change", "f.vxq"}, 0, none, 1, 5, "", "", ""},
        {{"-verify", "f.vxq", "-gn=x"}, 0, none, 6, 5, In("f.vxq"), "", ""},
        {{"-verify"}, 209, none, 7, 5, "", "", ""},
        {{"-v", "gone.vxq"}, 208, "gone.vxq", 7, 5, "", "", ""},
        {{"a.vxq", "b.vxq"}, 210, "b.vxq", 7, 5, In("a.vxq"), "", ""},
        {{"-UserFiles=x", "-userfile=y", "-FileAlignment=z", "-rm=w", "o"},
         0,
         none,
         3,
         5,
         In("o"),
         "",
         "[CommandLine]\nuf0=x\nuf1=y\nfa0=\"z\"\nrm0=w\n"},
        {{"-gn=a\nDvdRoot=/", "o.vxq"}, 210, "-gn=a\nDvdRoot=/", 7, 5, "", "", ""},
        {{"-NoLogo", "--E"}, 201, none, 0, 5, "", "", ""},
        {{"nologo"}, 0, none, 3, 5, In("nologo"), "", "[CommandLine]\n"},
        {{"@"}, 207, "", 0, 0, "", "", ""},
        {{"@nothere.txt"}, 207, "nothere.txt", 0, 0, "", "", ""},
        {{}, 201, none, 0, 5, "", "", ""},
    };
    for (const auto& c : cases) {
        std::string label;
        // Each word is bracketed so a failing row names itself, e.g. [-t][o.vxq].
        for (const std::string& w : c.words) label += "[" + w + "]";
        const ParseResult r = RunParse(c.words);
        EXPECT_EQ(r.code, c.code) << label;
        EXPECT_EQ(r.errorText, c.errorText) << label;
        EXPECT_EQ(r.command, c.command) << label;
        EXPECT_EQ(r.subOptions, c.subOptions) << label;
        EXPECT_EQ(r.layoutFile, c.layoutFile) << label;
        EXPECT_EQ(r.secondFile, c.secondFile) << label;
        EXPECT_EQ(r.commandFile, c.commandFile) << label;
    }
}

// The file's words take the place of "@args.txt": gs comes before them and dn after. Quotes are
// stripped, and CR LF, blanks and tabs all separate words.
TEST_F(EngineTest, ArgumentFileWordsStandWhereTheAtArgumentStood) {
    std::ofstream(dir / "args.txt") << "-gn=\"Game Name\"\r\n  -co=01\tout.vxq\n";
    const ParseResult r = RunParse({"-gs=ABCD", "@args.txt", "-dn=2"});
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.layoutFile, In("out.vxq"));
    EXPECT_EQ(r.commandFile, "[CommandLine]\ngs=ABCD\ngn=Game Name\nco=01\ndn=2\n");
    // Naming the same argument file twice fails with 211, and its name is the error text.
    const ParseResult twice = RunParse({"@args.txt", "@args.txt"});
    EXPECT_EQ(twice.code, 211u);
    EXPECT_EQ(twice.errorText, "args.txt");
}

// Tokens are pulled until kind 0 comes back, and kind 2 tokens are dropped. The guard of 1000
// rounds bounds the loop if the tokenizer never reports its end, and each token is released after
// it is copied.
std::vector<std::pair<int, std::string>> Tokens(const std::string& text) {
    flayd::ArgumentFileTokenizer tokenizer(text);
    std::vector<std::pair<int, std::string>> out;
    for (int guard = 0; guard < 1000; ++guard) {
        char* token = nullptr;
        const int kind = tokenizer.Next(&token);
        if (kind == 0) break;
        if (kind != 2) out.emplace_back(kind, token ? token : "");
        FreeString(token);
    }
    return out;
}

// Only kind 1 tokens count as arguments, so an empty quoted string (kind 3) is left out.
std::vector<std::string> Arguments(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& [kind, token] : Tokens(text)) {
        if (kind == 1) out.push_back(token);
    }
    return out;
}

// Worked rows: "-fa=\"bin\",32" splits into "-fa=bin" and "\",32"; a lone word return is dropped,
// but returns and Return are kept; "tail\"" yields nothing at all.
TEST(ArgumentFileTokenizerTest, RulesTable) {
    using V = std::vector<std::string>;
    const struct {
        const char* text;
        V arguments;
    } cases[] = {
        {"-gn=\"xxx\"", {"-gn=xxx"}},
        {"\"a b  c\"", {"a b  c"}},
        {"\"/dvd dir/f.vxq\" next", {"/dvd dir/f.vxq", "next"}},
        {"-fa=\"bin\",32", {"-fa=bin", "\",32"}},
        {"\"\" x", {"x"}},
        {"\"abc \" y", {"y"}},
        {"-gn=\"\" z", {"z"}},
        {"return", {}},
        {"a return b", {"a", "b"}},
        {"returns Return", {"returns", "Return"}},
        {"\"open string\nnext \" after", {"open string", "next", "after"}},
        {"\"abc\tdef\"", {"def"}},
        {"one\ntwo\r\n\tthree", {"one", "two", "three"}},
        {"one two   three", {"one", "two", "three"}},
        {"tail\"", {}},
        {"\xe9t\xe9 ok", {"\xe9t\xe9", "ok"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Arguments(c.text), c.arguments) << c.text;
    // An empty quoted string is reported as kind 3.
    EXPECT_EQ(Tokens("\"\""), (std::vector<std::pair<int, std::string>>{{3, ""}}));
}

// Drive E is entered as an image mounted at dir/mnt. Backslashes become slashes, and a relative
// name is joined to the current directory without folding "..". A leading backslash means the
// native root, while "//e/", "E:\" and "e:" in either case all map onto the mount point.
TEST_F(EngineTest, MakeFullPathTable) {
    fs::create_directories(dir / "mnt");
    platform::SettingsStore store;
    platform::DriveEntry entry;
    entry.letter = 'E';
    entry.mountPoint = (dir / "mnt").string();
    entry.backend = platform::VolumeBackend::Image;
    ASSERT_TRUE(platform::setDriveEntry(store, entry));
    const std::string cwd = dir.string();
    const struct {
        const char* name;
        std::string full;
    } cases[] = {
        {"f.vxq", cwd + "/f.vxq"},
        {"sub\\f.vxq", cwd + "/sub/f.vxq"},
        {"..\\f.vxq", cwd + "/../f.vxq"},
        {"\\f.vxq", "/f.vxq"},
        {"/abs/x.vxq", "/abs/x.vxq"},
        {"//e/games/f.vxq", (dir / "mnt" / "games" / "f.vxq").string()},
        {"E:\\games\\f.vxq", (dir / "mnt" / "games" / "f.vxq").string()},
        {"e:f.vxq", (dir / "mnt" / "f.vxq").string()},
    };
    for (const auto& c : cases) {
        // Each result is released with FreeString once it has been compared.
        char* full = FlaydCmd::MakeFullPath(c.name);
        EXPECT_EQ(std::string(full), c.full) << c.name;
        FreeString(full);
    }
    // Inside a drive's mount directory the current drive is that drive: a root-relative name lies
    // on it, not on the native root.
    fs::create_directories(dir / "mnt" / "Games" / "G1");
    // TearDown restores the saved directory, so this move does not reach later tests.
    fs::current_path(dir / "mnt" / "Games" / "G1");
    char* full = FlaydCmd::MakeFullPath("\\Games\\G1\\sub\\f.vxq");
    EXPECT_EQ(std::string(full), (dir / "mnt" / "Games" / "G1" / "sub" / "f.vxq").string());
    FreeString(full);
    // An absolute name is not moved onto the drive, even while the current directory lies inside
    // its mount point.
    full = FlaydCmd::MakeFullPath("/abs/x.vxq");
    EXPECT_EQ(std::string(full), "/abs/x.vxq");
    FreeString(full);
}

}  // namespace
