// Stands in for systemctl: appends its arguments, one line per call, to $FAKE_SYSTEMCTL_LOG and
// fails (exit 1) when its first argument equals $FAKE_SYSTEMCTL_FAIL.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* log = std::getenv("FAKE_SYSTEMCTL_LOG");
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
