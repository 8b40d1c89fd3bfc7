// The system's user accounts, by number or by name, safe while other threads run.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform {

struct UserAccount {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;  // the account's primary group
    std::string home;
};

// The account, or nothing when the system has none of that number or name (or cannot say).
std::optional<UserAccount> findUser(uid_t uid);
std::optional<UserAccount> findUser(const std::string& name);

}  // namespace platform
