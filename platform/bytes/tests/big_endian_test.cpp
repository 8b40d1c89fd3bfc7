/*
 * Tests the big-endian helpers against a table of byte sequences and their values. The checks
 * cover widths from 0 to 4 bytes, fixed-width loads at odd offsets, narrowing stores, and appends
 * to both text and byte containers.
 */
#include "platform/bytes/big_endian.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace be = platform::bigendian;

// The length of bytes is the width under test, so the empty row checks that zero bytes load as 0
// and store nothing.
struct Word {
    std::vector<std::uint8_t> bytes;
    std::uint32_t value;
};

// Bytes with the top bit set catch sign extension of a char on the way.
const Word kWords[] = {
    {{}, 0},
    {{0x80}, 0x80},
    {{0xFF, 0xFE}, 0xFFFE},
    {{0x12, 0x34, 0x56}, 0x123456},
    {{0xC2, 0x33, 0x9F, 0x3D}, 0xC2339F3D},
    {{0x00, 0x00, 0x00, 0x01}, 1},
    {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
};

TEST(BigEndian, LoadsAndStoresEveryWidth) {
    for (const auto& w : kWords) {
        SCOPED_TRACE(w.value);
        const std::size_t n = w.bytes.size();
        EXPECT_EQ(be::load(w.bytes.data(), n), w.value);
        // A guard byte on each side shows the store keeps to its `n` bytes.
        std::vector<std::uint8_t> out(n + 2, 0xAA);
        be::store(out.data() + 1, w.value, n);
        EXPECT_EQ(out.front(), 0xAA);
        EXPECT_EQ(out.back(), 0xAA);
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 1, out.end() - 1), w.bytes);
    }
    // The leading byte puts both loads at odd offsets into the frame.
    const std::uint8_t frame[] = {0x82, 0x01, 0x02, 0xA1, 0xB2, 0xC3, 0xD4};
    EXPECT_EQ(be::load16(frame + 1), 0x0102);
    EXPECT_EQ(be::load32(frame + 3), 0xA1B2C3D4u);
    std::uint8_t out[6] = {};
    be::store16(out, 0xBEEF);
    be::store32(out + 2, 0x80000001u);
    // 0x80000001 stores as 0x80, 0, 0, 1, its top byte first, directly after 0xBE, 0xEF.
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 6), (std::vector<std::uint8_t>{0xBE, 0xEF, 0x80, 0, 0, 1}));
}

TEST(BigEndian, StoreKeepsTheLowBytesOfAWideValue) {
    std::uint8_t out[2] = {};
    // Only the low two bytes, 0x56 and 0x78, are written; 0x12 and 0x34 are dropped.
    be::store(out, 0x12345678u, 2);
    EXPECT_EQ(out[0], 0x56);
    EXPECT_EQ(out[1], 0x78);
}

TEST(BigEndian, AppendsToTextAndByteContainers) {
    std::string text = "x";
    be::append32(text, 0xC2339F3Du);
    EXPECT_EQ(text, std::string("x\xC2\x33\x9F\x3D"));
    std::vector<std::uint8_t> bytes;
    // std::vector has no append member, so this call takes the insert path.
    be::append32(bytes, 0x01020304u);
    be::append32(bytes, 0xFF000080u);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 0xFF, 0, 0, 0x80}));
    // Reading the text back from offset 1, past the "x", returns the value appended.
    EXPECT_EQ(be::load32(reinterpret_cast<const std::uint8_t*>(text.data()) + 1), 0xC2339F3Du);
}

}  // namespace
