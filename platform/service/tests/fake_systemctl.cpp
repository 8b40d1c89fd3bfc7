// Stands in for systemctl: appends its arguments, one line per call, to $FAKE_SYSTEMCTL_LOG and
// fails (exit 1) when its first argument equals $FAKE_SYSTEMCTL_FAIL. The queries is-enabled and
// is-active are answered from that log, as the calls before made the unit: enabled when its last
// enable or disable was an enable ("enabled", else "disabled" and exit 1), active when its last
// start, restart or stop was no stop ("active", else "inactive" and exit 3).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The command of a call and the units it names: its words that are no option.
std::vector<std::string> words(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (const std::string& arg : args) {
        if (!arg.starts_with('-')) out.push_back(arg);
    }
    return out;
}

// Whether the log's last call with one of `verbs` on `unit` was one of `on`.
bool lastWas(const char* log, const std::string& unit, const std::vector<std::string>& verbs,
             const std::vector<std::string>& on) {
    std::ifstream in(log);
    std::string line;
    bool state = false;
    while (std::getline(in, line)) {
        std::istringstream split(line);
        std::vector<std::string> args;
        for (std::string word; split >> word;) args.push_back(word);
        const std::vector<std::string> call = words(args);
        if (call.size() < 2) continue;
        bool verb = false;
        for (const std::string& v : verbs) verb = verb || call[0] == v;
        if (!verb) continue;
        for (std::size_t i = 1; i < call.size(); ++i) {
            if (call[i] != unit) continue;
            state = false;
            for (const std::string& v : on) state = state || call[0] == v;
        }
    }
    return state;
}

}  // namespace

int main(int argc, char** argv) {
    const char* log = std::getenv("FAKE_SYSTEMCTL_LOG");
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::vector<std::string> call = words(args);
    // A query looks at the calls before it.
    if (log != nullptr && call.size() == 2 && (call[0] == "is-enabled" || call[0] == "is-active")) {
        const bool enabled = call[0] == "is-enabled";
        const bool yes = enabled ? lastWas(log, call[1], {"enable", "disable"}, {"enable"})
                                 : lastWas(log, call[1], {"start", "restart", "stop"}, {"start", "restart"});
        if (std::FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s %s\n", call[0].c_str(), call[1].c_str());
            std::fclose(f);
        }
        std::printf("%s\n", enabled ? (yes ? "enabled" : "disabled") : (yes ? "active" : "inactive"));
        return yes ? 0 : (enabled ? 1 : 3);
    }
    if (log != nullptr) {
        if (std::FILE* f = std::fopen(log, "a")) {
            for (int i = 1; i < argc; ++i) std::fprintf(f, "%s%s", i > 1 ? " " : "", argv[i]);
            std::fputc('\n', f);
            std::fclose(f);
        }
    }
    const char* fail = std::getenv("FAKE_SYSTEMCTL_FAIL");
    return fail != nullptr && argc > 1 && std::strcmp(argv[1], fail) == 0 ? 1 : 0;
}
