/*
 * Tests the layout reader: each case reads a text through LayoutReading, which calls ReadLayout,
 * then checks the settings, the alignment table and the user file list it built. LayoutNumber and
 * TextModeLines are also tested on their own. Every Reading also reads the CR LF rewrite of its
 * text-mode stream and expects the same result, so each case checks that line ends do not change
 * the reading. The last test writes each text to a file and reads it back through ReadLayoutFile
 * in pieces of several sizes, expecting the same reading as the whole text.
 */
#include "imagebuild/Imgforge/layout_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "imagebuild/Imgforge/placement.h"
#include "imagebuild/tests/layout_reading.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

using namespace imagebuild;

namespace {

// The layout as the layout library writes it, with Windows line ends.
std::string WindowsLines(const std::string& text) {
    // Each LF gains a CR before it and a CR already there is kept, so "a\nb" becomes "a\r\nb" and
    // "\r\n" becomes "\r\r\n".
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// GameShort has five letters and only four are read, DiskNumber 0x101 keeps its low byte 0x01, and
// one alignment key is three spaces. Each user file line gives name, length, hand-edit flag and
// alignment.
const char* kWrittenLayout =
    "\n[General]\nFileRevision=0x1\nDvdRoot=E:\\DVDRoot\nPlacement=beg\nUserStart=0x0\nUserAlign=0x20\nDvdFillByte="
    "0x5A\n"
    "\n[DiskID]\nGameShort=GAMEX\nCompany=A4\nDiskNumber=0x101\nGameVersion=0x2\nStreaming=on\nGameName=Long Game "
    "Name\n"
    "\n[BB2]\nGameApp=gameapp.bxe\nFstStart=0x20440\nFstMaxLen=0x40000\nFstEndAddress=0x80400000\n"
    "\n[FileAlignment]\nbxe=32\n   =4\n"
    "\n[UserFiles]\n.,0,0,32\ngameapp.bxe,512,0,32\ndata\\.,0,0,32\ndata\\level1.bin,640,1,256\n";

// The bytes as the build reads them; each reading must be that of every file of the same text-mode
// stream.
struct Reading : LayoutReading {
    // The second reading uses the same text with every text-mode line end written as CR LF, so
    // every test built on Reading also checks that line ends make no difference.
    explicit Reading(const std::string& text) : LayoutReading(text) {
        LayoutReading same(SameTextModeStream(text));
        EXPECT_TRUE(SameReading(*this, same));
    }
};

// Placement=beg reads as 1. The last file, data\level1.bin, takes 640 as its length, 1 as its
// hand-edit flag and 256 as its alignment.
TEST(LayoutReader, ReadsEveryValueOfAWrittenLayoutWithWindowsLineEnds) {
    Reading r(WindowsLines(kWrittenLayout));
    const BuildSettings& s = r.settings;
    EXPECT_EQ(s.fileRevision, 1u);
    EXPECT_EQ(s.dvdRoot, "E:\\DVDRoot");
    EXPECT_EQ(s.placement, 1);
    EXPECT_EQ(s.userAlign, 0x20u);
    EXPECT_EQ(s.dvdFillByte, 0x5A);
    EXPECT_EQ(std::string(s.gameShort, 4), "GAME");
    EXPECT_EQ(std::string(s.company, 2), "A4");
    EXPECT_EQ(s.diskNumber, 0x01);  // the low 8 bits
    EXPECT_EQ(s.gameVersion, 2);
    EXPECT_EQ(s.streaming, 1);
    EXPECT_STREQ(s.gameName, "Long Game Name");
    EXPECT_EQ(s.gameApp, "gameapp.bxe");
    EXPECT_EQ(s.fstStart, 0x20440u);
    EXPECT_EQ(s.fstMaxLen, 0x40000u);
    EXPECT_EQ(s.fstEndAddress, 0x80400000u);
    // The key of three spaces is kept as written, so the table has two entries.
    ASSERT_EQ(r.alignments.Count(), 2u);
    EXPECT_EQ(*r.alignments.Find("bxe"), 32u);
    EXPECT_EQ(*r.alignments.Find("   "), 4u);
    EXPECT_EQ(r.Names(), (std::vector<std::string>{".", "gameapp.bxe", "data\\.", "data\\level1.bin"}));
    DiscFile* level = r.files.last;
    EXPECT_EQ(level->length, 640u);
    EXPECT_TRUE(level->GetHandEditFlag());
    EXPECT_EQ(level->alignment, 256u);
}

TEST(LayoutReader, SectionAndLineRules) {
    struct Case {
        const char* what;
        const char* text;
        uint32_t userStart;
        uint32_t fstStart;
        size_t alignments;
    };
    // In order: FstStart after the blank line is dropped; "userstart" under [BB2] still sets
    // UserStart; "[general]" opens an alignment section, so UserStart=0x10 becomes one table
    // entry; the 22-character key is ignored; after the line "b" the line c=2 is not added, so
    // only a=1 counts; a last line with no line end is still read.
    for (const Case& c : std::vector<Case>{
             {"a blank line ends a header section", "[General]\nUserStart=0x10\n\nFstStart=0x20\n", 0x10, 0, 0},
             {"keys of any header section in any other", "[BB2]\nuserstart=0x10\n[DiskID]\nFSTSTART=0x20\n", 0x10, 0x20,
              0},
             {"a section word in the wrong case starts an alignment section", "[general]\nUserStart=0x10\n", 0, 0, 1},
             {"unknown keys are ignored", "[General]\nNoSuchKey=5\nUserStartX=7\nFstStart=9\n", 0, 9, 0},
             {"a key of 20 or more characters is ignored", "[General]\nUserStartUserStartUser=1\n", 0, 0, 0},
             {"words before the first section are skipped", "junk words here\n[General]\nFstStart=0x1\n", 0, 1, 0},
             {"a line without '=' leaves the section", "[FileAlignment]\na=1\nb\nc=2\n[General]\nFstStart=3\n", 0, 3,
              1},
             {"no line end at the end of the text", "[General]\nFstStart=0x44", 0, 0x44, 0},
             {"an empty text", "", 0, 0, 0},
         }) {
        Reading r(c.text);
        EXPECT_EQ(r.settings.userStart, c.userStart) << c.what;
        EXPECT_EQ(r.settings.fstStart, c.fstStart) << c.what;
        EXPECT_EQ(r.alignments.Count(), c.alignments) << c.what;
    }
}

TEST(LayoutReader, NumberRule) {
    struct Case {
        const char* text;
        uint32_t value;
    };
    // Only a lowercase 0x prefix reads as hex, so "0X1F" stops after its 0. Values too large for
    // 32 bits, and "-1", read as 0xFFFFFFFF. Leading spaces are skipped and reading stops at the
    // first character that is not a digit, so "1x5" gives 1.
    for (const Case& c : std::vector<Case>{
             {"0x1F", 31},
             {"0X1F", 0},
             {"31", 31},
             {"0x", 0},
             {"beg", 0},
             {"", 0},
             {"1x5", 1},
             {"0xFFFFFFFF", 0xFFFFFFFF},
             {"0x123456789", 0xFFFFFFFF},
             {"99999999999", 0xFFFFFFFF},
             {"-1", 0xFFFFFFFF},
             {"  12", 12},
             {"12abc", 12},
             {"0x80400000", 0x80400000},
         })
        EXPECT_EQ(LayoutNumber(c.text), c.value) << c.text;
}

TEST(LayoutReader, TextSettingsAndWords) {
    // GameShort and Company are padded with zero bytes to 4 and 2 bytes. The 70-character GameName
    // is cut to 63 characters with a terminating zero at index 63.
    Reading r("[DiskID]\nGameShort=AB\nCompany=X\nGameName=" + std::string(70, 'n') +
              "\nStreaming=On\n[General]\nPlacement=Beg\n");
    EXPECT_EQ(std::string(r.settings.gameShort, 4), std::string("AB\0\0", 4));
    EXPECT_EQ(std::string(r.settings.company, 2), std::string("X\0", 2));
    EXPECT_EQ(std::string(r.settings.gameName), std::string(63, 'n'));
    EXPECT_EQ(r.settings.gameName[63], '\0');
    EXPECT_EQ(r.settings.streaming, 0);  // only "on" exactly
    EXPECT_EQ(r.settings.placement, 0);  // only "beg" exactly
}

TEST(LayoutReader, UserFileLines) {
    // Empty fields are skipped, so ",,a.bin,,10,,1,,32" gives a.bin, 10, flag 1, alignment 32. The
    // empty line and the all-space line add no file, which leaves six entries. Spaces inside a
    // name are kept.
    Reading r(
        "[UserFiles]\n,,a.bin,,10,,1,,32\nb.bin\n\n   \nc.bin,5\nd.bin,7,0,0x800\n"
        "a very long name " +
        std::string(400, 'x') + ",1,0,0\nlast.bin,3,0,0");
    auto names = r.Names();
    ASSERT_EQ(names.size(), 6u);
    DiscFile* f = r.files.first;
    EXPECT_EQ(std::string(f->name), "a.bin");
    EXPECT_EQ(f->length, 10u);
    EXPECT_TRUE(f->GetHandEditFlag());
    EXPECT_EQ(f->alignment, 32u);
    f = f->next;
    EXPECT_EQ(std::string(f->name), "b.bin");
    // A line with only a name leaves length and alignment at 0.
    EXPECT_EQ(f->length + f->alignment, 0u);
    f = f->next;
    EXPECT_EQ(std::string(f->name), "c.bin");
    EXPECT_EQ(f->length, 5u);
    f = f->next;
    EXPECT_EQ(f->alignment, 0u);  // decimal only: 0x800 reads as 0
    f = f->next;
    // "a very long name " is 17 characters, so the whole 417-character name is kept.
    EXPECT_EQ(std::string(f->name).size(), 17u + 400u);
    EXPECT_EQ(names.back(), "last.bin");
}

TEST(LayoutReader, TextModeJoinsOnlyCarriageReturnLineFeed) {
    // Only CR LF pairs become LF. The lone CR in "b\rc" stays, and "\n\r\n" becomes "\n\n".
    EXPECT_EQ(TextModeLines("a\r\nb\rc\n\r\n"), "a\nb\rc\n\n");
}

// The bytes read as their text-mode stream gives them, whatever the line ends.
TEST(LayoutReader, BytesOfOneTextModeStreamReadTheSame) {
    // Lone CRs and CR CR LF runs are mixed in here. "\r\r\n" reads as a lone CR followed by a line
    // end, and it is written back as the same bytes.
    const char* const texts[] = {
        "[General]\r\nDvdRoot=E:\\R\r\r\nGameApp=a\r\n[BB2]\r\r\nFstStart=0x10\r\n",
        "[General]\r\r\nDvdRoot=x\r\n[FileAlignment]\rbin=4\r\n[UserFiles]\r\na.bin,1,0,0\r\r\nb\r",
        "[DiskID]\rGameName=Name\r\nCompany=AB\r\n\r\n[UserFiles]\r\n\r\n,,c.bin,,2\r\nd\r\r\n\re,3",
        "  [General]\r\n  DvdRoot=E:\\ \r\n[General]x\r\nPlacement=beg\r\n[UserFiles]",
        "\r\n\r\n[BB2]\r\nFstStart=0x20440\r\nFstEndAddress=0x80400000\r",
    };
    for (const char* text : texts) {
        LayoutReading bytes(text), same(SameTextModeStream(text));
        EXPECT_TRUE(SameReading(bytes, same)) << text;
    }
}

// A layout file is read in pieces as the reading goes on; a line, a word or a CR LF cut by the end
// of a piece reads as it does in the whole text.
TEST(LayoutReader, AFileReadInPiecesReadsAsItsWholeText) {
    // Besides the written layout with both line ends, the texts include a 300-character name
    // before a CR LF and an empty text.
    const std::string texts[] = {
        WindowsLines(kWrittenLayout),
        kWrittenLayout,
        "  [General]\r\n  DvdRoot=E:\\ \r\n[General]x\r\nPlacement=beg\r\n[UserFiles]",
        "[DiskID]\rGameName=Name\r\nCompany=AB\r\n\r\n[UserFiles]\r\n\r\n,,c.bin,,2\r\nd\r\r\n\re,3",
        "junk words here\n[FileAlignment]\na=1\nb\nc=2\n[General]\nFstStart=3\n[UserFiles]\n" + std::string(300, 'n') +
            ",1,0,0\r\nlast.bin,3,0,0",
        "",
    };
    const kit_test::ScratchDir scratch("layout-pieces");
    for (const std::string& text : texts) {
        const std::string path = scratch.write("layout.vxq", text);
        LayoutReading whole(text);
        // With 1-byte pieces every CR LF and every word is split between pieces. kLayoutPieceBytes
        // covers the piece size the reader otherwise uses.
        for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, kLayoutPieceBytes}) {
            // Reading the empty text gives an empty starting state for ReadLayoutFile to fill.
            LayoutReading pieces("");
            // Binary mode passes the CR bytes through, so the reader's own text-mode handling is
            // what joins them.
            std::FILE* file = std::fopen(path.c_str(), "rb");
            ASSERT_NE(file, nullptr);
            EXPECT_TRUE(ReadLayoutFile(file, pieces.settings, pieces.alignments, pieces.files, piece));
            std::fclose(file);
            EXPECT_TRUE(SameReading(whole, pieces)) << "pieces of " << piece << " bytes:\n" << text;
        }
    }
}

}  // namespace
