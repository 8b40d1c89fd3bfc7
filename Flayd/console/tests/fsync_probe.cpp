// A library preloaded into a program under test that logs the program's durability calls: each
// fsync and fdatasync (with the path of the descriptor) and each rename (both paths), one line
// each, appended to the file named by FSYNC_PROBE_LOG. FSYNC_PROBE_FAIL=rename or =fsync makes
// every such call fail with EIO instead, as a failing disk would.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string descriptorPath(int fd) {
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
}

void logLine(const std::string& line) {
    const char* log = std::getenv("FSYNC_PROBE_LOG");
    if (log == nullptr) return;
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

bool failing(const char* call) {
    const char* fail = std::getenv("FSYNC_PROBE_FAIL");
    return fail != nullptr && std::strcmp(fail, call) == 0;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

int syncCall(const char* name, int fd) {
    using Sync = int (*)(int);
    logLine(std::string(name) + " " + descriptorPath(fd));
    if (failing("fsync")) {
        errno = EIO;
        return -1;
    }
    return next<Sync>(name)(fd);
}

}  // namespace

extern "C" int fsync(int fd) { return syncCall("fsync", fd); }
extern "C" int fdatasync(int fildes) { return syncCall("fdatasync", fildes); }

// Bound to the symbol rename by its assembler name: the C library's declaration names its second
// parameter after a C++ keyword, which a definition named rename would have to repeat.
extern "C" int interposedRename(const char* from, const char* to) __asm__("rename");
extern "C" int interposedRename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    logLine(std::string("rename ") + from + " " + to);
    if (failing("rename")) {
        errno = EIO;
        return -1;
    }
    return next<Rename>("rename")(from, to);
}
