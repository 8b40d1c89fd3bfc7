// Runs a command as root on a scratch copy of this machine, so that a test may install, upgrade,
// remove and purge a package there as on a fresh machine while nothing of the machine changes.
//
//   scratch_machine DIR [--bind PATH]... [--file SOURCE TARGET]... -- COMMAND [ARGUMENT...]
//
// In a mount namespace of its own, the machine's root file system is seen through an overlay
// whose changes go to DIR/upper (DIR/work is the overlay's own); /proc is mounted anew, /dev is
// the machine's, /run is DIR/run (kept from one run to the next, as the overlay's changes are).
// Each --bind PATH is seen at its own path (a directory the test reads and writes), each --file
// SOURCE covers the file TARGET. COMMAND then runs chrooted there, in /, with this program's
// environment. Exit code: the command's; 125 when the copy cannot be made (the reason on standard
// error), 126 when the command cannot be started.
#include "platform/base/error_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kCannotCopy = 125;

int fail(const std::string& what) {
    std::fprintf(stderr, "scratch_machine: %s: %s\n", what.c_str(), platform::errorText(errno).c_str());
    return kCannotCopy;
}

// mkdir -p; true when the directory is there.
bool makeDirectories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: scratch_machine DIR [--bind PATH]... [--file SOURCE TARGET]... -- COMMAND...\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<std::string> binds;
    std::vector<std::pair<std::string, std::string>> files;
    int at = 2;
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
        if (std::strcmp(argv[at], "--bind") == 0 && at + 1 < argc) {
            binds.emplace_back(argv[++at]);
        } else if (std::strcmp(argv[at], "--file") == 0 && at + 2 < argc) {
            files.emplace_back(argv[at + 1], argv[at + 2]);
            at += 2;
        } else {
            std::fprintf(stderr, "scratch_machine: unknown argument %s\n", argv[at]);
            return 2;
        }
    }
    if (at + 1 >= argc) return 2;
    char** const command = argv + at + 1;

    const std::string upper = dir + "/upper", work = dir + "/work", merged = dir + "/merged", run = dir + "/run";
    for (const std::string& d : {upper, work, merged, run}) {
        if (!makeDirectories(d)) return fail("cannot make " + d);
    }
    if (::unshare(CLONE_NEWNS) != 0) return fail("no mount namespace of its own");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return fail("cannot make / private");
    const std::string options = "lowerdir=/,upperdir=" + upper + ",workdir=" + work;
    if (::mount("scratch-machine", merged.c_str(), "overlay", 0, options.c_str()) != 0)
        return fail("cannot mount the overlay of /");
    if (::mount("proc", (merged + "/proc").c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        return fail("cannot mount /proc");
    if (::mount("/dev", (merged + "/dev").c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return fail("cannot bind /dev");
    if (::mount(run.c_str(), (merged + "/run").c_str(), nullptr, MS_BIND, nullptr) != 0)
        return fail("cannot bind /run");
    for (const std::string& path : binds) {
        const std::string target = merged + path;
        if (!makeDirectories(target)) return fail("cannot make " + target);
        if (::mount(path.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return fail("cannot bind " + path);
    }
    for (const auto& [source, target] : files) {
        if (::mount(source.c_str(), (merged + target).c_str(), nullptr, MS_BIND, nullptr) != 0)
            return fail("cannot bind " + source + " over " + target);
    }
    if (::chroot(merged.c_str()) != 0 || ::chdir("/") != 0) return fail("cannot enter the copy");
    ::execvp(command[0], command);
    std::fprintf(stderr, "scratch_machine: cannot start %s: %s\n", command[0], platform::errorText(errno).c_str());
    return 126;
}
