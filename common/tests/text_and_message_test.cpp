/*
 * Tests the string helpers and the message-output helpers with gtest. String copies must be new
 * storage, with null in giving null out, and RemoveChar must compact a writable buffer in place
 * and return it. MessageBoxPrintf formats its arguments, then hands owner, text, caption and type
 * to whatever sink SetMessageBoxSink installed. A fixture swaps in a recording sink in SetUp and
 * restores the previous sink in TearDown, so later tests see the default again. Output through the
 * default sink, stdout and stderr is captured with gtest's capture functions, and each formatted
 * text is expected to be cut at 1023 characters.
 */
#include "common/message_helpers.h"
#include "common/string_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

TEST(StringHelpersTest, CopiesAreNewStorage) {
    EXPECT_EQ(StrDup(nullptr), nullptr);
    EXPECT_EQ(CopyString(nullptr), nullptr);
    const char text[] = "a\\b c";
    // Both copy functions run through one loop via a plain function pointer, so they must share
    // the signature char*(const char*). The backslash and space in text check that nothing is
    // escaped or split.
    for (char* (*copy)(const char*) : {StrDup, CopyString}) {
        char* made = copy(text);
        ASSERT_NE(made, nullptr);
        // The pointer must differ from text: a copy that returned its own argument would pass the
        // STREQ check below but fail here.
        EXPECT_NE(made, text);
        EXPECT_STREQ(made, text);
        FreeString(made);
        char* empty = copy("");
        ASSERT_NE(empty, nullptr);
        EXPECT_STREQ(empty, "");
        FreeString(empty);
    }
    // Freeing null is expected to do nothing.
    FreeString(nullptr);
}

TEST(StringHelpersTest, RemoveCharInPlace) {
    struct Case {
        const char* text;
        char c;
        const char* expected;
    };
    // The cases cover no match, every character removed, runs of the target including one at the
    // end, an empty string, and a match at the start ("-x" with '-' leaves "x").
    const Case cases[] = {
        {"abc", 'x', "abc"}, {"aaaa", 'a', ""}, {"a-b--c-", '-', "abc"}, {"", 'a', ""}, {"-x", '-', "x"},
    };
    for (const Case& c : cases) {
        // A std::string copy gives a writable buffer, since RemoveChar edits in place and a string
        // literal must not be written to.
        std::string buffer = c.text;
        char* result = RemoveChar(buffer.data(), c.c);
        // The result must be the very buffer passed in, showing that the removal shifts characters
        // within it instead of allocating.
        EXPECT_EQ(result, buffer.data());
        EXPECT_STREQ(result, c.expected) << c.text;
    }
}

struct Shown {
    void* owner = nullptr;
    std::string text;
    std::string caption;
    unsigned type = 0;
    int calls = 0;
};

class MessageBoxSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures this so it records into this fixture's shown_. The sink it replaces
        // is kept so TearDown can put it back.
        previous_ = SetMessageBoxSink([this](void* owner, const char* text, const char* caption, unsigned type) {
            shown_.owner = owner;
            shown_.text = text;
            // A null caption is recorded as "<null>", because assigning a null pointer to a
            // std::string is undefined.
            shown_.caption = caption != nullptr ? caption : "<null>";
            shown_.type = type;
            ++shown_.calls;
            // Answering 7 lets the test see that ShowMessageBoxText passes the sink's answer back
            // to its caller.
            return 7;
        });
    }
    void TearDown() override { SetMessageBoxSink(previous_); }

    Shown shown_;
    MessageBoxSink previous_;
};

TEST_F(MessageBoxSinkTest, FormatsAndPassesEverythingToTheSink) {
    int owner = 0;
    // Worked example: "%s=%d (%05.1f) %x" with "key", -12, 3.5 and 0xbeef gives "key=-12 (003.5)
    // beef"; %05.1f pads 3.5 with zeros to a width of five.
    MessageBoxPrintf(&owner, "Caption", 0x30, "%s=%d (%05.1f) %x", "key", -12, 3.5, 0xbeefu);
    EXPECT_EQ(shown_.calls, 1);
    EXPECT_EQ(shown_.owner, &owner);
    EXPECT_EQ(shown_.text, "key=-12 (003.5) beef");
    EXPECT_EQ(shown_.caption, "Caption");
    EXPECT_EQ(shown_.type, 0x30u);
    EXPECT_EQ(ShowMessageBoxText(nullptr, "t", "c", 1), 7);
}

TEST_F(MessageBoxSinkTest, OverlongTextIsCutAt1023Characters) {
    const std::string long1 = std::string(600, 'a');
    const std::string long2 = std::string(600, 'b');
    // 600 + 600 = 1200 characters are formatted, and the sink gets the first 1023: all 600 a's and
    // 423 b's.
    MessageBoxPrintf(nullptr, "c", 0, "%s%s", long1.c_str(), long2.c_str());
    EXPECT_EQ(shown_.text, (long1 + long2).substr(0, 1023));
}

TEST(MessageHelpersTest, DefaultSinkWritesToStandardErrorAndAnswersOk) {
    MessageBoxSink none;
    const MessageBoxSink previous = SetMessageBoxSink(none);  // the default
    ::testing::internal::CaptureStderr();
    MessageBoxPrintf(nullptr, "Title", 0, "line %d", 1);
    const int answer = ShowMessageBoxText(nullptr, "ends\n", "", 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    SetMessageBoxSink(previous);
    // The expected text shows the default writing "caption: text" and adding a newline when the
    // text lacks one. An empty caption prints the text alone, and a text already ending in a
    // newline gets no second one.
    EXPECT_EQ(err, "Title: line 1\nends\n");
    // The default sink answers 1.
    EXPECT_EQ(answer, 1);
}

TEST(MessageHelpersTest, StreamFormsWriteTheTextUnchanged) {
    const std::string big(2000, 'z');
    ::testing::internal::CaptureStdout();
    // Unlike the default message sink, PrintfStdout adds no newline and no separator between
    // calls.
    PrintfStdout("%s|%c", "no newline", 'x');
    PrintfStdout("%s", big.c_str());
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The 2000-character text is cut to 1023 characters, the same limit the message text has.
    EXPECT_EQ(out, "no newline|x" + big.substr(0, 1023));

    ::testing::internal::CaptureStderr();
    PrintfStderr("e%d\n", 5);
    DebugPrintf("debug %s", "text");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "e5\ndebug text");
}

TEST(MessageHelpersTest, FormatIntoTheFixedBuffer) {
    struct Case {
        int repeat;
        int expectedLength;
    };
    // Lengths 0, 1023, 1024 and 5000 check that text up to 1023 characters is kept whole and that
    // longer text is cut to 1023. The returned count must be the stored length, not the wanted
    // one.
    for (const Case& c : {Case{0, 0}, Case{1023, 1023}, Case{1024, 1023}, Case{5000, 1023}}) {
        const std::string text(static_cast<std::size_t>(c.repeat), 'q');
        auto buffer = std::make_unique<char[]>(kMessageBufferSize);  // exact size: ASan sees an overrun
        // The cast lets the heap block be passed as a char array of kMessageBufferSize.
        char(&fixed)[kMessageBufferSize] = *reinterpret_cast<char(*)[kMessageBufferSize]>(buffer.get());
        // A variadic lambda builds the va_list that FormatMessageText takes; each va_start must be
        // matched by va_end.
        auto call = [&fixed](const char* format, ...) {
            va_list args;
            va_start(args, format);
            const int n = FormatMessageText(fixed, format, args);
            va_end(args);
            return n;
        };
        EXPECT_EQ(call("%s", text.c_str()), c.expectedLength);
        EXPECT_EQ(std::strlen(fixed), static_cast<std::size_t>(c.expectedLength));
    }
}

}  // namespace
