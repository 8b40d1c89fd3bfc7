#include "platform/testing/fake_tool.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/testing/file_contents.h"
#include "platform/testing/wait_until.h"

namespace kit_test {

namespace {

// A text quoted for the shell.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

void writeFakeTool(const std::string& path, const FakeTool& fake) {
    // Shell built-ins only: the test may run it with a $PATH of stand-ins alone.
    std::string script = "#!/bin/sh\nname=${0##*/}\nentries=\n";
    if (!fake.watch.empty())
        script += "for f in " + quoted(fake.watch) + "/* " + quoted(fake.watch) +
                  "/.[!.]*; do [ -e \"$f\" ] && entries=\"$entries${f##*/} \"; done\n";
    script += "echo \"$name $* | $entries\" >> " + quoted(fake.log) + "\n";
    if (!fake.gate.empty()) script += "read line < " + quoted(fake.gate) + "\n";
    script += "echo \"$name done\" >> " + quoted(fake.log) + "\n";
    writeFile(path, script);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

Gate::Gate(std::string path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_);
}

Gate::~Gate() {
    // A reader that is still waiting would otherwise hold up its whole process tree.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t ignored = ::write(fd, "\n", 1);
        (void)ignored;
        ::close(fd);
    }
    ::unlink(path_.c_str());
}

bool Gate::release() {
    int fd = -1;
    // Opening for writing without blocking fails with ENXIO until a reader has the FIFO open.
    waitUntil([&] {
        fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0;
    });
    if (fd < 0) return false;
    const bool written = ::write(fd, "go\n", 3) == 3;
    ::close(fd);
    return written;
}

}  // namespace kit_test
