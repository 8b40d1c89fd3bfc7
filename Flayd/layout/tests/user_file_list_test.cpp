// The user-file list, the alignment table, the scan, the cut buffer and moves.

#include "layout_test_support.h"

#include <functional>

namespace layout_test {
namespace {

using UserFileListTest = LayoutTest;

TEST_F(UserFileListTest, NewDescriptionIsEmptyAndUnmodified) {
    EXPECT_EQ(d->GetErrorCode(), 0);
    EXPECT_FALSE(d->IsModified());
    EXPECT_FALSE(d->IsDvdRootChanged());
    EXPECT_EQ(d->GetUserFileCount(), 0);
    EXPECT_EQ(d->GetFileAlignmentCount(), 0);
    EXPECT_EQ(d->GetCutBufferCount(), 0);
    EXPECT_STREQ(d->GetDvdRoot(), "c:\\DVDRoot");
    EXPECT_EQ(d->GetSupportedFileRevision(), 1);
    EXPECT_EQ(At(0), (Entry{"", "", 0, false, 0}));  // an index at the end gives empty values
    DestroyVXQ(nullptr);
}

TEST_F(UserFileListTest, SettersMarkModifiedOnlyOnChange) {
    d->SetDiskNumber(0x101);
    EXPECT_EQ(d->GetDiskNumber(), 1);
    EXPECT_FALSE(d->IsModified());
    d->SetGameName("Long Game Name");
    EXPECT_FALSE(d->IsModified());
    d->SetGameName("long game name");
    EXPECT_TRUE(d->IsModified());
    EXPECT_TRUE(d->SetModified(false));
    d->SetDvdRoot(root.c_str());
    EXPECT_TRUE(d->IsModified());
    EXPECT_TRUE(d->IsDvdRootChanged());
    EXPECT_TRUE(d->SetDvdRootChanged(false));
    EXPECT_FALSE(d->IsDvdRootChanged());
}

TEST_F(UserFileListTest, DvdRootDefaultComesFromTheKitSettings) {
    platform::SettingsStore store;
    const char* key = "Software\\Varnel\\Discwright\\";
    ASSERT_TRUE(store.writeString(platform::Hive::Machine, key, "DVDRootPathWithoutDriveLetter", "DVDRoot"));
    DvdFileLayoutDescriptor* withoutLetter = CreateVXQ();
    EXPECT_STREQ(withoutLetter->GetDvdRoot(), "c:\\DVDRoot");
    DestroyVXQ(withoutLetter);

    ASSERT_TRUE(store.writeString(platform::Hive::Machine, key, "PCMountedDVDDriveLetter", "E:"));
    DvdFileLayoutDescriptor* withLetter = CreateVXQ();
    EXPECT_STREQ(withLetter->GetDvdRoot(), "E:\\DVDRoot");
    std::string copied;
    EXPECT_EQ(store.readString(platform::Hive::User, key, "DVDRootPathWithoutDriveLetter", copied),
              platform::StatusCode::Ok);
    EXPECT_EQ(copied, "DVDRoot");
    DestroyVXQ(withLetter);
}

TEST_F(UserFileListTest, ResetKeepsTheCutBufferAndStoredDefaultsApplyToLaterDescriptions) {
    MakeFile("a.bin", 1);
    UseRoot();
    ASSERT_TRUE(d->SetUserFile("a.bin", 1, false, 32));
    ASSERT_TRUE(d->CutUserFile(0));
    d->SetFileAlignment("bin", 64);
    d->SetGameShort("ZZZZ");
    d->ResetToDefaults();
    EXPECT_EQ(d->GetCutBufferCount(), 1);
    EXPECT_FALSE(d->IsModified());
    EXPECT_TRUE(d->IsDvdRootChanged());
    EXPECT_STREQ(d->GetGameShort(), "GAME");
    EXPECT_EQ(d->GetFileAlignmentCount(), 0);

    d->SetGameShort("DEFS");
    d->SetFileAlignment("dat", 2048);
    d->StoreAsDefaults();
    DvdFileLayoutDescriptor* later = CreateVXQ();
    EXPECT_STREQ(later->GetGameShort(), "DEFS");
    EXPECT_EQ(later->GetFileAlignmentCount(), 0);  // the default table belongs to the description
    later->SetGameShort("GAME");
    later->StoreAsDefaults();  // put the process-wide defaults back for the other tests
    DestroyVXQ(later);
    d->ResetToDefaults();
    EXPECT_EQ(d->GetFileAlignmentCount(), 1);
}

TEST_F(UserFileListTest, AlignmentTableMatchesExactlyOnSetAndIgnoringCaseOnFind) {
    d->SetFileAlignment("bin", 32);
    d->SetFileAlignment("BIN", 64);
    d->SetFileAlignment("bin", 128);
    ASSERT_EQ(d->GetFileAlignmentCount(), 2);
    int alignment = 0;
    EXPECT_TRUE(d->FindFileAlignment("Bin", &alignment));
    EXPECT_EQ(alignment, 128);
    EXPECT_FALSE(d->RemoveFileAlignment("bIN"));
    EXPECT_TRUE(d->RemoveFileAlignment("BIN"));
    EXPECT_FALSE(d->RemoveFileAlignmentAt(1));
    EXPECT_TRUE(d->RemoveFileAlignmentAt(0));
    EXPECT_EQ(d->GetFileAlignmentCount(), 0);
}

// A removal drops the index of each extension's first entry; the next search builds it again from
// the table as it then is, entries added in between included.
TEST_F(UserFileListTest, AlignmentSearchesAfterRemovalsSeeTheTableAsItIs) {
    for (const char* extension : {"bin", "BIN", "dat", "   "}) d->SetFileAlignment(extension, 32);
    EXPECT_TRUE(d->RemoveFileAlignmentAt(0));
    d->SetFileAlignment("bin", 64);
    d->SetFileAlignment("Dat", 2048);
    const auto table = [&] {
        std::string out;
        for (int i = 0; i < d->GetFileAlignmentCount(); ++i) {
            const char* extension = nullptr;
            int alignment = 0;
            d->GetFileAlignment(i, &extension, &alignment);
            out += std::string(extension) + "=" + std::to_string(alignment) + " ";
        }
        return out;
    };
    EXPECT_EQ(table(), "BIN=32 dat=32    =32 bin=64 Dat=2048 ");
    const auto found = [&](const char* extension) {
        int alignment = -1;
        return d->FindFileAlignment(extension, &alignment) ? alignment : -1;
    };
    EXPECT_EQ(found("bin"), 32);
    EXPECT_EQ(found("DAT"), 32);
    EXPECT_EQ(found("   "), 32);
    EXPECT_TRUE(d->RemoveFileAlignment("dat"));
    EXPECT_EQ(found("DAT"), 2048);
    EXPECT_TRUE(d->RemoveFileAlignment("BIN"));
    EXPECT_EQ(found("bin"), 64);
    EXPECT_TRUE(d->RemoveFileAlignment("bin"));
    EXPECT_EQ(found("bin"), -1);
    EXPECT_EQ(table(), "   =32 Dat=2048 ");
}

TEST_F(UserFileListTest, ScanListsFilesBeforeSubdirectoriesWithAlignmentByFirstDot) {
    MakeFile("a.bin", 5);
    MakeFile("README", 6);
    MakeFile("pack.tar.gz", 7);
    MakeFile("sub/b.bin", 8);
    UseRoot();
    d->SetFileAlignment("   ", 4);
    d->SetFileAlignment("tar.gz", 1024);
    d->SetFileAlignment("gz", 16);
    d->SetFileAlignment("BIN", 256);
    ASSERT_TRUE(d->ReplaceUserFiles(Recorder::Message, nullptr, &rec));
    EXPECT_EQ(Paths(), (std::vector<std::string>{".", "a.bin", "pack.tar.gz", "README", "sub\\.", "sub\\b.bin"}));
    EXPECT_EQ(At(0), (Entry{".", "", 0, false, 32}));
    EXPECT_EQ(At(1), (Entry{"a.bin", "bin", 5, false, 256}));
    EXPECT_EQ(At(2), (Entry{"pack.tar.gz", "gz", 7, false, 1024}));
    EXPECT_EQ(At(3), (Entry{"README", "", 6, false, 32}));
    EXPECT_EQ(rec.Of(1).size(), 0u);
    // The stored extension decides from now on; the entry "   " holds for files without one.
    EXPECT_EQ(d->ApplyFileAlignment(false), 6);
    EXPECT_EQ(At(2).alignment, 16);
    EXPECT_EQ(At(3).alignment, 4);
    EXPECT_EQ(At(4).alignment, 32);
}

TEST_F(UserFileListTest, ScanLeavesOutWhatTheFileFormatCannotHoldAndFollowsNoLinkLoop) {
    MakeFile("good.bin", 1);
    MakeFile("with,comma.bin", 1);
    MakeFile("back\\slash.bin", 1);
    MakeFile("deep/file.bin", 1);
    fs::create_directory_symlink("..", root / "deep" / "up");
    fs::create_directory_symlink(root / "deep", root / "alias");
    UseRoot();
    ASSERT_TRUE(d->ReplaceUserFiles(Recorder::Message, nullptr, &rec));
    // The second way to "deep" brings in nothing: each directory is listed once, under its own path.
    EXPECT_EQ(Paths(), (std::vector<std::string>{".", "good.bin", "deep\\.", "deep\\file.bin"}));
    const auto errors = rec.Of(1);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_NE(errors[0].find("back\\slash.bin"), std::string::npos);
    EXPECT_NE(errors[1].find("with,comma.bin"), std::string::npos);
    EXPECT_EQ(errors[2], "\nDirectory alias is not accessible.\n");
    EXPECT_EQ(errors[3], "\nDirectory up is not accessible.\n");
}

TEST_F(UserFileListTest, ScanNeverLeavesTheDvdRoot) {
    MakeFile("in.bin", 1);
    MakeFile("sub/a.bin", 2);
    kit_test::writeFile(dir / "outside" / "secret.bin", "s");
    kit_test::writeFile(dir / "outside" / "nested" / "more.bin", "m");
    fs::create_directory_symlink(dir / "outside", root / "out");
    fs::create_symlink(dir / "outside" / "secret.bin", root / "sub" / "secret.bin");
    fs::create_directory_symlink("../../outside/nested", root / "sub" / "far");
    fs::create_symlink("a.bin", root / "sub" / "same.bin");  // a file link inside the root stays
    fs::create_directory_symlink(".", root / "loop");
    UseRoot();
    ASSERT_TRUE(d->ReplaceUserFiles(Recorder::Message, nullptr, &rec));
    EXPECT_EQ(Paths(), (std::vector<std::string>{".", "in.bin", "sub\\.", "sub\\a.bin", "sub\\same.bin"}));
    EXPECT_EQ(rec.Of(1), (std::vector<std::string>{
                             "\nDirectory loop is not accessible.\n",
                             "\nDirectory out cannot be held in a layout file.\n",
                             "\nFile " + (root / "sub" / "secret.bin").string() + " cannot be held in a layout file.\n",
                             "\nDirectory far cannot be held in a layout file.\n",
                         }));

    // Named directly, a link out of the root or back into it brings in nothing.
    EXPECT_FALSE(d->SetUserFile("out\\.", 0, false, 0));
    EXPECT_FALSE(d->SetUserFile("sub\\far\\.", 0, false, 0));
    EXPECT_TRUE(d->SetUserFile("loop\\.", 0, false, 0));
    EXPECT_TRUE(d->SetUserFile("loop\\sub\\.", 0, false, 0));
    EXPECT_EQ(d->GetUserFileCount(), 5);
}

TEST_F(UserFileListTest, ALinkToADirectoryOutsideTheScannedTreeIsScannedOnce) {
    MakeFile("part/p.bin", 1);
    MakeFile("shared/s.bin", 2);
    fs::create_directory_symlink("../shared", root / "part" / "one");
    fs::create_directory_symlink("../shared", root / "part" / "two");
    UseRoot();
    ASSERT_TRUE(d->SetUserFile("part\\.", 0, false, 0));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"part\\.", "part\\p.bin", "part\\one\\.", "part\\one\\s.bin"}));
}

TEST_F(UserFileListTest, ScanOfAMissingRootFailsWith253AndAppendKeepsTheList) {
    MakeFile("a.bin", 1);
    UseRoot();
    ASSERT_TRUE(d->SetUserFile("a.bin", 1, true, 8));
    MakeFile("b.bin", 2);
    ASSERT_TRUE(d->AppendUserFiles(nullptr, nullptr, nullptr));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"a.bin", ".", "b.bin"}));
    d->SetDvdRoot((dir / "gone").c_str());
    EXPECT_FALSE(d->AppendUserFiles(nullptr, nullptr, nullptr));
    EXPECT_EQ(d->GetErrorCode(), 253);
    EXPECT_EQ(d->GetUserFileCount(), 3);
}

TEST_F(UserFileListTest, DuplicateRulesWithHandEditedEntries) {
    for (const char* name : {"a.bin", "A.BIN", "A.bin", "a.BIN", "b.bin", "c.bin"}) MakeFile(name, 1);
    UseRoot();
    const struct {
        std::string lines;
        std::vector<std::string> paths;
        std::vector<bool> handEdited;
    } cases[] = {
        {"a.bin,1,0,0\r\nA.BIN,2,0,0\r\n", {"a.bin"}, {false}},
        {"a.bin,1,0,0\r\nA.BIN,2,1,0\r\n", {"A.BIN"}, {true}},
        {"a.bin,1,1,0\r\nA.BIN,2,1,0\r\n", {"a.bin"}, {true}},
        {"b.bin,1,0,0\r\na.bin,1,0,0\r\nc.bin,1,0,0\r\nA.bin,1,1,0\r\na.BIN,1,1,0\r\n",
         {"b.bin", "c.bin", "A.bin"},
         {false, false, true}},
    };
    for (const auto& c : cases) {
        kit_test::writeFile(dir / "dup.vxq", "[General]\r\nDvdRoot=" + root.string() + "\r\n[UserFiles]\r\n" + c.lines);
        ASSERT_TRUE(d->Load((dir / "dup.vxq").c_str(), true, nullptr, nullptr, nullptr));
        EXPECT_EQ(Paths(), c.paths) << c.lines;
        for (std::size_t i = 0; i < c.handEdited.size() && i < Paths().size(); ++i) {
            EXPECT_EQ(At(static_cast<int>(i)).handEdited, c.handEdited[i]) << c.lines;
        }
    }
}

TEST_F(UserFileListTest, SortKeysTable) {
    MakeFile("b.dat", 3);
    MakeFile("a.zip", 1);
    MakeFile("C.bin", 2);
    UseRoot();
    ASSERT_TRUE(d->SetUserFile("b.dat", static_cast<int>(0x80000000u), true, 0));  // sorts as a large unsigned length
    ASSERT_TRUE(d->SetUserFile("a.zip", 1, false, 0));
    ASSERT_TRUE(d->SetUserFile("C.bin", 2, false, 0));
    const struct {
        int key;
        std::vector<std::string> paths;
    } steps[] = {
        {1, {"a.zip", "b.dat", "C.bin"}}, {1, {"C.bin", "b.dat", "a.zip"}}, {2, {"C.bin", "b.dat", "a.zip"}},
        {2, {"a.zip", "b.dat", "C.bin"}}, {3, {"a.zip", "C.bin", "b.dat"}}, {4, {"b.dat", "a.zip", "C.bin"}},
        {4, {"C.bin", "a.zip", "b.dat"}}, {9, {"C.bin", "a.zip", "b.dat"}},  // an unknown key changes nothing
    };
    for (const auto& step : steps) {
        d->SortUserFiles(step.key);
        EXPECT_EQ(Paths(), step.paths) << "key " << step.key;
    }
}

TEST_F(UserFileListTest, SortByIdAfterALoadIsDescending) {
    MakeFile("a.bin");
    MakeFile("b.bin");
    kit_test::writeFile(dir / "l.vxq",
                        "[General]\r\nDvdRoot=" + root.string() + "\r\n[UserFiles]\r\na.bin\r\nb.bin\r\n");
    ASSERT_TRUE(d->Load((dir / "l.vxq").c_str(), true, nullptr, nullptr, nullptr));
    d->SortUserFiles(4);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"b.bin", "a.bin"}));
}

// A command file that adds nothing leaves a list just loaded as the load left it; after any change
// in between, its duplicate removal still finds what the change brought (a second entry of a path)
// and gives the ids the positions again (a sort by id after it is descending, from the order the
// change left).
TEST_F(UserFileListTest, ACommandFileRemovesTheDuplicatesOfEveryChangeSinceTheLoad) {
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) MakeFile(name, 1);
    kit_test::writeFile(dir / "l.vxq",
                        "[General]\r\nDvdRoot=" + root.string() + "\r\n[UserFiles]\r\nc.bin\r\na.bin\r\nb.bin\r\n");
    kit_test::writeFile(dir / "cmd.ini", "[CommandLine]\r\n");
    const struct {
        const char* change;
        std::function<void()> make;
        std::vector<std::string> paths;  // after the command file and a sort by id
    } cases[] = {
        {"none", [] {}, {"b.bin", "a.bin", "c.bin"}},
        {"sorted by path", [&] { d->SortUserFiles(UserFileSortByPath); }, {"c.bin", "b.bin", "a.bin"}},
        {"a second entry pasted",
         [&] {
             ASSERT_TRUE(d->CutUserFile(0));                    // c.bin
             ASSERT_TRUE(d->SetUserFile("c.bin", 1, true, 0));  // not in the list now: added, hand-edited
             ASSERT_TRUE(d->PasteCutBuffer(0, true));           // c.bin, a.bin, b.bin, c.bin (edited)
         },
         {"c.bin", "b.bin", "a.bin"}},
        {"moved",
         [&] {
             const int last[] = {2};
             d->MoveUserFiles(0, last, 1);
         },
         {"a.bin", "c.bin", "b.bin"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(d->Load((dir / "l.vxq").c_str(), true, nullptr, nullptr, nullptr));
        c.make();
        ASSERT_TRUE(d->ApplyCommandFile((dir / "cmd.ini").c_str(), false, nullptr, nullptr, nullptr)) << c.change;
        d->SortUserFiles(UserFileSortById);
        EXPECT_EQ(Paths(), c.paths) << c.change;
    }
}

TEST_F(UserFileListTest, MoveCutAndPaste) {
    for (const char* name : {"A", "B", "C", "D"}) MakeFile(name, 1);
    UseRoot();
    for (const char* name : {"A", "B", "C", "D"}) ASSERT_TRUE(d->SetUserFile(name, 1, false, 0));
    const int moved[] = {3, 1};
    d->MoveUserFiles(0, moved, 2);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"B", "D", "A", "C"}));
    const int second[] = {1};
    d->MoveUserFiles(4, second, 1);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"B", "A", "C", "D"}));
    d->MoveUserFiles(5, second, 1);  // a target past the end does nothing
    EXPECT_EQ(Paths(), (std::vector<std::string>{"B", "A", "C", "D"}));

    // Cutting 2, 1, 0 and pasting before 0 restores the order.
    ASSERT_TRUE(d->CutUserFile(2));
    ASSERT_TRUE(d->CutUserFile(1));
    ASSERT_TRUE(d->CutUserFile(0));
    EXPECT_FALSE(d->CutUserFile(1));
    EXPECT_EQ(d->GetCutBufferCount(), 3);
    ASSERT_TRUE(d->PasteCutBuffer(0, true));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"B", "A", "C", "D"}));
    EXPECT_EQ(d->GetCutBufferCount(), 0);

    // Pasting after the last entry appends.
    ASSERT_TRUE(d->CutUserFile(0));
    ASSERT_TRUE(d->PasteCutBuffer(d->GetUserFileCount(), false));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"A", "C", "D", "B"}));
    EXPECT_FALSE(d->PasteCutBuffer(-1, true));
    EXPECT_FALSE(d->PasteCutBuffer(5, true));
}

TEST_F(UserFileListTest, CuttingAnEntryWhoseFileIsGoneKeepsItInTheCutBuffer) {
    MakeFile("gone.bin", 4);
    UseRoot();
    ASSERT_TRUE(d->SetUserFile("gone.bin", 4, true, 64));
    fs::remove(root / "gone.bin");
    ASSERT_TRUE(d->CutUserFile(0));
    EXPECT_EQ(d->GetCutBufferCount(), 1);
    ASSERT_TRUE(d->PasteCutBuffer(0, true));
    EXPECT_EQ(At(0), (Entry{"gone.bin", "bin", 4, true, 64}));
}

TEST_F(UserFileListTest, CuttingADirectoryEntryBuffersThatOneEntry) {
    MakeFile("sub/a.bin", 1);
    MakeFile("sub/b.bin", 2);
    UseRoot();
    ASSERT_TRUE(d->ReplaceUserFiles(nullptr, nullptr, nullptr));
    ASSERT_EQ(Paths(), (std::vector<std::string>{".", "sub\\.", "sub\\a.bin", "sub\\b.bin"}));
    ASSERT_TRUE(d->CutUserFile(1));
    EXPECT_EQ(d->GetCutBufferCount(), 1);
    ASSERT_TRUE(d->PasteCutBuffer(2, false));
    EXPECT_EQ(Paths(), (std::vector<std::string>{".", "sub\\a.bin", "sub\\b.bin", "sub\\."}));
}

TEST_F(UserFileListTest, UndoStopsAtTheFirstMissingFileAndRemoveMissingReports) {
    MakeFile("a.bin", 10);
    MakeFile("b.bin", 20);
    MakeFile("c.bin", 30);
    UseRoot();
    d->SetFileAlignment("bin", 512);
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) ASSERT_TRUE(d->SetUserFile(name, 1, true, 8));
    fs::remove(root / "b.bin");
    d->SetModified(false);
    d->UndoFileEdits(nullptr, nullptr, nullptr);
    EXPECT_FALSE(d->IsModified());
    EXPECT_EQ(At(0), (Entry{"a.bin", "bin", 10, false, 512}));
    EXPECT_EQ(At(1), (Entry{"b.bin", "bin", 1, true, 8}));
    EXPECT_EQ(At(2), (Entry{"c.bin", "bin", 1, true, 8}));

    EXPECT_TRUE(d->RemoveMissingUserFiles(Recorder::Message, nullptr, &rec));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"a.bin", "c.bin"}));
    EXPECT_EQ(rec.Of(0), std::vector<std::string>{"Discard invalid Userfile entry: b.bin\n"});
    EXPECT_FALSE(d->RemoveMissingUserFiles(nullptr, nullptr, nullptr));
}

// An entry whose path comes to lead out of the DVD root (its directory or its file replaced by a
// link to the outside) counts as missing everywhere: verify, undo, the removal of missing entries;
// and no new entry can be made with a path that leads out.
TEST_F(UserFileListTest, EntriesThatLeadOutOfTheDvdRootCountAsMissing) {
    MakeLinksLeadingOut();
    MakeFile("in.bin", 1);
    MakeFile("data/x.bin", 2);
    MakeFile("pw.bin", 3);
    kit_test::writeFile(dir / "outside" / "x.bin", "outside");
    UseRoot();
    d->SetGameApp("in.bin");
    for (const char* path : kLeadingOut) EXPECT_FALSE(d->SetUserFile(path, 1, false, 32)) << path;
    for (const char* path : {"in.bin", "data\\x.bin", "pw.bin"}) ASSERT_TRUE(d->SetUserFile(path, 9, true, 8));
    EXPECT_EQ(d->Verify(), 0);

    fs::remove_all(root / "data");
    fs::create_directory_symlink(dir / "outside", root / "data");
    fs::remove(root / "pw.bin");
    fs::create_symlink(dir / "outside" / "passwd", root / "pw.bin");
    EXPECT_EQ(d->Verify(), 16);
    EXPECT_EQ(d->CheckUserFile(0, 0), 0);
    EXPECT_EQ(d->CheckUserFile(1, 0), 16);
    EXPECT_EQ(d->CheckUserFile(2, 0), 16);

    d->UndoFileEdits(nullptr, nullptr, nullptr);
    EXPECT_EQ(At(0), (Entry{"in.bin", "bin", 1, false, 32}));
    EXPECT_EQ(At(1), (Entry{"data\\x.bin", "bin", 9, true, 8}));
    EXPECT_EQ(At(2), (Entry{"pw.bin", "bin", 9, true, 8}));

    EXPECT_TRUE(d->RemoveMissingUserFiles(Recorder::Message, nullptr, &rec));
    EXPECT_EQ(rec.Of(0), (std::vector<std::string>{"Discard invalid Userfile entry: data\\x.bin\n",
                                                   "Discard invalid Userfile entry: pw.bin\n"}));
    EXPECT_EQ(Paths(), std::vector<std::string>{"in.bin"});
}

TEST_F(UserFileListTest, SlashesAreStoredAsBackslashesAndClimbingOutIsRefused) {
    MakeFile("sub/x.bin", 3);
    kit_test::writeFile(dir / "outside.bin", "x");
    UseRoot();
    ASSERT_TRUE(d->SetUserFile("sub/x.bin", 3, false, 0));
    EXPECT_EQ(Paths(), std::vector<std::string>{"sub\\x.bin"});
    EXPECT_TRUE(d->FindUserFile("SUB/X.BIN", nullptr, nullptr, nullptr, nullptr));
    for (const char* climbing : {"../outside.bin", "sub/../../outside.bin", "sub\\..\\sub\\x.bin", "sub/.."})
        EXPECT_FALSE(d->SetUserFile(climbing, 1, false, 0)) << climbing;
    EXPECT_FALSE(d->SetUserFile((dir / "outside.bin").c_str(), 1, false, 0));
    // Dots inside a name climb nowhere.
    for (const char* dotted : {"..x.bin", "sub/..x"}) {
        MakeFile(dotted, 1);
        EXPECT_TRUE(d->SetUserFile(dotted, 1, false, 0)) << dotted;
        EXPECT_TRUE(d->RemoveUserFile(dotted)) << dotted;
    }
    // Names that would split their line in the layout file are refused, though the files exist.
    for (const char* name : {"with,comma.bin", "line\nend.bin", "carriage\rreturn.bin"}) {
        MakeFile(name, 1);
        EXPECT_FALSE(d->SetUserFile(name, 1, false, 0)) << name;
    }
    EXPECT_TRUE(d->RemoveUserFile("sub/x.bin"));
    EXPECT_EQ(d->GetUserFileCount(), 0);
}

// Finding an entry by path ignores case and follows every change of the list's order.
TEST_F(UserFileListTest, FindByPathIgnoresCaseAfterEveryChangeOfTheList) {
    MakeFile("a.bin", 1);
    MakeFile("B.bin", 2);
    MakeFile("c.bin", 3);
    UseRoot();
    ASSERT_TRUE(d->ReplaceUserFiles(nullptr, nullptr, nullptr));
    const auto lengthOf = [&](const char* path) {
        int length = -1;
        return d->FindUserFile(path, nullptr, &length, nullptr, nullptr) ? length : -1;
    };
    ASSERT_TRUE(d->SetUserFile("A.BIN", 9, true, 4));  // updates the entry found ignoring case
    EXPECT_EQ(d->GetUserFileCount(), 4);
    EXPECT_EQ(lengthOf("a.Bin"), 9);
    d->SortUserFiles(UserFileSortByPath);
    d->SortUserFiles(UserFileSortByPath);  // descending: c, B, A, .
    EXPECT_EQ(Paths(), (std::vector<std::string>{"c.bin", "B.bin", "A.BIN", "."}));
    EXPECT_TRUE(d->RemoveUserFileAt(0));
    EXPECT_EQ(lengthOf("C.BIN"), -1);
    EXPECT_EQ(lengthOf("b.bin"), 2);
    ASSERT_TRUE(d->CutUserFile(0));
    EXPECT_EQ(lengthOf("b.bin"), -1);
    ASSERT_TRUE(d->PasteCutBuffer(1, false));  // after "."
    EXPECT_EQ(Paths(), (std::vector<std::string>{"A.BIN", ".", "B.bin"}));
    EXPECT_EQ(lengthOf("B.BIN"), 2);
    EXPECT_TRUE(d->RemoveUserFile("a.bin"));
    EXPECT_EQ(lengthOf("A.BIN"), -1);
    EXPECT_EQ(lengthOf("."), 0);
}

// A file of more than 0xFFFFFFFF bytes (made sparse) has a length that the 32 bits of a layout file
// cannot hold: no way into the list takes it with its length cut to the low bits. One of
// 0xFFFFFFFF bytes still fits whole.
TEST_F(UserFileListTest, AFileTooLargeForALayoutFileIsNeverEnteredWithACutSize) {
    constexpr std::uintmax_t kFiveGiB = 5ull << 30;
    const auto sparse = [&](const std::string& rel, std::uintmax_t size) {
        MakeFile(rel);
        fs::resize_file(root / rel, size);
    };
    sparse("edge.bin", 0xFFFFFFFFu);
    sparse("big.bin", kFiveGiB);
    MakeFile("grows.bin", 3);
    UseRoot();

    // The scan (Replace, Append, a directory entry) leaves it out and says so.
    ASSERT_TRUE(d->ReplaceUserFiles(Recorder::Message, nullptr, &rec));
    EXPECT_EQ(Paths(), (std::vector<std::string>{".", "edge.bin", "grows.bin"}));
    EXPECT_EQ(rec.Of(1), std::vector<std::string>{"\nFile " + (root / "big.bin").string() +
                                                  " cannot be held in a layout file.\n"});
    EXPECT_EQ(static_cast<std::uint32_t>(At(1).length), 0xFFFFFFFFu);

    // A new entry of it, a line of a layout file and a user file of a command file are refused,
    // whatever length they state.
    EXPECT_FALSE(d->SetUserFile("big.bin", 1, true, 32));
    rec = Recorder();
    kit_test::writeFile(dir / "in.vxq", "[General]\r\nFileRevision=0x1\r\nDvdRoot=" + root.string() +
                                            "\r\n[UserFiles]\r\nbig.bin,1073741824,0,32\r\ngrows.bin,3,0,32\r\n");
    ASSERT_TRUE(d->Load((dir / "in.vxq").c_str(), true, Recorder::Message, nullptr, &rec));
    kit_test::writeFile(dir / "cmd.ini", "[CommandLine]\nuf0=big.bin,0,0,32\nuf1=edge.bin,0,0,32\n");
    ASSERT_TRUE(d->ApplyCommandFile((dir / "cmd.ini").c_str(), false, Recorder::Message, nullptr, &rec));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"grows.bin", "edge.bin"}));
    EXPECT_EQ(rec.Of(1),
              (std::vector<std::string>{"\nInvalid Userfile file: big.bin", "\nInvalid Userfile file: big.bin"}));

    // A file that has grown past the bound since it was entered: Undo File Edits leaves its entry
    // as it is and goes on to the next; verify counts it as missing.
    ASSERT_TRUE(d->SetUserFile("grows.bin", 9, true, 64));
    ASSERT_TRUE(d->SetUserFile("edge.bin", 5, true, 64));
    fs::resize_file(root / "grows.bin", kFiveGiB);
    d->UndoFileEdits(nullptr, nullptr, nullptr);
    EXPECT_EQ(At(0), (Entry{"grows.bin", "bin", 9, true, 64}));
    EXPECT_EQ(At(1), (Entry{"edge.bin", "bin", -1, false, 32}));
    EXPECT_EQ(d->Verify(), LayoutStatusGameAppPath | LayoutStatusGameAppNotListed | LayoutStatusUserFile);
    EXPECT_EQ(d->CheckUserFile(0, 0), LayoutStatusUserFile);
    EXPECT_EQ(d->CheckUserFile(1, 0), 0);
}

}  // namespace
}  // namespace layout_test
