// The two boot info tools run as real processes on real files.

#include "bootinfo/boot_info_file.h"
#include "platform/bytes/big_endian.h"

#include "platform/drives/drive_table.h"
#include "platform/process/process.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/environment.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/testing/signal_until_ended.h"
#include "platform/testing/wait_until.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace bootinfo;

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the big-endian 32-bit word at offset, the byte order the tests expect for the file's
// words.
std::uint32_t Word(const Bytes& bytes, std::size_t offset) {
    return platform::bigendian::load32(bytes.data() + offset);
}

void WriteWordAt(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    platform::bigendian::store32(bytes.data() + offset, value);
}

class BootInfoToolsTest : public ::testing::Test {
protected:
    // POSIXLY_CORRECT is removed so the tools' option parsing permutes by default. The test that
    // needs strict parsing passes it back in for single runs.
    void SetUp() override {
        kit_test::unsetEnv("POSIXLY_CORRECT");
        file_ = dir_ + "/bi2.bin";
    }

    // Fails the test if the tool could not start, did not exit normally or wrote anything to
    // standard output. Standard error and the exit code are left for the caller to check.
    platform::CapturedRun Run(const char* program, const std::vector<std::string>& args,
                              std::vector<std::pair<std::string, std::string>> environment = {}) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        platform::ProcessOptions options;
        options.environment = std::move(environment);
        platform::CapturedRun run;
        EXPECT_TRUE(platform::runAndCapture(argv, run, options)) << program;
        EXPECT_TRUE(run.status.exited) << program;
        EXPECT_EQ(run.out, "") << "the tools write only to standard error";
        return run;
    }
    platform::CapturedRun Kiprel(const std::vector<std::string>& args,
                                 std::vector<std::pair<std::string, std::string>> environment = {}) {
        return Run(KIPREL_PROGRAM, args, std::move(environment));
    }
    platform::CapturedRun Headpoke(const std::vector<std::string>& args,
                                   std::vector<std::pair<std::string, std::string>> environment = {}) {
        return Run(HEADPOKE_PROGRAM, args, std::move(environment));
    }

    // Creates or truncates path, to seed what a tool finds at its output.
    void WriteFile(const std::string& path, const Bytes& bytes) const {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Each test gets its own scratch directory, and file_ is the default output inside it.
    kit_test::ScratchDir scratch_{"bootinfo"};
    std::string dir_ = scratch_.path();
    std::string file_;
};

// Checks the argument block of bytes against the strings it should hold, byte for byte.
void ExpectArgumentBlock(const Bytes& bytes, const std::vector<std::string>& strings, std::uint32_t expectedBlock) {
    // Word 8 holds the block offset. The block holds the count, one offset per string and a zero
    // word. The strings lie in order, each with its NUL, ending at the file's last byte, with zero
    // bytes between table and strings.
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kBootInfoSize));
    const std::uint32_t block = Word(bytes, 8);
    EXPECT_EQ(block, expectedBlock);
    ASSERT_GE(block, 0x1000u);
    ASSERT_EQ(block % 4, 0u);
    ASSERT_EQ(Word(bytes, block), strings.size());
    // Walking back from the end by each length plus NUL finds where the first string starts.
    std::uint32_t expectedOffset = kBootInfoSize;
    for (const std::string& s : strings) {
        expectedOffset -= static_cast<std::uint32_t>(s.size() + 1);
    }
    const std::uint32_t firstString = expectedOffset;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const std::uint32_t offset = Word(bytes, block + 4 + 4 * i);
        EXPECT_EQ(offset, expectedOffset) << "string " << i;
        ASSERT_LT(offset + strings[i].size(), bytes.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + offset)), strings[i]);
        expectedOffset += static_cast<std::uint32_t>(strings[i].size() + 1);
    }
    // The table ends at the first string's start rounded down to 4. For default.bxe alone the
    // string starts at 8192-12=8180, and the block is 12 bytes lower at 8168.
    const std::size_t tableEnd = block + 4 + 4 * strings.size() + 4;
    EXPECT_EQ(Word(bytes, tableEnd - 4), 0u);
    EXPECT_EQ(tableEnd, firstString & ~3u);
    for (std::size_t i = tableEnd; i < firstString; ++i) {
        EXPECT_EQ(bytes[i], 0) << "padding at " << i;
    }
    EXPECT_EQ(bytes.back(), 0);
}

TEST_F(BootInfoToolsTest, ArgumentBlockLayouts) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> strings;
        std::uint32_t block;
    };
    // -a alone still passes the default first argument. -v and "--" after -a are stored as
    // arguments. The last row is the longest list whose block lands exactly at 0x1000.
    const Case cases[] = {
        {{"-a"}, {"default.bxe"}, 8168},
        {{"-f", "main", "-a", "x"}, {"main", "x"}, 8168},
        {{"-f", "ab", "-a", "c", "dd"}, {"ab", "c", "dd"}, 8164},
        {{"-a", "-v", "--", "two words", ""}, {"default.bxe", "-v", "--", "two words", ""}, 8132},
        {{"-vf", "g.bxe", "-a", std::string(4077 - 4, 'q')}, {"g.bxe", std::string(4073, 'q')}, 4096},
    };
    for (const Case& c : cases) {
        fs::remove(file_);
        std::vector<std::string> args{"-o", file_};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const platform::CapturedRun run = Kiprel(args);
        EXPECT_EQ(run.status.code, 0) << run.err;
        const Bytes bytes = kit_test::readBytes(file_);
        SCOPED_TRACE(c.args.back());
        ExpectArgumentBlock(bytes, c.strings, c.block);
        // Nothing but the word at 8 lies below the block in a new file.
        for (std::size_t i = 0; i < c.block; ++i) {
            // Bytes 8 to 11 hold the block offset, which ExpectArgumentBlock checks.
            if (i < 8 || i >= 12) {
                ASSERT_EQ(bytes[i], 0) << i;
            }
        }
    }
}

// One byte more than the list that fits at 0x1000 puts the block below it, so the tool must end
// with code 1 and leave the file untouched.
TEST_F(BootInfoToolsTest, TooLongArgumentListLeavesTheFileAsItWas) {
    Bytes before(kBootInfoSize, 0x33);
    // A zero word at 8 is one of the values the next test shows leave the old contents alone.
    WriteWordAt(before, 8, 0);
    WriteFile(file_, before);
    const platform::CapturedRun run = Kiprel({"-o", file_, "-f", "f", "-a", std::string(4078, 'q')});
    EXPECT_EQ(run.status.code, 1);
    EXPECT_EQ(run.err.rfind("Kiprel: ERROR: Argument list is too long\n\nUsage:  Kiprel ", 0), 0u) << run.err;
    EXPECT_EQ(kit_test::readBytes(file_), before);
}

TEST_F(BootInfoToolsTest, ExistingFileIsClearedFromItsOldBlockAndRewrittenInPlace) {
    struct Case {
        std::uint32_t oldWord;
        bool cleared;
    };
    // An old word from 1 to 8191 has every byte from it to the end zeroed before the new block is
    // written. 0, 8192 and larger values clear nothing.
    const Case cases[] = {{0x1F00, true}, {1, true}, {8191, true}, {0, false}, {8192, false}, {0x80001F00u, false}};
    for (const Case& c : cases) {
        for (bool withArguments : {false, true}) {
            Bytes before(kBootInfoSize);
            for (std::size_t i = 0; i < before.size(); ++i) {
                // The pattern holds no zero byte, so any clearing or stray write shows.
                before[i] = static_cast<std::uint8_t>(0x40 + i % 61);
            }
            WriteWordAt(before, 8, c.oldWord);
            WriteFile(file_, before);
            struct stat old {};
            ASSERT_EQ(::stat(file_.c_str(), &old), 0);

            std::vector<std::string> args{"-o", file_};
            if (withArguments) {
                args.insert(args.end(), {"-a", "x"});
            }
            const platform::CapturedRun run = Kiprel(args);
            ASSERT_EQ(run.status.code, 0) << run.err;
            EXPECT_EQ(run.err, "");
            const Bytes after = kit_test::readBytes(file_);
            ASSERT_EQ(after.size(), before.size());
            SCOPED_TRACE(testing::Message() << "old word " << c.oldWord << (withArguments ? " -a x" : ""));

            Bytes expected = before;
            if (c.cleared) {
                std::fill(expected.begin() + c.oldWord, expected.end(), 0);
            }
            // Without -a, word 8 becomes 0 and no block is written. With -a x, the 14 bytes of
            // default.bxe and x start at 8178, rounded to 8176, and the 16-byte table puts the
            // block at 8160.
            const std::size_t blockStart = withArguments ? 8160 : kBootInfoSize;
            WriteWordAt(expected, 8, withArguments ? 8160 : 0);
            for (std::size_t i = 0; i < blockStart; ++i) {
                ASSERT_EQ(after[i], expected[i]) << "byte " << i;
            }
            if (withArguments) {
                ExpectArgumentBlock(after, {"default.bxe", "x"}, 8160);
            }
            // The same file, not a new one put in its place.
            struct stat now {};
            ASSERT_EQ(::stat(file_.c_str(), &now), 0);
            // The same inode shows the tool wrote into the existing file instead of replacing it.
            EXPECT_EQ(now.st_ino, old.st_ino);
        }
    }
}

// A file of any other size is replaced by a zeroed one after a warning. Headpoke then writes 0x12
// as a big-endian word at 0x10, so only byte 19 holds it.
TEST_F(BootInfoToolsTest, FileOfAnotherSizeIsThrownAway) {
    for (const char* program : {KIPREL_PROGRAM, HEADPOKE_PROGRAM}) {
        WriteFile(file_, Bytes(100, 0xEE));
        const bool kiprel = program == std::string(KIPREL_PROGRAM);
        const platform::CapturedRun run = kiprel ? Kiprel({"-o", file_}) : Headpoke({"-o", file_, "0x10", "0x12"});
        EXPECT_EQ(run.status.code, 0);
        const std::string name = kiprel ? "Kiprel" : "Headpoke";
        EXPECT_EQ(run.err, name + ": WARNING: Found " + file_ + " but the size is not 8192: throw it away\n");
        Bytes expected(kBootInfoSize, 0);
        if (!kiprel) {
            expected[19] = 0x12;
        }
        EXPECT_EQ(kit_test::readBytes(file_), expected);
    }
}

TEST_F(BootInfoToolsTest, FailureExitCodes) {
    fs::create_directory(dir_ + "/adir");
    WriteFile(dir_ + "/plain", Bytes(3, 1));
    struct Case {
        std::string output;
        int code;
        std::string errTail;
    };
    // A failed open ends with code 4 and a failed stat with code 3. Standard error then ends with
    // the system's error text.
    const Case cases[] = {
        {dir_ + "/adir", 4, "open: Is a directory\n"},
        {dir_ + "/missing/bi2.bin", 4, "open: No such file or directory\n"},
        {dir_ + "/plain/bi2.bin", 3, "stat: Not a directory\n"},
        {"/dev/full", 4, "open: Invalid argument\n"},  // a device is never written
    };
    for (const Case& c : cases) {
        for (const bool kiprel : {true, false}) {
            const platform::CapturedRun run =
                kiprel ? Kiprel({"-o", c.output, "-a", "x"}) : Headpoke({"-o", c.output, "4", "5"});
            EXPECT_EQ(run.status.code, c.code) << c.output << run.err;
            ASSERT_GE(run.err.size(), c.errTail.size()) << run.err;
            EXPECT_EQ(run.err.substr(run.err.size() - c.errTail.size()), c.errTail) << c.output;
        }
    }
    // The failed runs must neither replace the directory nor create the missing parent.
    EXPECT_TRUE(fs::is_directory(dir_ + "/adir"));
    EXPECT_FALSE(fs::exists(dir_ + "/missing"));

    // A write that fails past a file-size limit (which holds for root too, and which the tool
    // inherits) ends with 6 after the system's text.
    platform::CapturedRun kiprel, headpoke;
    {
        // The limit is lifted when it leaves scope, after both runs. Each run writes 8192 bytes
        // into a new file, so no size warning comes before the failed write.
        const kit_test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        kiprel = Kiprel({"-o", file_});
        headpoke = Headpoke({"-o", dir_ + "/other.bin", "4", "5"});
    }
    for (const platform::CapturedRun& run : {kiprel, headpoke}) {
        EXPECT_EQ(run.status.code, 6) << run.err;
        EXPECT_EQ(run.err, "write: File too large\n");
    }
}

// What stands at the output and is no regular file is refused at the open, before anything is
// written and without waiting for a FIFO's reader; a link is not written through. The size warning
// comes first, as for any file that is not 8192 bytes long.
TEST_F(BootInfoToolsTest, AFifoOrALinkAtTheOutputIsRefusedWithoutWaiting) {
    // A link to a full-size file of 0xEE bytes shows whether anything is written through it.
    const std::string secret = dir_ + "/secret.bin";
    WriteFile(secret, Bytes(kBootInfoSize, 0xEE));
    fs::create_symlink(secret, dir_ + "/link.bin");
    const std::string fifo = dir_ + "/fifo.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string output;
        bool withReader;  // a reader keeps a writer's open from waiting: what it would write shows
        std::string err;
    };
    const Case cases[] = {
        {fifo, true, ": WARNING: Found " + fifo + " but the size is not 8192: throw it away\nopen: Invalid argument\n"},
        {fifo, false,
         ": WARNING: Found " + fifo + " but the size is not 8192: throw it away\nopen: Invalid argument\n"},
        {dir_ + "/link.bin", false, "open: Too many levels of symbolic links\n"},
    };
    for (const Case& c : cases) {
        for (const bool kiprel : {true, false}) {
            SCOPED_TRACE(c.output + (c.withReader ? " with a reader" : "") + (kiprel ? " Kiprel" : " Headpoke"));
            // A nonblocking reader lets a writer's open proceed if the tool would go that far. The
            // read below then shows whether anything arrived.
            const int reader = c.withReader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
            const platform::CapturedRun run =
                kiprel ? Kiprel({"-o", c.output, "-a", "x"}) : Headpoke({"-o", c.output, "4", "5"});
            EXPECT_EQ(run.status.code, 4);
            const std::string name = kiprel ? "Kiprel" : "Headpoke";
            // Expected texts that begin with ':' start with the program name.
            EXPECT_EQ(run.err, c.err.rfind(':', 0) == 0 ? name + c.err : c.err);
            if (reader >= 0) {
                char byte;
                // Zero or an error, never a byte: nothing was written into the FIFO.
                EXPECT_LE(::read(reader, &byte, 1), 0);
                ::close(reader);
            }
            // A tool that wrote into the FIFO before would wait for a reader in the next case.
            if (HasFailure()) return;
        }
    }
    // The FIFO and the link keep their types, and the link target keeps its bytes.
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::symlink_status(dir_ + "/link.bin").type(), fs::file_type::symlink);
    EXPECT_EQ(kit_test::readBytes(secret), Bytes(kBootInfoSize, 0xEE));
}

TEST_F(BootInfoToolsTest, CommandLineErrorsAndHelp) {
    // 288 characters exceed the limit for -o and -f, and 279 that for -d.
    const std::string longValue(288, 'p');
    struct Case {
        const char* program;
        std::vector<std::string> args;
        int code;
        std::string errStart;  // the text up to the usage
    };
    // getopt's own message names the program by its path, while the tool's line uses its fixed
    // name. -h exits 0 before -x is looked at. Headpoke needs exactly two non-option words, and
    // Kiprel refuses any word not after -a.
    const Case cases[] = {
        {KIPREL_PROGRAM, {}, 1, "Kiprel: ERROR:You need to specify -d option when you don't use -o option\n"},
        {KIPREL_PROGRAM,
         {"-x", "-o", "f"},
         1,
         std::string(KIPREL_PROGRAM) + ": invalid option -- 'x'\nKiprel: ERROR:-? No such option\n"},
        {KIPREL_PROGRAM,
         {"-o"},
         1,
         std::string(KIPREL_PROGRAM) + ": option requires an argument -- 'o'\nKiprel: ERROR:-? No such option\n"},
        {KIPREL_PROGRAM, {"-h", "-x"}, 0, ""},
        {KIPREL_PROGRAM, {"-o", longValue}, 1, "Kiprel: ERROR:-o value is too long\n"},
        {KIPREL_PROGRAM, {"-f", longValue, "-o", "f"}, 1, "Kiprel: ERROR:-f value is too long\n"},
        {KIPREL_PROGRAM, {"-d", std::string(279, 'd')}, 1, "Kiprel: ERROR:-d value is too long\n"},
        {KIPREL_PROGRAM,
         {"-o", "f", "stray", "-a", "x"},
         1,
         "Kiprel: ERROR:Unexpected argument stray (the argument list follows -a)\n"},
        {KIPREL_PROGRAM,
         {"-o", "f", "late"},
         1,
         "Kiprel: ERROR:Unexpected argument late (the argument list follows -a)\n"},
        {HEADPOKE_PROGRAM, {"-o", "f", "1"}, 1, "Headpoke: You need to specify offset and data\n"},
        {HEADPOKE_PROGRAM, {"-o", "f", "1", "2", "3"}, 1, "Headpoke: You need to specify offset and data\n"},
        {HEADPOKE_PROGRAM,
         {"-a", "-o", "f", "1", "2"},
         1,
         std::string(HEADPOKE_PROGRAM) + ": invalid option -- 'a'\nHeadpoke: ERROR:-? No such option\n"},
        {HEADPOKE_PROGRAM,
         {"1", "2"},
         1,
         "Headpoke: ERROR:You need to specify -d option when you don't use -o option\n"},
        {HEADPOKE_PROGRAM, {"-h"}, 0, ""},
        {HEADPOKE_PROGRAM, {"-d", std::string(279, 'd'), "1", "2"}, 1, "Headpoke: ERROR:-d value is too long\n"},
    };
    for (const Case& c : cases) {
        const platform::CapturedRun run = Run(c.program, c.args);
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        EXPECT_EQ(run.status.code, c.code) << run.err;
        const bool kiprel = c.program == std::string(KIPREL_PROGRAM);
        const std::string usageStart = kiprel ? "\nUsage:  Kiprel {-d driveletter | -o outfile}\n"
                                              : "\nUsage:  Headpoke {-d driveletter | -o outfile} [-h] offset data\n";
        // Every case, help included, is followed by the usage text; its first and last lines are
        // checked.
        EXPECT_EQ(run.err.substr(0, c.errStart.size() + usageStart.size()), c.errStart + usageStart);
        const std::string usageEnd =
            "\n  Either -d or -o should always be specified.\n  If both are specified, -d is ignored\n\n";
        ASSERT_GE(run.err.size(), usageEnd.size());
        EXPECT_EQ(run.err.substr(run.err.size() - usageEnd.size()), usageEnd);
    }
    // No case may have created the relative output f in the working directory.
    EXPECT_FALSE(fs::exists("f"));
}

TEST_F(BootInfoToolsTest, UsageTexts) {
    const std::string closing =
        "\n"
        "  Either -d or -o should always be specified.\n"
        "  If both are specified, -d is ignored\n"
        "\n";
    const struct {
        const char* program;
        std::string usage;
    } cases[] = {
        {KIPREL_PROGRAM,
         "\n"
         "Usage:  Kiprel {-d driveletter | -o outfile}\n"
         "                  [-hv]\n"
         "                  [-f firstArg]\n"
         "                  [-a argument list ...]\n"
         "\n"
         "    -d   Specifies the drive letter for the emulation drive\n"
         "    -o   Specifies output file (defaults to <driveletter>:/bi2.bin)\n"
         "    -h   Prints this message and exit\n"
         "    -v   Turns on verbose mode\n"
         "    -f   Specifies the first argument to pass (defaults to \"default.bxe\"\n"
         "    -a   Specifies the argument list (all the arguments after this option are passed to app.)\n" +
             closing},
        {HEADPOKE_PROGRAM,
         "\n"
         "Usage:  Headpoke {-d driveletter | -o outfile} [-h] offset data\n"
         "\n"
         "    -d        Specifies the drive letter for the emulation drive\n"
         "    -o        Specifies output file (defaults to <driveletter>:/bi2.bin)\n"
         "    -h        Prints this message and exit\n"
         "    -v        Turns on verbose mode\n"
         "    offset    Location where to modify\n"
         "    data      Data to set to the location\n" +
             closing},
    };
    for (const auto& c : cases) {
        const platform::CapturedRun run = Run(c.program, {"-h"});
        EXPECT_EQ(run.status.code, 0);
        EXPECT_EQ(run.err, c.usage);
    }
}

TEST_F(BootInfoToolsTest, HeadpokeOffsetsAndData) {
    struct Case {
        std::string offset;
        std::string data;
        std::size_t at;  // where the word lands
        std::uint8_t bytes[4];
    };
    // 8188 is the highest offset at which the 4-byte word still fits in 8192 bytes.
    const Case cases[] = {
        {"8188", "0x11223344", 8188, {0x11, 0x22, 0x33, 0x44}},
        {"0x10", "0x12", 16, {0, 0, 0, 0x12}},
        {"5", "0xA0B0C0D0", 5, {0xA0, 0xB0, 0xC0, 0xD0}},   // need not be aligned
        {"010", "-2", 8, {0xFF, 0xFF, 0xFF, 0xFE}},         // octal offset, negative data
        {"0", "0x123456789", 0, {0xFF, 0xFF, 0xFF, 0xFF}},  // data above 32 bits saturates
        {"12", "4294967296", 12, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        fs::remove(file_);
        // A word that begins with '-' is an option to getopt, so negative numbers follow "--".
        const platform::CapturedRun run = Headpoke({"-o", file_, "--", c.offset, c.data});
        ASSERT_EQ(run.status.code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        Bytes expected(kBootInfoSize, 0);
        // The word is stored big-endian, so its most significant byte lands at the offset itself.
        std::copy(std::begin(c.bytes), std::end(c.bytes), expected.begin() + static_cast<long>(c.at));
        EXPECT_EQ(kit_test::readBytes(file_), expected) << c.offset;
    }

    // An existing file keeps everything but the word, offset 8 included.
    Bytes before(kBootInfoSize, 0x77);
    WriteFile(file_, before);
    // Poking offset 8 changes just those four bytes, and nothing else in the file is cleared.
    ASSERT_EQ(Headpoke({"-o", file_, "8", "0x1F00"}).status.code, 0);
    WriteWordAt(before, 8, 0x1F00);
    EXPECT_EQ(kit_test::readBytes(file_), before);
}

TEST_F(BootInfoToolsTest, HeadpokeOffsetBoundsAreUnsigned32Bit) {
    struct Case {
        const char* offset;
        const char* shown;
    };
    // The bound is 8189, and the value is shown as signed decimal and hex. 0x80000000 reads as
    // -2147483648; -1 and the saturated 0x100001FFC both read as -1(0xffffffff).
    const Case cases[] = {
        {"8189", "8189(0x1ffd)"},          {"0x80000000", "-2147483648(0x80000000)"}, {"-1", "-1(0xffffffff)"},
        {"0x100001FFC", "-1(0xffffffff)"},  // would be 8188 if cut to 32 bits instead of saturated
        {"9000", "9000(0x2328)"},
    };
    for (const Case& c : cases) {
        // The offset is checked before the output file is chosen: no -d, no -o here.
        const platform::CapturedRun run = Headpoke({"--", c.offset, "1"});
        EXPECT_EQ(run.status.code, 1);
        const std::string expected = std::string("Headpoke: Specified offset ") + c.shown +
                                     " is out of range. Need to be less than 8189(0x1ffd)\n\nUsage:  Headpoke ";
        EXPECT_EQ(run.err.substr(0, expected.size()), expected) << c.offset;
    }
}

TEST_F(BootInfoToolsTest, VerboseBannerAndDone) {
    for (const bool kiprel : {true, false}) {
        const platform::CapturedRun run =
            kiprel ? Kiprel({"-v", "-o", file_}) : Headpoke({"-v", "-o", file_, "0", "1"});
        EXPECT_EQ(run.status.code, 0);
        const std::string name = kiprel ? "Kiprel: " : "Headpoke: ";
        // The verbose banner starts with the program name and has a build line, and Done closes
        // the run.
        EXPECT_EQ(run.err.rfind(name, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("\nBuilt : "), std::string::npos);
        EXPECT_EQ(run.err.substr(run.err.size() - 6), "\nDone\n");
    }
}

TEST_F(BootInfoToolsTest, PosixlyCorrectStopsAtTheFirstNonOption) {
    const std::vector<std::pair<std::string, std::string>> posix{{"POSIXLY_CORRECT", "1"}};
    // Headpoke: permuted, the options after the offset still count; without permutation they are
    // left as four arguments.
    EXPECT_EQ(Headpoke({"0x10", "-o", file_, "0x12"}).status.code, 0);
    EXPECT_EQ(kit_test::readBytes(file_)[19], 0x12);
    // With POSIXLY_CORRECT, parsing stops at 0x10. -o, its file and 0x13 are left as four
    // positional words in all, and byte 19 keeps the earlier 0x12.
    const platform::CapturedRun strict = Headpoke({"0x10", "-o", file_, "0x13"}, posix);
    EXPECT_EQ(strict.status.code, 1);
    EXPECT_EQ(strict.err.rfind("Headpoke: You need to specify offset and data\n", 0), 0u);
    EXPECT_EQ(kit_test::readBytes(file_)[19], 0x12);

    // Kiprel: words after -a are never options, in either mode; a word before -a is refused in
    // both, since it would be lost.
    for (const auto& environment : {std::vector<std::pair<std::string, std::string>>{}, posix}) {
        fs::remove(file_);
        const platform::CapturedRun run = Kiprel({"-o", file_, "-a", "-v", "x"}, environment);
        EXPECT_EQ(run.status.code, 0) << run.err;
        EXPECT_EQ(run.err, "");  // -v after -a is an argument, not verbose mode
        // default.bxe, -v and x take 17 bytes, so the strings start at 8175. The table ends at
        // 8172, and its 20 bytes put the block at 8152.
        ExpectArgumentBlock(kit_test::readBytes(file_), {"default.bxe", "-v", "x"}, 8152);

        const platform::CapturedRun stray = Kiprel({"-o", file_, "word", "-f", "m", "-a", "y"}, environment);
        EXPECT_EQ(stray.status.code, 1);
        EXPECT_EQ(stray.err.rfind("Kiprel: ERROR:Unexpected argument word", 0), 0u) << stray.err;
    }
}

TEST_F(BootInfoToolsTest, DriveLetterResolvesThroughTheDriveTable) {
    // Settings live in the scratch directory, and the environment it returns points the tools at
    // them.
    const kit_test::ScratchSettings settings(dir_ + "/hives");
    const std::string mount = dir_ + "/drive-e";
    fs::create_directory(mount);
    {
        platform::SettingsStore store;
        platform::DriveEntry entry;
        entry.letter = 'E';
        entry.mountPoint = mount;
        entry.backend = platform::VolumeBackend::Image;
        ASSERT_TRUE(platform::setDriveEntry(store, entry));
    }
    const std::vector<std::pair<std::string, std::string>> environment{settings.environment()};

    // The lowercase letter finds the entry for E, and the file is bi2.bin at its mount point. With
    // -a and no words, the only string is the -f value.
    platform::CapturedRun run = Kiprel({"-d", "e", "-f", "boot", "-a"}, environment);
    ASSERT_EQ(run.status.code, 0) << run.err;
    ExpectArgumentBlock(kit_test::readBytes(mount + "/bi2.bin"), {"boot"}, 8172);

    run = Headpoke({"-d", "E", "0x20", "7"}, environment);
    ASSERT_EQ(run.status.code, 0) << run.err;
    // 7 as a big-endian word at 0x20 puts the value in byte 0x23.
    EXPECT_EQ(kit_test::readBytes(mount + "/bi2.bin")[0x23], 7);

    // -o wins over -d, with the warning.
    run = Kiprel({"-d", "e", "-o", file_}, environment);
    EXPECT_EQ(run.status.code, 0);
    EXPECT_EQ(run.err, "Kiprel: WARNING:-d and -o are specified at the same time. Ignore -d\n");
    EXPECT_TRUE(fs::exists(file_));

    // A letter the table does not map holds no file.
    run = Headpoke({"-d", "q", "0", "1"}, environment);
    EXPECT_EQ(run.status.code, 4);
    EXPECT_EQ(run.err, "open: No such file or directory\n");
}

// Ctrl-C and Ctrl-Break end the tools with their own codes. The tool is held in the write of its
// first message (the size warning) to standard error, a pipe the test has filled and does not read;
// the signal is sent once the tool sleeps in that write, so it arrives while the tool runs, after
// its handlers are in place.
TEST_F(BootInfoToolsTest, BreakExitCodes) {
    // A 100-byte file makes each tool's first output the size warning, the write the full pipe
    // holds up.
    WriteFile(file_, Bytes(100, 0));
    struct Case {
        const char* program;
        std::vector<std::string> args;
        int signal;
        int code;
    };
    const Case cases[] = {
        {KIPREL_PROGRAM, {"-o", file_}, SIGINT, 124},
        {KIPREL_PROGRAM, {"-o", file_}, SIGQUIT, 124},
        {HEADPOKE_PROGRAM, {"-o", file_, "0", "1"}, SIGINT, 123},
        {HEADPOKE_PROGRAM, {"-o", file_, "0", "1"}, SIGQUIT, 123},
    };
    for (const Case& c : cases) {
        int pipeFds[2];
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        ASSERT_EQ(::fcntl(pipeFds[1], F_SETFL, O_NONBLOCK), 0);
        const char fill[4096] = {};
        // The pipe is filled in pages while nonblocking writes succeed, then byte by byte. No room
        // is left, so even a one-byte write would wait.
        while (::write(pipeFds[1], fill, sizeof fill) > 0) {
        }
        while (::write(pipeFds[1], fill, 1) > 0) {
        }
        // Blocking mode is set back on the shared pipe, so the tool's write sleeps instead of
        // failing with EAGAIN.
        ASSERT_EQ(::fcntl(pipeFds[1], F_SETFL, 0), 0);
        std::vector<std::string> argv{c.program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        platform::ProcessOptions options;
        options.stderrFd = pipeFds[1];
        auto process = platform::Process::start(argv, options);
        ::close(pipeFds[1]);
        ASSERT_TRUE(process.ok()) << process.status();
        // The kernel's record of the call the process sleeps in: its number, then its arguments.
        const std::string inWrite = std::to_string(SYS_write) + " 0x2 ";
        const std::string syscallFile = "/proc/" + std::to_string(process->pid()) + "/syscall";
        EXPECT_TRUE(kit_test::waitUntil([&] { return kit_test::readFile(syscallFile).rfind(inWrite, 0) == 0; }))
            << c.program << ": " << kit_test::readFile(syscallFile);
        // The tool is signalled until it has ended. Kiprel must exit with 124 and Headpoke with
        // 123.
        const platform::ExitStatus status = kit_test::signalUntilEnded(*process, c.signal);
        ::close(pipeFds[0]);
        EXPECT_TRUE(status.exited) << c.program;
        EXPECT_EQ(status.code, c.code) << c.program << " signal " << c.signal;
    }
}

}  // namespace
