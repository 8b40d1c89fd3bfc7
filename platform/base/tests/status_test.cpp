/*
 * Tests Status and Result from status.h. Every code other than Ok must be a failure and have its
 * own text. fromErrno must map each errno as its header says. describe must join message and
 * system text, and Result must hold either a value or a failure, moving move-only values out.
 */
#include "platform/base/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

namespace {

using platform::Result;
using platform::Status;
using platform::StatusCode;

TEST(Status, DefaultIsOkAndEveryOtherCodeIsAFailure) {
    EXPECT_TRUE(Status().ok());
    EXPECT_TRUE(static_cast<bool>(Status::success()));
    // This loop counts on the codes being consecutive from Failed to Overflow, with Overflow last.
    // A code added after Overflow would not be checked.
    for (int c = static_cast<int>(StatusCode::Failed); c <= static_cast<int>(StatusCode::Overflow); ++c) {
        const Status status(static_cast<StatusCode>(c));
        EXPECT_FALSE(status.ok()) << c;
        // "unknown" is what the check treats as the text of a code without its own entry.
        EXPECT_STRNE(platform::statusCodeText(status.code()), "unknown") << c;
    }
}

// EIO and ENOSPC stand for errnos with no code of their own, which must fall back to Failed while
// keeping the errno.
TEST(Status, FromErrnoKeepsTheErrnoAndPicksTheCode) {
    const struct {
        int error;
        StatusCode code;
    } cases[] = {
        {ENOENT, StatusCode::NotFound},      {EACCES, StatusCode::AccessDenied},    {EPERM, StatusCode::AccessDenied},
        {EEXIST, StatusCode::AlreadyExists}, {EINVAL, StatusCode::InvalidArgument}, {EBUSY, StatusCode::Busy},
        {ETIMEDOUT, StatusCode::TimedOut},   {EAGAIN, StatusCode::WouldBlock},      {EIO, StatusCode::Failed},
        {ENOSPC, StatusCode::Failed},
    };
    for (const auto& c : cases) {
        const Status status = Status::fromErrno(c.error, "m");
        EXPECT_EQ(status.code(), c.code) << c.error;
        EXPECT_EQ(status.errorNumber(), c.error);
        EXPECT_EQ(status.message(), "m");
    }
}

// A status without message or errno describes as the code text alone. With both it is "message:
// system text". With only an errno, the code text "failed" takes the message's place.
TEST(Status, DescribeJoinsMessageAndSystemText) {
    EXPECT_EQ(Status(StatusCode::TimedOut).describe(), "timed out");
    EXPECT_EQ(Status(StatusCode::Failed, ENOENT, "cannot open x").describe(),
              "cannot open x: No such file or directory");
    EXPECT_EQ(Status::failed(EIO).describe(), "failed: Input/output error");
}

TEST(Result, HoldsAValueOrAFailure) {
    Result<std::string> value(std::string("text"));
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(*value, "text");
    EXPECT_EQ(value->size(), 4u);
    EXPECT_TRUE(value.status().ok());

    // This status has errno 0, so it carries only its code and message.
    Result<std::string> failure(Status(StatusCode::KeyMissing, 0, "no key"));
    EXPECT_FALSE(failure.ok());
    EXPECT_EQ(failure.code(), StatusCode::KeyMissing);
    EXPECT_EQ(failure.status().message(), "no key");
    EXPECT_EQ(failure.valueOr("fallback"), "fallback");
}

TEST(Result, AnOkStatusWithoutValueIsNoSuccess) {
    const Result<int> result{Status()};
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.code(), StatusCode::Failed);
}

// std::move(result) picks the rvalue overload of value(), which moves the unique_ptr out instead
// of trying to copy it.
TEST(Result, MovesMoveOnlyValuesOut) {
    Result<std::unique_ptr<int>> result(std::make_unique<int>(7));
    ASSERT_TRUE(result);
    std::unique_ptr<int> taken = std::move(result).value();
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, 7);
}

}  // namespace
