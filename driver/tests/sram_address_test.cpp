/*
 * Checks, with tables of worked values, three conversions the driver uses for the SRAM. The first
 * splits an address into a 16-bit address word and a page index. The second splits a read length
 * into a request's value and index. The third cuts a length into pieces no larger than a limit.
 */
#include "driver/sram_address.h"

#include <gtest/gtest.h>

namespace usb2ykw {
namespace {

TEST(SramAddressTest, AddressWordAndPage) {
    struct Case {
        std::uint32_t address;
        std::uint16_t word;
        std::uint16_t index;
    };
    // Below 0x4000 the word is the address and the page is 0x0100. From 0x4000 on, the word is
    // 0x4000 plus the low 14 bits and the page is address >> 14 in the high byte. For example,
    // 0xC123 gives 0x4123 on page 3, that is 0x0300.
    const Case cases[] = {
        {0x0000, 0x0000, 0x0100}, {0x1234, 0x1234, 0x0100},   {0x3FFF, 0x3FFF, 0x0100},   {0x4000, 0x4000, 0x0100},
        {0x5678, 0x5678, 0x0100}, {0x7FFF, 0x7FFF, 0x0100},   {0x8000, 0x4000, 0x0200},   {0xC000, 0x4000, 0x0300},
        {0xC123, 0x4123, 0x0300}, {0x3FFFFF, 0x7FFF, 0xFF00}, {0x400000, 0x4000, 0x0000},  // the page keeps its low 8
                                                                                           // bits
    };
    for (const Case& c : cases) {
        const SramAddress a = SramAddressOf(c.address);
        EXPECT_EQ(a.addressWord, c.word) << std::hex << c.address;
        EXPECT_EQ(a.pageIndex, c.index) << std::hex << c.address;
    }
}

TEST(SramAddressTest, ReadAnnouncement) {
    struct Case {
        std::uint32_t length;
        std::uint16_t value;
        std::uint16_t index;
    };
    // The value is the low 16 bits of the length, and bits 16 to 23 go into the index's high byte.
    // For example, 0x12345 gives value 0x2345 and index 0x0100.
    const Case cases[] = {{0xF00000, 0x0000, 0xF000},
                          {0x100000, 0x0000, 0x1000},
                          {0x12345, 0x2345, 0x0100},
                          {4096, 0x1000, 0x0000},
                          {0xFFFFFF, 0xFFFF, 0xFF00}};
    for (const Case& c : cases) {
        const ReadAnnouncement a = AnnouncementOf(c.length);
        EXPECT_EQ(a.value, c.value) << std::hex << c.length;
        EXPECT_EQ(a.index, c.index) << std::hex << c.length;
    }
}

TEST(SramAddressTest, Splitting) {
    struct Case {
        std::uint32_t length;
        std::uint32_t limit;
        std::vector<std::uint32_t> pieces;
    };
    // A zero length yields no pieces, and an exact multiple of the limit yields no short tail.
    const Case cases[] = {
        {10000, 4096, {4096, 4096, 1808}},
        {11969, 4096, {4096, 4096, 3777}},
        {4096, 4096, {4096}},
        {1, 4096, {1}},
        {0, 4096, {}},
        {0x1000000, 0xF00000, {0xF00000, 0x100000}},
        {0xFFFFFFFF, 0xF00000, std::vector<std::uint32_t>(273, 0xF00000)},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> expected = c.pieces;
        // 273 full pieces cover 273 × 0xF00000 bytes, and the leftover 0xFFFFF bytes form the
        // last, shorter piece.
        if (c.length == 0xFFFFFFFF) expected.push_back(0xFFFFFFFFu - 273u * 0xF00000u);
        EXPECT_EQ(SplitLength(c.length, c.limit), expected) << c.length;
    }
}

}  // namespace
}  // namespace usb2ykw
