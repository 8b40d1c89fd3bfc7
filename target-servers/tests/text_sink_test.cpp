/*
 * Tests TextSinkHandler end to end through serve_each: each case builds byte strings with the fake
 * console's helpers, serves them, and compares the captured output and error text. Every served
 * connection adds kDropLine to the output, which is how a test sees where a connection ended. The
 * cases cover embedded zero bytes, empty texts, lengths above, at and far over the limit, and
 * connections that end inside a header or a text.
 */
#include <gtest/gtest.h>

#include "server_fixture.h"
#include "target-servers/text_sink.h"
#include "tools/fake-console-client/fake_console_client.h"

namespace target_servers {
namespace {

using fake_console::Bytes;
using fake_console::concat;
using testing::CapturedStreams;
using testing::kDropLine;

void serve(MessageHandler& handler, const CapturedStreams& captured, const std::vector<Bytes>& connections) {
    testing::serve_each(handler, captured.streams(), connections);
}

TEST(TextSinkTest, PrintsTextsUpToAZeroByteAndAnEmptyTextKeepsTheConnection) {
    CapturedStreams captured;
    TextSinkHandler handler(captured.streams());
    serve(handler, captured,
          {concat({fake_console::text_message("hello "), fake_console::text_message(""),
                   fake_console::text_message(std::string("wor\0xx", 6)), fake_console::text_message("ld\n")})});
    // The zero byte stops printing of the third text at "wor", and the empty text prints nothing
    // but keeps the connection, so all four texts come before the single drop line.
    EXPECT_EQ(captured.out(), "hello world\n" + kDropLine);
    EXPECT_EQ(captured.err(), "");
}

TEST(TextSinkTest, LengthsAboveTheLimitDropTheConnectionWithoutAllocating) {
    struct Case {
        uint32_t limit;
        uint32_t length;
    };
    for (const Case& c :
         {Case{kTextLengthLimit, 0xFFFFFFFFu}, Case{kTextLengthLimit, kTextLengthLimit + 1}, Case{16, 17}}) {
        CapturedStreams captured;
        TextSinkHandler handler(captured.streams(), c.limit);
        serve(handler, captured,
              {concat({fake_console::text_header(c.length), Bytes(64, 'z')}), fake_console::text_message("ok")});
        EXPECT_EQ(captured.out(), kDropLine + "ok" + kDropLine) << c.length;
        EXPECT_NE(captured.err().find("exceeds the limit"), std::string::npos) << c.length;
    }
}

TEST(TextSinkTest, TextAtTheLimitIsPrinted) {
    CapturedStreams captured;
    TextSinkHandler handler(captured.streams(), 16);
    serve(handler, captured, {fake_console::text_message(std::string(16, 'q'))});
    EXPECT_EQ(captured.out(), std::string(16, 'q') + kDropLine);
}

TEST(TextSinkTest, ShortTextAndShortHeaderAreReported) {
    struct Case {
        Bytes sent;
        std::string err;
    };
    const std::vector<Case> cases = {
        {concat({fake_console::text_header(10), Bytes{'a', 'b', 'c'}}), "Failed to read data from socket\n"},
        {Bytes{0x89, 0xAB, 0xCD, 0xEF, 0x00, 0x00}, "Failed to read header; looking for next message\n"},
        {Bytes{0x89, 0xAB, 0xCD, 0xEE, 0x00, 0x00, 0x00, 0x01, 'x'}, ""},
    };
    for (const Case& c : cases) {
        CapturedStreams captured;
        TextSinkHandler handler(captured.streams());
        serve(handler, captured, {c.sent});
        EXPECT_EQ(captured.out(), kDropLine);
        EXPECT_EQ(captured.err(), c.err);
    }
}

}  // namespace
}  // namespace target_servers
