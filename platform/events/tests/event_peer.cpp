// A process that holds and drives named events on command, for the cross-process tests.
// Reads one command per line on standard input and answers one line on standard output:
//   create NAME [owner]      -> "ok new" | "ok existed" | status word
//   open NAME                -> "ok" | status word
//   set NAME | reset NAME    -> "ok" | status word
//   close NAME               -> "ok"
//   wait TIMEOUT NAME...     -> the index, "timeout" or "failed"   (events must be held)
//   pingpong COUNT IN OUT    -> waits on IN and sets OUT, COUNT times, then "done"
//   setmany COUNT NAME       -> sets NAME COUNT times, then "done"
//   become UID GID           -> drops to that user and group: "ok" | "failed"
// End of input ends the process (closing every handle).
#include "platform/events/named_event.h"

#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using platform::EventAccess;
using platform::NamedEvent;
using platform::StatusCode;

namespace {

const char* word(const platform::Status& s) {
    switch (s.code()) {
        case StatusCode::Ok: return "ok";
        case StatusCode::NotFound: return "notfound";
        case StatusCode::AccessDenied: return "denied";
        case StatusCode::InvalidArgument: return "badname";
        default: return "failed";
    }
}

}  // namespace

int main() {
    std::map<std::string, std::unique_ptr<NamedEvent>> held;
    auto handle = [&](const std::string& name) -> NamedEvent& {
        auto& slot = held[name];
        if (!slot) slot = std::make_unique<NamedEvent>();
        return *slot;
    };
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd, name;
        in >> cmd;
        std::string answer;
        if (cmd == "create") {
            std::string access;
            in >> name >> access;
            bool existed = false;
            const platform::Status s = NamedEvent::create(
                name, handle(name), &existed, access == "owner" ? EventAccess::OwnerOnly : EventAccess::Group);
            answer = s.ok() ? (existed ? "ok existed" : "ok new") : word(s);
        } else if (cmd == "open") {
            in >> name;
            answer = word(NamedEvent::open(name, handle(name)));
        } else if (cmd == "set") {
            in >> name;
            answer = word(handle(name).set());
        } else if (cmd == "reset") {
            in >> name;
            answer = word(handle(name).reset());
        } else if (cmd == "close") {
            in >> name;
            handle(name).close();
            answer = "ok";
        } else if (cmd == "wait") {
            int timeout = 0;
            in >> timeout;
            std::vector<NamedEvent*> events;
            while (in >> name) events.push_back(&handle(name));
            const platform::Result<int> r = platform::waitAnyFor(events, timeout);
            answer = r ? std::to_string(*r) : r.code() == StatusCode::TimedOut ? "timeout" : "failed";
        } else if (cmd == "pingpong") {
            int count = 0;
            std::string out;
            in >> count >> name >> out;
            NamedEvent* events[] = {&handle(name)};
            answer = "done";
            for (int i = 0; i < count; ++i) {
                if (platform::waitAnyFor(events, 10000).valueOr(-1) != 0 || !handle(out).set()) {
                    answer = "broken at " + std::to_string(i);
                    break;
                }
            }
        } else if (cmd == "setmany") {
            int count = 0;
            in >> count >> name;
            answer = "done";
            for (int i = 0; i < count; ++i) {
                if (!handle(name).set()) answer = "failed";
            }
        } else if (cmd == "become") {
            unsigned uid = 0, gid = 0;
            in >> uid >> gid;
            answer = ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 ? "ok" : "failed";
        } else {
            answer = "unknown";
        }
        std::cout << answer << std::endl;
    }
    return 0;
}
