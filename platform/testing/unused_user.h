// A user id that no account of the system has: the owner of files that belong to "somebody else",
// and a user a child process can drop to that owns nothing and may write nowhere but where all
// may.
#pragma once

#include <sys/types.h>

namespace kit_test {

// The same number serves as a group id that no account has as its group.
uid_t unusedUserId();

}  // namespace kit_test
