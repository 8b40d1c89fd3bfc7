// Carrying out command files (section CommandLine).

#include "layout_test_support.h"

namespace layout_test {
namespace {

class CommandFileTest : public LayoutTest {
protected:
    // Writes the lines under a [CommandLine] header to cmd.ini and applies that file with the
    // recorder's callbacks; reset is passed through and the command file's result returned.
    bool Apply(const std::string& lines, bool reset = false) {
        kit_test::writeFile(dir / "cmd.ini", "[CommandLine]\n" + lines);
        return d->ApplyCommandFile((dir / "cmd.ini").c_str(), reset, Recorder::Message, Recorder::Progress, &rec);
    }
};

TEST_F(CommandFileTest, HeaderKeysTable) {
    const struct {
        const char* lines;
        const char* gameName;
        int userStart;
        bool placement;
    } cases[] = {
        {"gn=Short\n", "Short", 0, true},
        {"gn=Short\nGameName=Long\n", "Long", 0, true},
        {"GameName=Long Game Name\ngn=Other\n", "Other", 0, true},  // the long key gives the default
        {"us=0x100\nUserStart=0x200\n", "Long Game Name", 0x100, true},
        {"UserStart=512\n", "Long Game Name", 512, true},
        {"pl=end\n", "Long Game Name", 0, false},
        {"Placement=END\n", "Long Game Name", 0, false},
    };
    // Each case starts from a fresh description, so no value from an earlier case carries over.
    for (const auto& c : cases) {
        DestroyVXQ(d);
        d = CreateVXQ();
        ASSERT_TRUE(Apply(c.lines)) << c.lines;
        EXPECT_STREQ(d->GetGameName(), c.gameName) << c.lines;
        EXPECT_EQ(d->GetUserStart(), c.userStart) << c.lines;
        EXPECT_EQ(d->GetPlacement(), c.placement) << c.lines;
        // Header keys alone leave the description unmodified, unlike alignment entries, which mark
        // it modified.
        EXPECT_FALSE(d->IsModified()) << c.lines;
    }
}

TEST_F(CommandFileTest, AlignmentEntriesEndAtTheFirstGap) {
    // fa0 to fa2 are taken; fa3 has an empty value, so reading stops there and fa5 is never
    // reached.
    ASSERT_TRUE(Apply("fa0=bin,32\nfa1=\"bxe,0x20\"\nFileAlignment2=\"   \",2048\nfa3=,,\nfa5=zzz,1\n"));
    ASSERT_EQ(d->GetFileAlignmentCount(), 3);
    const char* extension = nullptr;
    int alignment = 0;
    d->GetFileAlignment(1, &extension, &alignment);
    // The quoted value keeps its comma inside and is split after unquoting, with "0x20" read as
    // 32.
    EXPECT_STREQ(extension, "bxe");
    EXPECT_EQ(alignment, 32);
    d->GetFileAlignment(2, &extension, &alignment);
    EXPECT_STREQ(extension, "   ");
    EXPECT_EQ(alignment, 2048);
    EXPECT_TRUE(d->IsModified());
    // Three taken entries give the progress 1, 33, 66, 100.
    EXPECT_EQ(rec.progress, (std::vector<int>{1, 33, 66, 100}));

    DestroyVXQ(d);
    d = CreateVXQ();
    // fa1 is missing, so only fa0 is taken and fa2 is never reached.
    ASSERT_TRUE(Apply("fa0=bin,32\nfa2=dat,64\n"));
    EXPECT_EQ(d->GetFileAlignmentCount(), 1);
}

TEST_F(CommandFileTest, UserFilesTakeTheRealSizeUnlessHandEdited) {
    MakeFile("data/a.bin", 77);
    MakeFile("b.bin", 5);
    MakeFile("deep/only.bin", 5);
    const std::string lines = "dr=" + root.string() +
                              "\nuf0=data\\a.bin,1,0,32\nUserFiles1=b.bin,999,1,16\nuf2=nothere.bin,1,0,0\n"
                              "uf3=only.bin,1,0,0\nuf4=..\\cmd.ini,1,0,0\nrm0=zzz.bin\n";
    // Messages on channel 1 report each refused line, and the load still returns true.
    ASSERT_TRUE(Apply(lines));
    // The entry is not hand-edited, so its length 1 is replaced by the file's real size of 77.
    EXPECT_EQ(At(0), (Entry{"data\\a.bin", "bin", 77, false, 32}));
    // Hand-edited, so the written length 999 stays.
    EXPECT_EQ(At(1), (Entry{"b.bin", "bin", 999, true, 16}));
    EXPECT_EQ(d->GetUserFileCount(), 2);
    EXPECT_EQ(rec.Of(1),
              (std::vector<std::string>{
                  "User file pathname not found in DVD Root directory: \"nothere.bin\"\n",
                  "\nInvalid Userfile file: only.bin",  // found deeper, not directly below the root
                  "\nInvalid Userfile file: ..\\cmd.ini", "Cannot remove User file from list: \"zzz.bin\"\n"}));
}

TEST_F(CommandFileTest, RemovalsAndDirectoryEntries) {
    MakeFile("a.bin", 1);
    MakeFile("sub/b.bin", 2);
    ASSERT_TRUE(Apply("dr=" + root.string() + "\nuf0=sub,0,0,0\nuf1=a.bin,0,0,0\nrm0=SUB\\B.BIN\n"));
    // No entry for sub\b.bin remains, though the removal names it in other case; the directory
    // itself shows as "sub\.".
    EXPECT_EQ(Paths(), (std::vector<std::string>{"sub\\.", "a.bin"}));
}

TEST_F(CommandFileTest, UnchangedDvdRootEmptiesTheListFirst) {
    MakeFile("a.bin", 1);
    MakeFile("b.bin", 1);
    UseRoot();
    ASSERT_TRUE(d->SetUserFile("a.bin", 1, false, 0));
    // With the flag cleared, applying user-file entries empties the list first, so a.bin is
    // dropped.
    d->SetDvdRootChanged(false);
    ASSERT_TRUE(Apply("uf0=b.bin,1,0,0\n"));
    EXPECT_EQ(Paths(), std::vector<std::string>{"b.bin"});
    // With the flag set the list is kept.
    d->SetDvdRootChanged(true);
    ASSERT_TRUE(Apply("uf0=a.bin,1,0,0\n"));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"b.bin", "a.bin"}));
}

TEST_F(CommandFileTest, MissingDvdRootFailsWith253AndAppliesNoListEntry) {
    MakeFile("a.bin", 1);
    const std::string bad = (dir / "missing").string();
    EXPECT_FALSE(Apply("gs=ABCD\ndr=" + bad + "\ngn=Never\nfa0=bin,32\nuf0=a.bin,1,0,0\n"));
    // A DvdRoot that does not exist fails the apply with 253, yet the root is still taken as
    // written.
    EXPECT_EQ(d->GetErrorCode(), 253);
    EXPECT_STREQ(d->GetDvdRoot(), bad.c_str());
    EXPECT_STREQ(d->GetGameShort(), "GAME");  // behind DvdRoot: not read
    EXPECT_STREQ(d->GetGameName(), "Long Game Name");
    EXPECT_EQ(d->GetFileAlignmentCount(), 0);
    // Only the first progress report is made, since the apply ends before any list entry.
    EXPECT_EQ(rec.progress, std::vector<int>{1});
}

}  // namespace
}  // namespace layout_test
