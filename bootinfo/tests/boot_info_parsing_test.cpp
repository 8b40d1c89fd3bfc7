/*
 * Checks the bootinfo helpers directly, without running the tools. Number parsing behaves like
 * strtoul with base 0 but saturates at 32 bits. The program name is the last part of a path. The
 * search finds the first command-line word that the options do not use. The argument block packer
 * refuses to go below 0x1000. Each table row pairs an input with the value or word it should give.
 */
#include "bootinfo/argument_block.h"
#include "bootinfo/boot_info_file.h"
#include "bootinfo/unused_arguments.h"
#include "platform/bytes/big_endian.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bootinfo;

namespace {

TEST(BootInfoParsingTest, NumbersReadAs32BitStrtoul) {
    struct Case {
        const char* text;
        std::uint32_t expected;
    };
    // Negative text wraps within 32 bits, so "-0x10" gives 0xFFFFFFF0. Any magnitude above 32 bits
    // saturates to 0xFFFFFFFF, negative ones too.
    const Case cases[] = {
        {"0", 0},
        {"8188", 8188},
        {"0x1ffc", 0x1FFC},
        {"0X10", 0x10},
        {"010", 8},
        {"09", 0},  // octal stops at 9
        {"  +12abc", 12},
        {"-1", 0xFFFFFFFFu},
        {"-0x10", 0xFFFFFFF0u},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu},   // above 32 bits: saturates
        {"0x100001FFC", 0xFFFFFFFFu},  // would wrap to 0x1FFC at 32 bits
        {"-4294967296", 0xFFFFFFFFu},
        {"99999999999999999999999", 0xFFFFFFFFu},
        {"0x", 0},
        {"zz", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseUnsigned32(c.text), c.expected) << c.text;
    }
}

TEST(BootInfoParsingTest, ProgramNameIsTheLastPathPart) {
    EXPECT_EQ(ProgramNameFrom("/opt/kit/bin/Kiprel"), "Kiprel");
    EXPECT_EQ(ProgramNameFrom("Headpoke"), "Headpoke");
    // A trailing slash leaves an empty last part.
    EXPECT_EQ(ProgramNameFrom("dir/"), "");
}

TEST(BootInfoParsingTest, UnusedArgumentsAreThoseNotAfterTheStopOption) {
    struct Case {
        std::vector<std::string> words;
        const char* unused;  // null: none
    };
    // d, f and o take a value, and every word after the stop option 'a' belongs to it. A stray
    // word is reported, and so are "-" and a word after "--".
    const Case cases[] = {
        {{"-d", "e", "-a", "x", "y"}, nullptr},
        {{"-de", "-f", "main", "-va", "x"}, nullptr},
        {{"-a"}, nullptr},
        {{"-o", "file"}, nullptr},
        {{"-o", "-a", "-f", "x"}, nullptr},  // "-a" is -o's value, so "x" is -f's
        {{"stray", "-d", "e", "-a", "x"}, "stray"},
        {{"-d", "e", "stray"}, "stray"},
        {{"-d", "e", "-", "-a"}, "-"},
        {{"-d", "e", "--", "x"}, "x"},
        {{"-d", "e", "--"}, nullptr},
        {{"-av", "x"}, "-av"},  // -a must end its word
    };
    for (const Case& c : cases) {
        // argv points into these strings, so storage must outlive it; argv[0] is the program name.
        std::vector<std::string> storage = c.words;
        storage.insert(storage.begin(), "Kiprel");
        std::vector<char*> argv;
        argv.reserve(storage.size());
        for (std::string& word : storage) {
            argv.push_back(word.data());
        }
        const char* unused = FirstUnusedArgument(static_cast<int>(argv.size()), argv.data(), "vd:f:ho:a", 'a');
        if (c.unused == nullptr) {
            EXPECT_EQ(unused, nullptr) << storage[1];
        } else {
            ASSERT_NE(unused, nullptr) << storage[1];
            EXPECT_STREQ(unused, c.unused);
        }
    }
}

TEST(BootInfoParsingTest, PackRefusesBelowTheLowestOffsetAndLeavesTheBuffer) {
    std::vector<std::uint8_t> buffer(kBootInfoSize, 0x5A);
    // "f" and 4077 chars take 2+4078 bytes, so the strings start at 8192-4080=4112. The 16-byte
    // table of count, two offsets and end word then starts at 4096. One more char gives 4111,
    // rounded down to 4108, and a block at 4092.
    const std::string fits(4077, 'g');     // block exactly at 0x1000
    const std::string tooLong(4078, 'g');  // the table's rounding takes it below
    EXPECT_FALSE(PackArgumentBlock(buffer.data(), "f", {tooLong.c_str()}));
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(kBootInfoSize, 0x5A));
    const std::string huge(9000, 'h');  // the strings alone overrun the file
    EXPECT_FALSE(PackArgumentBlock(buffer.data(), huge.c_str(), {}));
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(kBootInfoSize, 0x5A));
    ASSERT_TRUE(PackArgumentBlock(buffer.data(), "f", {fits.c_str()}));
    // Word 8 holds the block offset, and the block opens with the string count.
    EXPECT_EQ(platform::bigendian::load32(buffer.data() + 8), 0x1000u);
    EXPECT_EQ(platform::bigendian::load32(buffer.data() + 0x1000), 2u);
}

}  // namespace
