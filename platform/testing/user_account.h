// A user account of the system by name, for tests that play a peer of another user.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace kit_test {

struct UserAccount {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;  // the account's primary group
};

// The account, or nothing when the system has none of that name.
std::optional<UserAccount> findUser(const std::string& name);

}  // namespace kit_test
