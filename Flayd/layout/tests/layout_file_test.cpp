// Reading and writing layout description files.

#include "layout_test_support.h"

#include "platform/testing/unused_user.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace layout_test {
namespace {

const char kSample[] =
    "\r\n[General]\r\nFileRevision=0x1\r\nDvdRoot=E:\\dvdroot\r\nPlacement=beg\r\nUserStart=0x0\r\n"
    "UserAlign=0x20\r\nDvdFillByte=0x0\r\n"
    "\r\n[DiskID]\r\nGameShort=GAME\r\nCompany=A4\r\nDiskNumber=0x1\r\nGameVersion=0x1\r\nStreaming=on\r\n"
    "GameName=Long Game Name\r\n"
    "\r\n[BB2]\r\nGameApp=gameapp.bxe\r\nFstStart=0x20440\r\nFstMaxLen=0x40000\r\nFstEndAddress=0x80400000\r\n"
    "\r\n[FileAlignment]\r\nbxe=32\r\n"
    "\r\n[UserFiles]\r\n.,0,0,32\r\ngameapp.bxe,512,0,32\r\ndata\\.,0,0,32\r\ndata\\level1.bin,640,1,256\r\n";

class LayoutFileTest : public LayoutTest {
protected:
    void MakeSampleRoot() {
        MakeFile("gameapp.bxe", 512);
        MakeFile("data/level1.bin", 700);
        MapDriveE();
    }
    bool LoadText(const std::string& text, bool reset = true) {
        kit_test::writeFile(dir / "in.vxq", text);
        return d->Load((dir / "in.vxq").c_str(), reset, Recorder::Message, Recorder::Progress, &rec);
    }
    std::string SaveText() {
        EXPECT_TRUE(d->Save((dir / "out.vxq").c_str(), nullptr, nullptr, nullptr));
        return kit_test::readFile(dir / "out.vxq");
    }
    std::string Header(const std::string& general) {
        return "[General]\r\nFileRevision=0x1\r\nDvdRoot=" + root.string() + "\r\n" + general;
    }
};

TEST_F(LayoutFileTest, SampleFileRoundTripsByteForByte) {
    MakeSampleRoot();
    ASSERT_TRUE(LoadText(kSample));
    EXPECT_EQ(d->GetErrorCode(), 0);
    EXPECT_TRUE(d->IsModified());  // the alignment lines go through SetFileAlignment
    EXPECT_EQ(Paths(), (std::vector<std::string>{".", "gameapp.bxe", "data\\.", "data\\level1.bin"}));
    EXPECT_EQ(At(3), (Entry{"data\\level1.bin", "bin", 640, true, 256}));
    EXPECT_EQ(SaveText(), kSample);
    // The progress of a load rises from 1 to 100.
    ASSERT_GE(rec.progress.size(), 2u);
    EXPECT_EQ(rec.progress.front(), 1);
    EXPECT_EQ(rec.progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(rec.progress.begin(), rec.progress.end()));
}

TEST_F(LayoutFileTest, HeaderValuesAndAlignmentTableSurviveSaveAndLoad) {
    UseRoot();
    d->SetPlacement(false);
    d->SetStreaming(false);
    d->SetFstEndAddress(static_cast<int>(0xFFFFFFFFu));
    d->SetDvdFillByte(0x1AB);
    d->SetGameName("Name, with = signs");
    d->SetFileAlignment("   ", 2048);
    d->SetFileAlignment("bin", 64);
    d->SetFileAlignment("BIN", 128);
    const std::string text = SaveText();
    EXPECT_NE(text.find("Placement=end\r\n"), std::string::npos);
    EXPECT_NE(text.find("Streaming=off\r\n"), std::string::npos);
    EXPECT_NE(text.find("FstEndAddress=0xFFFFFFFF\r\n"), std::string::npos);
    EXPECT_NE(text.find("DvdFillByte=0xAB\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n[FileAlignment]\r\n   =2048\r\nbin=64\r\nBIN=128\r\n"), std::string::npos);

    DvdFileLayoutDescriptor* other = CreateVXQ();
    ASSERT_TRUE(other->Load((dir / "out.vxq").c_str(), true, nullptr, nullptr, nullptr));
    EXPECT_FALSE(other->GetPlacement());
    EXPECT_FALSE(other->GetStreaming());
    EXPECT_EQ(static_cast<unsigned>(other->GetFstEndAddress()), 0xFFFFFFFFu);
    EXPECT_EQ(other->GetDvdFillByte(), 0xAB);
    EXPECT_STREQ(other->GetGameName(), "Name, with = signs");
    ASSERT_EQ(other->GetFileAlignmentCount(), 3);
    const char* extension = nullptr;
    int alignment = 0;
    other->GetFileAlignment(0, &extension, &alignment);
    EXPECT_STREQ(extension, "   ");
    EXPECT_EQ(alignment, 2048);
    other->GetFileAlignment(2, &extension, &alignment);
    EXPECT_STREQ(extension, "BIN");
    EXPECT_EQ(alignment, 128);
    DestroyVXQ(other);
}

TEST_F(LayoutFileTest, BoolTextsOtherThanTheTrueWordReadAsFalse) {
    const struct {
        const char* line;
        bool placement;
    } cases[] = {{"Placement=beg", true},
                 {"Placement=BEG", true},
                 {"Placement=end", false},
                 {"Placement=yes", false},
                 {"Placement=", false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(LoadText(Header(std::string(c.line) + "\r\n"))) << c.line;
        EXPECT_EQ(d->GetPlacement(), c.placement) << c.line;
    }
}

TEST_F(LayoutFileTest, RevisionFieldTable) {
    const struct {
        const char* revision;
        bool loads;
    } cases[] = {{"0x1", true}, {"1", true}, {"0x101", true}, {"0x2", false}, {"0", false}};
    for (const auto& c : cases) {
        const std::string text = "[General]\r\nFileRevision=" + std::string(c.revision) +
                                 "\r\nDvdRoot=" + root.string() + "\r\n[DiskID]\r\nGameName=Read\r\n";
        DestroyVXQ(d);
        d = CreateVXQ();
        EXPECT_EQ(LoadText(text), c.loads) << c.revision;
        EXPECT_EQ(d->GetErrorCode(), c.loads ? 0 : 252) << c.revision;
        // After 252 nothing behind the revision was read.
        EXPECT_STREQ(d->GetGameName(), c.loads ? "Read" : "Long Game Name") << c.revision;
    }
}

TEST_F(LayoutFileTest, LoadErrorsAndWhatStaysInForce) {
    MakeFile("keep.bin", 3);
    UseRoot();
    d->SetGameName("Before");
    ASSERT_TRUE(d->SetUserFile("keep.bin", 3, false, 32));

    // 250: the file is missing; the header read gave the current values, the list stays.
    EXPECT_FALSE(d->Load((dir / "missing.vxq").c_str(), false, nullptr, nullptr, nullptr));
    EXPECT_EQ(d->GetErrorCode(), 250);
    EXPECT_STREQ(d->GetGameName(), "Before");
    EXPECT_STREQ(d->GetDvdRoot(), root.c_str());
    EXPECT_EQ(Paths(), std::vector<std::string>{"keep.bin"});

    // 250 as well for a directory, which is no file, and for a file whose read fails (a
    // process's memory file fails at offset 0): neither reads as an empty layout.
    for (const std::string& path : {dir.string(), std::string("/proc/self/mem")}) {
        rec.progress.clear();
        EXPECT_FALSE(d->Load(path.c_str(), false, nullptr, Recorder::Progress, &rec)) << path;
        EXPECT_EQ(d->GetErrorCode(), 250) << path;
        EXPECT_EQ(rec.progress, std::vector<int>{1}) << path;
        EXPECT_EQ(Paths(), std::vector<std::string>{"keep.bin"}) << path;
    }

    // 253: the DVD root is taken as written, fields behind it keep their values, no list is read.
    const std::string bad = (dir / "nowhere").string();
    EXPECT_FALSE(LoadText("[General]\r\nDvdRoot=" + bad + "\r\nUserAlign=0x40\r\n[UserFiles]\r\nkeep.bin\r\n", false));
    EXPECT_EQ(d->GetErrorCode(), 253);
    EXPECT_STREQ(d->GetDvdRoot(), bad.c_str());
    EXPECT_EQ(d->GetUserAlign(), 0x20);
    EXPECT_TRUE(d->IsDvdRootChanged());

    // A later success does not clear the code.
    UseRoot();
    EXPECT_TRUE(LoadText(Header("")));
    EXPECT_EQ(d->GetErrorCode(), 253);
}

TEST_F(LayoutFileTest, EmptyFileWithoutResetKeepsHeaderAndDropsOnlyMissingFiles) {
    MakeFile("a.bin", 1);
    MakeFile("b.bin", 2);
    UseRoot();
    d->SetGameShort("ABCD");
    ASSERT_TRUE(d->SetUserFile("a.bin", 1, false, 32));
    ASSERT_TRUE(d->SetUserFile("b.bin", 2, false, 32));
    fs::remove(root / "b.bin");
    ASSERT_TRUE(LoadText("", false));
    EXPECT_STREQ(d->GetGameShort(), "ABCD");
    EXPECT_EQ(Paths(), std::vector<std::string>{"a.bin"});
    EXPECT_EQ(rec.progress, (std::vector<int>{1, 100}));
    EXPECT_TRUE(rec.messages.empty());
}

TEST_F(LayoutFileTest, UserFileLineFieldsTable) {
    MakeFile("x.bin", 10);
    const struct {
        const char* line{};
        Entry entry;
    } cases[] = {
        {"x.bin,10,0,0x800", {"x.bin", "bin", 10, false, 2048}},
        {"x.bin,10,0,32", {"x.bin", "bin", 10, false, 32}},
        {"x.bin", {"x.bin", "bin", 0, false, 0}},
        {"   x.bin,,,5,1,7", {"x.bin", "bin", 5, true, 7}},
        {"x.bin,-1,2,0x0", {"x.bin", "bin", -1, true, 0}},
        {"x.bin,99999999999,0,32", {"x.bin", "bin", -1, false, 32}},
        {"x.bin,7,0,32", {"x.bin", "bin", 7, false, 32}},  // a last line without a line end
    };
    for (const auto& c : cases) {
        const bool last = std::string(c.line) == "x.bin,7,0,32";
        ASSERT_TRUE(LoadText(Header("[UserFiles]\r\n" + std::string(c.line) + (last ? "" : "\r\n")))) << c.line;
        ASSERT_EQ(d->GetUserFileCount(), 1) << c.line;
        EXPECT_EQ(At(0), c.entry) << c.line;
    }
}

TEST_F(LayoutFileTest, RefusedLinesAreReportedOnceEachAndTheLoadGoesOn) {
    MakeFile("ok.bin", 1);
    MakeFile("[1]/inner.bin", 4);
    fs::create_directories(dir / "outside");
    kit_test::writeFile(dir / "outside.bin", "x");
    const std::string longPath(300, 'p');
    const std::string text =
        Header("[UserFiles]\r\nmissing.bin,1,0,32\r\n..\\outside.bin,1,0,32\r\n" + root.string() +
               "/ok.bin,1,0,32\r\n" + longPath + ",1,0,32\r\n[1]\\inner.bin,4,0,32\r\n\r\n   \r\nok.bin,1,0,32\r\n");
    ASSERT_TRUE(LoadText(text));
    EXPECT_EQ(rec.Of(1),
              (std::vector<std::string>{
                  "\nInvalid Userfile file: missing.bin", "\nInvalid Userfile file: ..\\outside.bin",
                  "\nInvalid Userfile file: " + root.string() + "/ok.bin", "\nInvalid Userfile file: " + longPath}));
    // "[1]" inside a path is part of the path, not a section header.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"[1]\\inner.bin", "ok.bin"}));
}

// The reader passes over the blanks at the start of a line, so a path that begins with one would
// come back without it: the scan leaves a file or a directory of that name at the top of the DVD
// root out (saying so), and no new entry takes such a path. What the reader gives back as written
// stays: a blank elsewhere, bytes above 127, ';', '"', a file named like a section.
TEST_F(LayoutFileTest, PathsTheReaderWouldNotGiveBackAreNeverWritten) {
    for (const char* rel : {" lead.bin", "\tlead.bin", " sub/x.bin", "sub/ inner.bin", "trail .bin",
                            "gr\303\266\303\237e.bin", "semi;colon.bin", "quo\"te.bin", "[UserFiles]"})
        MakeFile(rel, 1);
    UseRoot();
    ASSERT_TRUE(d->ReplaceUserFiles(Recorder::Message, nullptr, &rec));
    const std::vector<std::string> kept = Paths();
    EXPECT_EQ(kept, (std::vector<std::string>{".", "[UserFiles]", "gr\303\266\303\237e.bin", "quo\"te.bin",
                                              "semi;colon.bin", "trail .bin", "sub\\.", "sub\\ inner.bin"}));
    EXPECT_EQ(rec.Of(1), (std::vector<std::string>{
                             "\nFile " + (root / "\tlead.bin").string() + " cannot be held in a layout file.\n",
                             "\nFile " + (root / " lead.bin").string() + " cannot be held in a layout file.\n",
                             "\nDirectory  sub cannot be held in a layout file.\n"}));
    for (const char* path : {" lead.bin", "\tlead.bin", " sub\\x.bin", " sub"})
        EXPECT_FALSE(d->SetUserFile(path, 1, true, 32)) << path;

    // Saved and read back: the same list, without a word.
    rec = Recorder();
    ASSERT_TRUE(LoadText(SaveText()));
    EXPECT_TRUE(rec.Of(1).empty());
    EXPECT_EQ(Paths(), kept);
}

TEST_F(LayoutFileTest, UnknownSectionsAndOverlongLinesArePassedOver) {
    MakeFile("a.bin", 1);
    const std::string junk(100000, 'j');
    const std::string text = Header("[FileAlignment]\r\nbin=64\r\n\"dat\"=0x100\r\nnoequals\r\nbad=zz\r\n" + junk +
                                    "=5\r\n[Other]\r\nxyz=12\r\n[UserFiles]\r\n" + junk + "\r\na.bin,1,0,0\r\n");
    ASSERT_TRUE(LoadText(text));
    ASSERT_EQ(d->GetFileAlignmentCount(), 2);
    int alignment = 0;
    EXPECT_TRUE(d->FindFileAlignment("dat", &alignment));
    EXPECT_EQ(alignment, 256);
    EXPECT_FALSE(d->FindFileAlignment("xyz", nullptr));
    EXPECT_EQ(Paths(), std::vector<std::string>{"a.bin"});
    EXPECT_EQ(rec.Of(1).size(), 1u);
}

TEST_F(LayoutFileTest, DirectoryLineBringsInItsTreeAndHandEditedLinesStayBehind) {
    MakeFile("a.bin", 1);
    MakeFile("sub/b.bin", 2);
    MakeFile("sub/c.bin", 3);
    const std::string text = Header("[UserFiles]\r\nsub\\c.bin,99,1,64\r\n.,0,0,32\r\nsub\\b.bin,50,0,32\r\n");
    ASSERT_TRUE(LoadText(text));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"sub\\c.bin", ".", "a.bin", "sub\\.", "sub\\b.bin"}));
    EXPECT_EQ(At(0), (Entry{"sub\\c.bin", "bin", 99, true, 64}));
    EXPECT_EQ(At(4).length, 2);  // the scanned twin came first and won
}

TEST_F(LayoutFileTest, LinesForLinksOutOfOrBackIntoTheRootBringInNothingNew) {
    MakeFile("a.bin", 1);
    kit_test::writeFile(dir / "outside" / "secret.bin", "s");
    fs::create_directory_symlink(".", root / "loop");
    fs::create_directory_symlink(dir / "outside", root / "out");
    const std::string text = Header("[UserFiles]\r\nout\\.,0,0,32\r\n.,0,0,32\r\nloop\\.,0,0,32\r\n");
    ASSERT_TRUE(LoadText(text));
    EXPECT_EQ(Paths(), (std::vector<std::string>{".", "a.bin"}));
    EXPECT_EQ(rec.Of(1), (std::vector<std::string>{"\nInvalid Userfile file: out\\."}));
}

// A line is judged by where its path leads once its links are followed: a path that leads out of
// the DVD root is refused like a missing file, one that leads back in is taken.
TEST_F(LayoutFileTest, LinesThatLeadOutOfTheDvdRootAreRefused) {
    MakeLinksLeadingOut();
    std::string lines = "sub\\a.bin,3,0,32\r\nup\\dvdroot\\sub\\a.bin,3,1,32\r\n";
    std::vector<std::string> refused;
    for (const char* path : kLeadingOut) {
        lines += std::string(path) + ",10,0,32\r\n";
        refused.push_back(std::string("\nInvalid Userfile file: ") + path);
    }
    ASSERT_TRUE(LoadText(Header("[UserFiles]\r\n" + lines)));
    EXPECT_EQ(rec.Of(1), refused);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"sub\\a.bin", "up\\dvdroot\\sub\\a.bin"}));

    // A merge drops, without a word, the entries that have come to lead out since they were taken.
    fs::remove(root / "sub" / "a.bin");
    fs::create_symlink(dir / "outside" / "passwd", root / "sub" / "a.bin");
    rec.messages.clear();
    ASSERT_TRUE(LoadText(Header(""), false));
    EXPECT_TRUE(rec.Of(1).empty());
    EXPECT_EQ(Paths(), std::vector<std::string>{});
}

// Lines after the root's line name files its scan listed: a hand-edited one wins at its own place,
// one in other case names no file.
TEST_F(LayoutFileTest, LinesForScannedFilesFollowTheDuplicateRule) {
    MakeFile("a.bin", 1);
    MakeFile("b.bin", 2);
    const std::string text = Header("[UserFiles]\r\n.,0,0,32\r\nb.bin,70,1,16\r\na.bin,9,0,8\r\nA.BIN,5,1,8\r\n");
    ASSERT_TRUE(LoadText(text));
    EXPECT_EQ(Paths(), (std::vector<std::string>{".", "a.bin", "b.bin"}));
    EXPECT_EQ(At(1), (Entry{"a.bin", "bin", 1, false, 32}));
    EXPECT_EQ(At(2), (Entry{"b.bin", "bin", 70, true, 16}));
    EXPECT_EQ(rec.Of(1), (std::vector<std::string>{"\nInvalid Userfile file: A.BIN"}));
}

TEST_F(LayoutFileTest, MergeWithoutResetKeepsEarlierEntriesInFront) {
    MakeFile("a.bin", 1);
    MakeFile("b.bin", 2);
    MakeFile("c.bin", 3);
    ASSERT_TRUE(
        LoadText(Header("[DiskID]\r\nGameName=First\r\nCompany=01\r\n[UserFiles]\r\nb.bin,2,0,32\r\n"
                        "a.bin,1,0,32\r\n")));
    ASSERT_TRUE(
        LoadText(Header("[DiskID]\r\nGameName=Second\r\n[UserFiles]\r\nc.bin,3,0,32\r\na.bin,9,1,32\r\n"), false));
    EXPECT_STREQ(d->GetGameName(), "Second");
    EXPECT_STREQ(d->GetCompany(), "01");  // the second file lacks it
    EXPECT_EQ(Paths(), (std::vector<std::string>{"b.bin", "c.bin", "a.bin"}));
    EXPECT_TRUE(At(2).handEdited);
}

TEST_F(LayoutFileTest, FailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    UseRoot();
    const fs::path target = dir / "layout.vxq";
    kit_test::writeFile(target, "old contents");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    for (int i = 0; i < 2000; ++i) d->SetFileAlignment(("e" + std::to_string(i)).c_str(), i);

    // A file-size limit makes every write past it fail, for root as for anyone.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = d->Save(target.c_str(), nullptr, nullptr, nullptr);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(d->GetErrorCode(), 251);
    EXPECT_EQ(kit_test::readFile(target), "old contents");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"dvdroot", "layout.vxq", "machine", "user"}));

    // Saved for real, the new file keeps the old file's mode.
    ASSERT_TRUE(d->Save(target.c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(d->IsModified());
}

// A layout without write permission for its owner is not replaced: the save fails with 251 and the
// file stays as it was, byte for byte and mode for mode. Whether others may write it does not
// matter, nor whether it is reached through a link.
class ReadOnlyLayoutTest : public LayoutFileTest {
protected:
    // 0 when every save went as it should, else the bit of the first one that did not.
    int SaveOverReadOnlyFiles() {
        // No exception leaves here: this may run in a child process.
        const fs::path own = dir / "own";
        std::error_code error;
        int failures = 0;
        for (const fs::perms mode : {fs::perms(0444), fs::perms(0400), fs::perms(0466)}) {
            const fs::path file = own / "kept.vxq";
            d->SetGameName("First");
            if (!d->Save(file.c_str(), nullptr, nullptr, nullptr)) return 1;
            const std::string before = kit_test::readFile(file);
            fs::permissions(file, mode, error);
            d->SetGameName("Second");
            for (const fs::path& path : {file, own / "link.vxq"}) {
                if (d->Save(path.c_str(), nullptr, nullptr, nullptr)) failures |= 2;
                if (d->GetErrorCode() != 251) failures |= 4;
                if (!d->IsModified()) failures |= 8;
            }
            if (kit_test::readFile(file) != before || fs::status(file, error).permissions() != mode) failures |= 16;
            fs::permissions(file, fs::perms(0644), error);
            if (!d->Save(file.c_str(), nullptr, nullptr, nullptr)) failures |= 32;
        }
        return failures;
    }
    void MakeOwnDirectory() {
        fs::create_directories(dir / "own");
        fs::create_symlink("kept.vxq", dir / "own" / "link.vxq");
        UseRoot();
    }
};

// As the file's owner. Root may write any file, so when the tests run as root a child that has
// dropped to a user of its own makes and saves the file.
TEST_F(ReadOnlyLayoutTest, ItsOwnerCannotReplaceIt) {
    MakeOwnDirectory();
    if (::geteuid() != 0) {
        EXPECT_EQ(SaveOverReadOnlyFiles(), 0);
        return;
    }
    const uid_t user = kit_test::unusedUserId();
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);  // the scratch directory is private to root
    ASSERT_EQ(::chown((dir / "own").c_str(), user, user), 0);
    fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(100);
        ::_exit(SaveOverReadOnlyFiles());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot drop to user " << user << " here";
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1 or 32: not saved where it may be, 2: saved, 4: not 251, 8: no longer modified, 16: file changed";
    struct stat st {};
    ASSERT_EQ(::stat((dir / "own" / "kept.vxq").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user);
}

// As root, on a file of another owner.
TEST_F(ReadOnlyLayoutTest, RootCannotReplaceAnotherOwnersFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "saving another owner's file as root needs root";
    MakeOwnDirectory();
    const uid_t other = kit_test::unusedUserId();
    const fs::path file = dir / "own" / "kept.vxq";
    d->SetGameName("Theirs");
    ASSERT_TRUE(d->Save(file.c_str(), nullptr, nullptr, nullptr));
    ASSERT_EQ(::chown(file.c_str(), other, other), 0);
    fs::permissions(file, fs::perms(0444));
    const std::string before = kit_test::readFile(file);
    d->SetGameName("Root's");
    EXPECT_FALSE(d->Save(file.c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(d->GetErrorCode(), 251);
    EXPECT_EQ(kit_test::readFile(file), before);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, other);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(LayoutFileTest, SaveFailsWhereNoFileCanBeMadeOrReplaced) {
    UseRoot();
    kit_test::writeFile(dir / "plain", "x");
    fs::create_directories(dir / "adir");
    kit_test::writeFile(dir / "adir" / "inside", "y");
    for (const fs::path& target : {dir / "plain" / "out.vxq", dir / "adir"}) {
        DestroyVXQ(d);
        d = CreateVXQ();
        d->SetModified(true);
        EXPECT_FALSE(d->Save(target.c_str(), nullptr, nullptr, nullptr)) << target;
        EXPECT_EQ(d->GetErrorCode(), 251) << target;
    }
    EXPECT_EQ(kit_test::readFile(dir / "adir" / "inside"), "y");
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().rfind("KVX", 0), 0u);
}

// A save follows a link to the layout file it names and replaces that file, the link staying; a
// FIFO or a device node, at the path or at the end of a link, is no layout file: the save fails with
// 251 at once (nothing waits for a reader) and leaves it as it is.
TEST_F(LayoutFileTest, SaveReplacesTheFileALinkNamesAndRefusesAFifoOrADevice) {
    UseRoot();
    kit_test::writeFile(dir / "elsewhere" / "real.vxq", "old");
    fs::create_symlink(dir / "elsewhere" / "real.vxq", dir / "link.vxq");
    d->SetModified(true);
    ASSERT_TRUE(d->Save((dir / "link.vxq").c_str(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(fs::is_symlink(dir / "link.vxq"));
    EXPECT_NE(kit_test::readFile(dir / "elsewhere" / "real.vxq").find("[UserFiles]"), std::string::npos);

    ASSERT_EQ(::mkfifo((dir / "fifo.vxq").c_str(), 0600), 0);
    fs::create_symlink(dir / "fifo.vxq", dir / "to-fifo.vxq");
    std::vector<fs::path> refused = {dir / "fifo.vxq", dir / "to-fifo.vxq"};
    if (::mknod((dir / "null.vxq").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) refused.push_back(dir / "null.vxq");
    for (const fs::path& target : refused) {
        d->SetModified(true);
        EXPECT_FALSE(d->Save(target.c_str(), nullptr, nullptr, nullptr)) << target;
        EXPECT_EQ(d->GetErrorCode(), 251) << target;
        EXPECT_TRUE(d->IsModified()) << target;
    }
    EXPECT_EQ(fs::symlink_status(dir / "fifo.vxq").type(), fs::file_type::fifo);
    if (refused.size() == 3) {
        EXPECT_EQ(fs::symlink_status(dir / "null.vxq").type(), fs::file_type::character);
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().rfind("KVX", 0), 0u);
}

TEST_F(LayoutFileTest, SaveProgressRisesFromOneToHundred) {
    UseRoot();
    for (int i = 0; i < 300; ++i) d->SetFileAlignment(("e" + std::to_string(i)).c_str(), i);
    ASSERT_TRUE(d->Save((dir / "p.vxq").c_str(), nullptr, Recorder::Progress, &rec));
    ASSERT_GE(rec.progress.size(), 4u);
    EXPECT_EQ(rec.progress[0], 1);
    EXPECT_EQ(rec.progress[1], 2);
    EXPECT_EQ(rec.progress.back(), 100);
    EXPECT_EQ(rec.progress[rec.progress.size() - 2], 98);
    EXPECT_TRUE(std::is_sorted(rec.progress.begin(), rec.progress.end()));
}

TEST_F(LayoutFileTest, SaveReportsAfterEveryEntryEvenARepeatedPercentage) {
    UseRoot();
    const struct {
        int alignments;
        std::vector<int> progress;
    } cases[] = {
        {0, {1, 2, 98, 100}},
        {1, {1, 2, 2, 98, 100}},
        {4, {1, 2, 2, 26, 50, 74, 98, 100}},
    };
    for (const auto& c : cases) {
        DestroyVXQ(d);
        d = CreateVXQ();
        UseRoot();
        for (int i = 0; i < c.alignments; ++i) d->SetFileAlignment(("e" + std::to_string(i)).c_str(), 32);
        rec.progress.clear();
        ASSERT_TRUE(d->Save((dir / "p.vxq").c_str(), nullptr, Recorder::Progress, &rec));
        EXPECT_EQ(rec.progress, c.progress) << c.alignments;
    }
}

}  // namespace
}  // namespace layout_test
