/*
 * Checks the pure codecs: crc16 values and chaining, the termination headers' HdrCRC, the serial
 * frame header parser as a table of good and bad frames, the check value over header and payload,
 * and the frame time for two line rates.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "flashload/cm_crc16.h"
#include "flashload/cm_s.h"
#include "flashload/cm_sprot.h"
#include "flashload/load_file.h"

using namespace flashpush;

namespace {

TEST(Crc16Test, KnownValuesAndChaining) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The nine ASCII digits give the standard CRC-16/XMODEM check value; an empty input returns
    // the starting value unchanged, whatever it is.
    EXPECT_EQ(crc16(digits, 9, 0), 0x31C3);
    EXPECT_EQ(crc16(digits, 0, 0), 0x0000);
    EXPECT_EQ(crc16(digits, 0, 0xABCD), 0xABCD);
    const uint8_t a[] = {'A'};
    EXPECT_EQ(crc16(a, 1, 0), 0x58E5);
    // Chained calls equal one call over the whole.
    EXPECT_EQ(crc16(digits + 4, 5, crc16(digits, 4, 0)), 0x31C3);
    // The termination headers' HdrCRC values.
    EXPECT_EQ(flashpush::termination_header(false).HdrCRC, 0xFFE6);
    // Only Length differs between the two termination headers, which is why their HdrCRC values
    // differ.
    EXPECT_EQ(flashpush::termination_header(true).HdrCRC, 0xC0C8);
    EXPECT_EQ(flashpush::termination_header(true).Length, 0xFFFFFFFFu);
    EXPECT_EQ(flashpush::termination_header(false).Length, 0u);
}

// Header bytes 0..7 with a correct check value for a payload.
std::vector<uint8_t> frame(uint8_t type, uint8_t channel, uint8_t seq, uint8_t ack, uint16_t length) {
    // The payload is all 0x5A so the check value covers nonzero bytes; the header is built from it
    // before it is copied in behind the 8 header bytes.
    std::vector<uint8_t> payload(length, 0x5A);
    std::vector<uint8_t> f(8 + length);
    sp_build_header(f.data(), type, channel, seq, ack, payload.data(), length, CM_KIND_COM);
    std::copy(payload.begin(), payload.end(), f.begin() + 8);
    return f;
}

TEST(FrameTest, HeaderChecksAsATable) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool good;
    };
    // Copies the frame and patches one byte, turning a good frame into a bad one without a new
    // check value.
    auto with = [](std::vector<uint8_t> f, size_t at, uint8_t value) {
        f[at] = value;
        return f;
    };
    // The table pins these rules: data needs 1 to 1024 bytes; link-up needs a window of 1 to 8,
    // channel 15 and sequence 0; link-down and ack carry no length; link-down needs ack 0; only
    // known types and the right first and last bytes pass.
    const std::vector<Case> cases = {
        {"data 1 byte", frame(SP_DATA, 3, 1, 0, 1), true},
        {"data 1024 bytes", frame(SP_DATA, 0, 15, 15, 1024), true},
        {"data 0 bytes", frame(SP_DATA, 3, 1, 0, 0), false},
        {"data 1025 bytes", with(frame(SP_DATA, 3, 1, 0, 1), 1, 0x04), false},
        {"link-up window 1", frame(SP_LINK_UP, 15, 0, 1, 0), true},
        {"link-up window 8", frame(SP_LINK_UP, 15, 0, 8, 0), true},
        {"link-up window 0", frame(SP_LINK_UP, 15, 0, 0, 0), false},
        {"link-up window 9", frame(SP_LINK_UP, 15, 0, 9, 0), false},
        {"link-up channel 3", frame(SP_LINK_UP, 3, 0, 8, 0), false},
        {"link-up sequence 1", frame(SP_LINK_UP, 15, 1, 8, 0), false},
        {"link-down", frame(SP_LINK_DOWN, 15, 0, 0, 0), true},
        {"link-down ack 1", frame(SP_LINK_DOWN, 15, 0, 1, 0), false},
        {"link-down with length", with(frame(SP_LINK_DOWN, 15, 0, 0, 0), 2, 1), false},
        {"ack", frame(SP_ACK, 15, 4, 9, 0), true},
        {"ack with length", with(frame(SP_ACK, 15, 4, 9, 0), 2, 1), false},
        {"unknown type 5", frame(5, 15, 0, 0, 0), false},
        {"bad start", with(frame(SP_ACK, 15, 0, 0, 0), 0, 0x83), false},
        {"bad end", with(frame(SP_ACK, 15, 0, 0, 0), 7, 0xEA), false},
    };
    for (const Case& c : cases) {
        SpHeader h{};
        EXPECT_EQ(sp_parse_header(c.bytes.data(), &h), c.good) << c.what;
    }
    // Fields and check value of a good data frame.
    std::vector<uint8_t> f = frame(SP_DATA, 7, 5, 3, 10);
    SpHeader h{};
    ASSERT_TRUE(sp_parse_header(f.data(), &h));
    EXPECT_EQ(h.length, 10);
    EXPECT_EQ(h.channel, 7);
    EXPECT_EQ(h.type, SP_DATA);
    EXPECT_EQ(h.sequence, 5);
    EXPECT_EQ(h.ack, 3);
    EXPECT_EQ(sp_check_value(f.data(), f.data() + 8, 10, CM_KIND_COM), h.check);
    // The check value is the ones' complement of the CRC with bytes 5 and 6 as 0.
    std::vector<uint8_t> zeroed = f;
    zeroed[5] = zeroed[6] = 0;
    // zeroed holds all 18 bytes, so the CRC covers the payload as well as the header.
    EXPECT_EQ(h.check, static_cast<uint16_t>(~crc16(zeroed.data(), zeroed.size(), 0)));
    // Byte 9 lies in the payload: one flipped bit there changes the check value.
    f[9] ^= 1;
    EXPECT_NE(sp_check_value(f.data(), f.data() + 8, 10, CM_KIND_COM), h.check);
    // Other kinds use the 16-bit sum.
    EXPECT_EQ(sp_check_value(zeroed.data(), nullptr, 0, 2),
              static_cast<uint16_t>(~(0x82 + 0 + 10 + 0x73 + 0x53 + 0xEB)));
}

TEST(FrameTest, FrameTimeScalesWithTheLine) {
    // Tripling the rate gives a third of the time, 268 at 38400 against 89 at 115200; the true
    // flag adds 50 at 38400, and kind 2 gives 50 at 115200.
    EXPECT_EQ(sp_frame_time_for(CM_KIND_COM, 38400, true), 318u);
    EXPECT_EQ(sp_frame_time_for(CM_KIND_COM, 38400, false), 268u);
    EXPECT_EQ(sp_frame_time_for(CM_KIND_COM, 115200, false), 89u);
    EXPECT_EQ(sp_frame_time_for(2, 115200, true), 50u);
}

}  // namespace
