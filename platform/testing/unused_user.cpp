#include "platform/testing/unused_user.h"

#include "platform/base/user_account.h"

namespace kit_test {

uid_t unusedUserId() {
    // Above the ids that systems give to people and services, below the overflow id (65534).
    for (uid_t uid = 47000; uid < 65000; ++uid) {
        if (!platform::findUser(uid)) return uid;
    }
    return 65000;
}

}  // namespace kit_test
