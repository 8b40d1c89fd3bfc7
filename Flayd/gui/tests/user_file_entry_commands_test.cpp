// The user-file list's commands on a description of the layout library, without a window: what
// each one does to the entries and the cut buffer, and what it answers for the list to show.
#include <algorithm>
#include <string>
#include <vector>

#include "Flayd/gui/user_file_commands.h"
#include "description_test_support.h"

using namespace listtest;
using namespace flaydgui;

namespace flaydgui {

// An answer as the test output shows it.
void PrintTo(const ListUpdate& u, std::ostream* out) {
    *out << "{drop " << u.dropRows << ", replace " << u.replaceSelected << ", count " << u.rowCount << ", repaint "
         << u.repaint << ", now " << u.paintNow << ", title " << u.title << ", error \"" << u.error << "\", accepted "
         << u.accepted << "}";
}

}  // namespace flaydgui

namespace {

// What the list shows after most commands: its rows counted again and painted, and the title.
const ListUpdate kRefreshed{.rowCount = true, .repaint = true, .title = true};
const ListUpdate kNothing{};

}  // namespace

class UserFileCommandsTest : public DescriptionTest {
protected:
    UserFileCommands Commands() { return UserFileCommands(*d); }
    // The length, mark and alignment of an entry.
    struct Entry {
        int length = -1;
        bool edited = false;
        int alignment = -1;
    };
    Entry At(int row) const {
        Entry e;
        d->GetUserFile(row, nullptr, nullptr, &e.length, &e.edited, &e.alignment);
        return e;
    }
};

TEST_F(UserFileCommandsTest, AHeaderClickSortsByNameExtensionOrSizeAndReversesOnTheSameColumn) {
    const std::vector<std::pair<std::string, int>> files = {{"b.txt", 30}, {"a.dat", 10}, {"c.bin", 20}};
    struct Case {
        std::vector<int> clicks;
        std::vector<std::string> order;
        bool sorted;
    };
    const Case cases[] = {
        {{3}, {"a.dat", "c.bin", "b.txt"}, true},       {{3, 3}, {"b.txt", "c.bin", "a.dat"}, true},
        {{3, 3, 2}, {"c.bin", "a.dat", "b.txt"}, true}, {{1}, {"a.dat", "b.txt", "c.bin"}, true},
        {{1, 1}, {"c.bin", "b.txt", "a.dat"}, true},    {{0}, {"b.txt", "a.dat", "c.bin"}, false},
        {{4}, {"b.txt", "a.dat", "c.bin"}, false},      {{5}, {"b.txt", "a.dat", "c.bin"}, false},
    };
    for (const Case& c : cases) {
        d->RemoveAllUserFiles();
        d->SortUserFiles(5);  // the next sort key starts afresh
        for (const auto& [name, size] : files) {
            MakeFile(name, static_cast<std::uint64_t>(size));
            ASSERT_TRUE(d->SetUserFile(name.c_str(), size, false, 32));
        }
        d->SetModified(false);
        for (int column : c.clicks) {
            const ListUpdate expected =
                c.sorted ? ListUpdate{.repaint = true, .paintNow = true, .title = true} : kNothing;
            EXPECT_EQ(Commands().SortByColumn(column), expected) << "column " << column;
        }
        EXPECT_EQ(Paths(), c.order) << "clicks on " << c.clicks.front() << " (" << c.clicks.size() << ")";
        EXPECT_EQ(d->IsModified(), c.sorted);
    }
}

TEST_F(UserFileCommandsTest, RemoveTakesTheSelectedEntriesAndEveryRowMeansRemoveAll) {
    struct Case {
        std::vector<int> selected;
        std::vector<int> left;
        bool modified;
        bool dropRows;
    };
    const Case cases[] = {
        {{2, 5, 7}, {0, 1, 3, 4, 6, 8, 9}, true, true},
        {{0}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, true, true},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, true, true},
        {{}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false, false},
    };
    for (const Case& c : cases) {
        d->RemoveAllUserFiles();
        AddFiles(10);
        ListUpdate expected = kRefreshed;
        expected.dropRows = c.dropRows;
        EXPECT_EQ(Commands().Remove(c.selected, 10), expected) << c.selected.size() << " selected";
        EXPECT_EQ(Paths(), Named(c.left)) << c.selected.size() << " selected";
        EXPECT_EQ(d->IsModified(), c.modified);
    }

    // Every row of a list that lags behind the description is Remove All as well.
    d->RemoveAllUserFiles();
    AddFiles(4);
    Commands().Remove(std::vector<int>{0, 1}, 2);
    EXPECT_EQ(d->GetUserFileCount(), 0);

    // Remove All marks a change only when there was something to remove; an empty list's every row
    // is none.
    d->SetModified(false);
    EXPECT_EQ(Commands().Remove({}, 0),
              (ListUpdate{.dropRows = true, .rowCount = true, .repaint = true, .title = true}));
    EXPECT_FALSE(d->IsModified());
    AddFiles(3);
    EXPECT_EQ(Commands().RemoveAll(), (ListUpdate{.dropRows = true, .rowCount = true, .repaint = true, .title = true}));
    EXPECT_EQ(d->GetUserFileCount(), 0);
    EXPECT_TRUE(d->IsModified());
}

TEST_F(UserFileCommandsTest, ActualFileSizeTakesTheRealSizeOfAFileAndZeroForADirectory) {
    MakeFile("same.bin", 40);
    MakeFile("grown.bin", 50);
    MakeFile("gone.bin", 1);
    MakeFile("sub/x.bin", 2);
    ASSERT_TRUE(d->SetUserFile("same.bin", 40, false, 32));
    ASSERT_TRUE(d->SetUserFile("grown.bin", 20, false, 64));
    ASSERT_TRUE(d->SetUserFile("gone.bin", 1, false, 32));
    ASSERT_TRUE(d->SetUserFile("sub", 0, false, 0));  // sub\. and sub\x.bin
    ASSERT_TRUE(d->SetUserFile("sub\\.", 7, false, 32));
    MakeFile("out.bin", 5);
    ASSERT_TRUE(d->SetUserFile("out.bin", 5, false, 32));
    fs::remove(root / "gone.bin");
    // A file replaced by a link that leads out of the DVD root has no size to take.
    fs::remove(root / "out.bin");
    const std::string outside = scratch.write("outside.bin", "outside");
    fs::create_symlink(outside, root / "out.bin");
    d->SetModified(false);
    const ListUpdate failed{.error = "Failed to retrieve file information"};
    struct Case {
        int row{};
        int length{};
        bool edited{};
        ListUpdate shown;
    };
    const Case cases[] = {
        {0, 40, false, kNothing},  // the stored length is the file's: nothing changes
        {1, 50, true, kRefreshed}, {2, 1, false, failed},    {3, 0, true, kRefreshed},
        {5, 5, false, failed},     {6, -1, false, kNothing},  // past the rows
        {-1, -1, false, kNothing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Commands().UseActualFileSize(c.row), c.shown) << "row " << c.row;
        if (c.row < 0 || c.row >= d->GetUserFileCount()) continue;
        EXPECT_EQ(At(c.row).length, c.length) << "row " << c.row;
        EXPECT_EQ(At(c.row).edited, c.edited) << "row " << c.row;
    }
    EXPECT_EQ(At(1).alignment, 64);
    EXPECT_TRUE(d->IsModified());
}

// A file grown past what a layout file holds (here to 5 GiB, made sparse): the real size is not
// taken cut to its low bits, the box names the file, and the entry, the list and the modified mark
// stay as they were. A new entry of such a file is refused.
TEST_F(UserFileCommandsTest, ActualFileSizeRefusesASizeALayoutFileCannotHold) {
    MakeFile("grown.bin", 10);
    ASSERT_TRUE(d->SetUserFile("grown.bin", 10, false, 32));
    fs::resize_file(root / "grown.bin", 5ull << 30);
    d->SetModified(false);
    const ListUpdate refused{.error = "File " + (root / "grown.bin").string() + " cannot be held in a layout file."};
    EXPECT_EQ(Commands().UseActualFileSize(0), refused);
    EXPECT_EQ(At(0).length, 10);
    EXPECT_FALSE(At(0).edited);
    EXPECT_FALSE(d->IsModified());

    MakeFile("big.bin", 0);
    fs::resize_file(root / "big.bin", 5ull << 30);
    EXPECT_EQ(Commands().AddEntry("big.bin", 1, false, 32),
              (ListUpdate{.rowCount = true, .title = true, .accepted = false}));
    EXPECT_EQ(Paths(), std::vector<std::string>{"grown.bin"});
}

TEST_F(UserFileCommandsTest, AddDirectoryTakesTheFoldersTreeBelowTheRoot) {
    MakeFile("top.bin", 1);
    MakeFile("sub/x.bin", 2);
    MakeFile("sub/deeper/y.bin", 3);
    std::string deep = "long";
    while (root.string().size() + deep.size() < 300) deep += "/long-folder-name";
    fs::create_directories(root / deep);
    const fs::path elsewhere = fs::path(scratch.path()) / "elsewhere";
    fs::create_directories(elsewhere);

    EXPECT_EQ(Commands().AddDirectory(root.string(), (root / "sub").c_str()), kRefreshed);
    const std::vector<std::string> sub = {"sub\\.", "sub\\x.bin", "sub\\deeper\\.", "sub\\deeper\\y.bin"};
    EXPECT_EQ(Paths(), sub);
    EXPECT_TRUE(d->IsModified());

    // A path the kit cannot hold: the description refuses it, nothing is cut to fit.
    EXPECT_EQ(Commands().AddDirectory(root.string(), (root / deep).c_str()), kRefreshed);
    EXPECT_EQ(Paths(), sub);
    // A folder outside the root, and none at all: "Invalid directory".
    const ListUpdate invalid{.error = "Invalid directory"};
    EXPECT_EQ(Commands().AddDirectory(root.string(), elsewhere.c_str()), invalid);
    EXPECT_EQ(Commands().AddDirectory(root.string(), nullptr), invalid);
    EXPECT_EQ(Paths(), sub);

    // The root: its whole tree, once each.
    EXPECT_EQ(Commands().AddDirectory(root.string(), root.c_str()), kRefreshed);
    std::vector<std::string> all = Paths();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::count(all.begin(), all.end(), "sub\\x.bin"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "top.bin"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "."), 1);
}

TEST_F(UserFileCommandsTest, AddEntryRefusesAKnownPathInAnyCaseAndAMissingFile) {
    MakeFile("Data/A.bin", 4);
    const ListUpdate added{.rowCount = true, .title = true};
    EXPECT_EQ(Commands().AddEntry("Data\\A.bin", 4, false, 32), added);
    EXPECT_EQ(Commands().AddEntry("data\\a.BIN", 8, true, 64), (ListUpdate{.accepted = false}));
    EXPECT_EQ(Commands().AddEntry(nullptr, 8, true, 64), (ListUpdate{.accepted = false}));
    // A file that does not exist: the description refuses it, and the list is shown as it is.
    ListUpdate missing = added;
    missing.accepted = false;
    EXPECT_EQ(Commands().AddEntry("Data\\missing.bin", 8, false, 32), missing);
    EXPECT_EQ(Paths(), std::vector<std::string>{"Data\\A.bin"});

    EXPECT_EQ(Commands().UpdateEntry("data\\a.bin", 16, 128), (ListUpdate{.repaint = true, .title = true}));
    EXPECT_EQ(At(0).length, 16);
    EXPECT_TRUE(At(0).edited);
    EXPECT_EQ(At(0).alignment, 128);
}

TEST_F(UserFileCommandsTest, ADropMovesTheSelectionInFrontOfTheTargetRowOrToTheEnd) {
    struct Case {
        int target;
        std::vector<int> selected;
        std::vector<int> order;
    };
    const Case cases[] = {
        {4, {1, 3}, {0, 2, 1, 3, 4}}, {5, {1, 3}, {0, 2, 4, 1, 3}},
        {1, {1, 3}, {0, 1, 3, 2, 4}},  // onto its own row: together where 0 ends
        {0, {1, 3}, {1, 3, 0, 2, 4}}, {3, {}, {0, 1, 2, 3, 4}},
        {6, {1, 3}, {0, 1, 2, 3, 4}},  // past the end: the library refuses
    };
    for (const Case& c : cases) {
        d->RemoveAllUserFiles();
        AddFiles(5);
        const ListUpdate expected =
            c.selected.empty() ? kNothing
                               : ListUpdate{.replaceSelected = static_cast<int>(c.selected.size()), .repaint = true};
        EXPECT_EQ(Commands().DropAt(c.target, c.selected), expected) << "case " << (&c - cases);
        EXPECT_EQ(Paths(), Named(c.order)) << "case " << (&c - cases);
    }
}

TEST_F(UserFileCommandsTest, CutAndPasteKeepTheListOrderAndTheCutReportsItsProgress) {
    struct Case {
        bool before;
        std::vector<int> order;
    };
    const Case cases[] = {
        {true, {0, 1, 3, 2, 5, 7, 4, 6, 8, 9}},
        {false, {0, 1, 3, 4, 2, 5, 7, 6, 8, 9}},
    };
    for (const Case& c : cases) {
        d->RemoveAllUserFiles();
        d->ClearCutBuffer();
        AddFiles(10);
        std::vector<int> positions;
        ListUpdate cut = kRefreshed;
        cut.dropRows = true;
        EXPECT_EQ(
            (Commands().CutSelection(std::vector<int>{2, 5, 7}, [&](int percent) { positions.push_back(percent); })),
            cut);
        EXPECT_EQ(positions, (std::vector<int>{1, 34, 67, 100}));
        EXPECT_EQ(Paths(), Named({0, 1, 3, 4, 6, 8, 9}));
        EXPECT_EQ(d->GetCutBufferCount(), 3);
        EXPECT_EQ(Commands().Paste(3, c.before), kRefreshed);
        EXPECT_EQ(Paths(), Named(c.order));
        EXPECT_EQ(d->GetCutBufferCount(), 0);
    }

    // A cut replaces what the buffer held; a cut of nothing empties it.
    Commands().CutSelection(std::vector<int>{0}, nullptr);
    Commands().CutSelection(std::vector<int>{0, 1}, nullptr);
    EXPECT_EQ(d->GetCutBufferCount(), 2);
    std::vector<int> positions;
    Commands().CutSelection({}, [&](int percent) { positions.push_back(percent); });
    EXPECT_EQ(d->GetCutBufferCount(), 0);
    EXPECT_EQ(positions, std::vector<int>{1});
}

TEST_F(UserFileCommandsTest, PastingNeedsACurrentRowUnlessEveryEntryWasCut) {
    AddFiles(4);
    Commands().CutSelection(std::vector<int>{1, 2}, nullptr);
    d->SetModified(false);
    for (bool before : {true, false}) {
        EXPECT_EQ(Commands().Paste(-1, before), kNothing);
        EXPECT_EQ(Paths(), Named({0, 3}));
        EXPECT_EQ(d->GetCutBufferCount(), 2);
    }
    EXPECT_FALSE(d->IsModified());

    // With every entry cut, the entries come back as the whole list.
    d->RemoveAllUserFiles();
    d->ClearCutBuffer();
    AddFiles(3);
    Commands().CutSelection(std::vector<int>{0, 1, 2}, nullptr);
    ASSERT_EQ(d->GetUserFileCount(), 0);
    EXPECT_EQ(Commands().Paste(-1, false), kRefreshed);
    EXPECT_EQ(Paths(), Named({0, 1, 2}));
}
