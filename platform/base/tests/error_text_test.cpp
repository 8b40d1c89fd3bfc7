#include "platform/base/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(ErrorText, GivesTheSystemsTextAlsoForAnErrnoItDoesNotKnow) {
    EXPECT_EQ(platform::errorText(ENOENT), "No such file or directory");
    EXPECT_EQ(platform::errorText(EIO), "Input/output error");
    // glibc writes the text of an errno it does not know into the caller's buffer.
    EXPECT_EQ(platform::errorText(99999), "Unknown error 99999");
    EXPECT_EQ(platform::errorText(-1), "Unknown error -1");
}

}  // namespace
