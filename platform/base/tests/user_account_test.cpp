/*
 * Tests findUser by uid and by name against the system's account database, using the effective
 * user and root. A name that no account has gives no value.
 */
#include "platform/base/user_account.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(UserAccount, FoundByNumberAndByNameAlikeAndNoneForAMissingName) {
    const auto me = platform::findUser(::geteuid());
    ASSERT_TRUE(me.has_value());
    EXPECT_EQ(me->uid, ::geteuid());
    EXPECT_FALSE(me->name.empty());
    EXPECT_EQ(me->home.front(), '/');

    // The lookup by the name found through the uid must return the same uid, gid and home.
    const auto byName = platform::findUser(me->name);
    ASSERT_TRUE(byName.has_value());
    EXPECT_EQ(byName->uid, me->uid);
    EXPECT_EQ(byName->gid, me->gid);
    EXPECT_EQ(byName->home, me->home);

    const auto root = platform::findUser(uid_t{0});
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->name, "root");

    EXPECT_FALSE(platform::findUser("no-such-account-of-the-kit").has_value());
}

}  // namespace
