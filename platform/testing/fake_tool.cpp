#include "platform/testing/fake_tool.h"

#include <filesystem>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/eintr.h"
#include "platform/base/unique_fd.h"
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

// Opening for writing without blocking fails with ENXIO until a reader has the FIFO open.
platform::UniqueFd openForReader(const std::string& path) {
    return platform::UniqueFd(
        platform::retryOnEintr([&] { return ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); }));
}

bool writeLine(const platform::UniqueFd& fd, std::string_view line) {
    return platform::retryOnEintr([&] { return ::write(fd.get(), line.data(), line.size()); }) ==
           static_cast<ssize_t>(line.size());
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
    // A reader that is still waiting would otherwise hold up its whole process tree. Without a
    // reader there is nobody to release.
    if (const platform::UniqueFd fd = openForReader(path_)) writeLine(fd, "\n");
    ::unlink(path_.c_str());
}

bool Gate::release() {
    platform::UniqueFd fd;
    waitUntil([&] {
        fd = openForReader(path_);
        return fd.valid();
    });
    return fd && writeLine(fd, "go\n");
}

}  // namespace kit_test
