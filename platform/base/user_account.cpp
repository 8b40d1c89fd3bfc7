/*
 * Looks up password-database entries by uid or by name through the reentrant getpw*_r calls. Both
 * lookups go through one template that grows the buffer and copies the entry out into a
 * UserAccount.
 */
#include "platform/base/user_account.h"

#include <pwd.h>

#include <cerrno>
#include <vector>

namespace platform {

namespace {

// Runs a getpw*_r lookup, with a larger buffer while the entry does not fit.
template <typename Lookup>
std::optional<UserAccount> lookUp(Lookup lookup) {
    constexpr std::size_t kLargestBuffer = 1u << 20;
    // The tries use 16384, 65536, 262144 and 1048576 bytes, four in all; an entry that still gives
    // ERANGE at the last size yields nothing.
    for (std::size_t size = 16384; size <= kLargestBuffer; size *= 4) {
        std::vector<char> buffer(size);
        passwd entry{};
        passwd* found = nullptr;
        const int error = lookup(entry, buffer, found);
        if (error == ERANGE) continue;
        // An error of 0 with no entry found means the system has no such user.
        if (error != 0 || found == nullptr) return std::nullopt;
        // The strings are copied while the buffer they point into still lives, and a null home
        // becomes an empty string.
        return UserAccount{entry.pw_name, entry.pw_uid, entry.pw_gid, entry.pw_dir ? entry.pw_dir : ""};
    }
    return std::nullopt;
}

}  // namespace

std::optional<UserAccount> findUser(uid_t uid) {
    return lookUp([uid](passwd& entry, std::vector<char>& buffer, passwd*& found) {
        return ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    });
}

std::optional<UserAccount> findUser(const std::string& name) {
    return lookUp([&name](passwd& entry, std::vector<char>& buffer, passwd*& found) {
        return ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    });
}

}  // namespace platform
