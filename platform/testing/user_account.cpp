/*
 * Looks up an account with the reentrant getpwnam_r in a 16 KiB buffer. An entry too big for it
 * (ERANGE), any other lookup error, or an unknown name gives nothing.
 */
#include "platform/testing/user_account.h"

#include <pwd.h>

#include <vector>

namespace kit_test {

std::optional<UserAccount> findUser(const std::string& name) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return UserAccount{entry.pw_name, entry.pw_uid, entry.pw_gid};
}

}  // namespace kit_test
