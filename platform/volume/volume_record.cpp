/*
 * Stores the volume record as two text lines, "mount=<mount point>" and "step=<step>", written
 * through atomicReplace with mode 0600. It parses them back in any order and ignores other lines;
 * a later duplicate line overrides an earlier one.
 */
#include "platform/volume/volume_record.h"

#include "platform/base/read_file.h"
#include "platform/base/runtime_directory.h"
#include "platform/tmpfile/atomic_replace.h"

#include <cerrno>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Files longer than this are reported as Malformed rather than TooLong.
constexpr std::size_t kMaxRecord = 8192;

}  // namespace

std::string defaultVolumeRecordPath() { return std::string(kKitRuntimeDirectory) + "/emulation-drive.record"; }

Status writeVolumeRecord(const std::string& path, const VolumeRecord& record) {
    // The format is line based, so a line end inside a field would split it into lines the parser
    // misreads.
    if (record.mountPoint.find('\n') != std::string::npos || record.step.find('\n') != std::string::npos) {
        return Status(StatusCode::InvalidArgument, EINVAL);
    }
    const auto slash = path.find_last_of('/');
    // slash > 0 skips a file directly under "/" and a path without any slash. Only the last
    // directory level is made, and a mkdir failure is left to show up in atomicReplace.
    if (slash != std::string::npos && slash > 0) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);  // the runtime directory, when missing
    }
    const std::string text = "mount=" + record.mountPoint + "\nstep=" + record.step + "\n";
    return atomicReplace(path, text, ReplaceOptions::withMode(0600));
}

Result<VolumeRecord> readVolumeRecord(const std::string& path) {
    // A read error is no shorter record: it fails with its errno.
    Result<std::string> read = readWholeFile(path, kMaxRecord);
    // Only TooLong is mapped to Malformed; other errors, such as NotFound, pass through unchanged.
    if (!read) return read.code() == StatusCode::TooLong ? Status(StatusCode::Malformed) : read.status();
    const std::string& text = *read;

    VolumeRecord r;
    bool haveMount = false, haveStep = false;
    std::size_t pos = 0;
    // For example, "mount=/mnt/e\nstep=locked\n" yields mountPoint "/mnt/e" and step "locked". A
    // last line without a line end is still read, because end falls back to text.size().
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + pos, end - pos);
        if (line.rfind("mount=", 0) == 0) {
            r.mountPoint = std::string(line.substr(6));
            haveMount = true;
        } else if (line.rfind("step=", 0) == 0) {
            r.step = std::string(line.substr(5));
            haveStep = true;
        }
        pos = end + 1;
    }
    // An empty step is accepted, but an empty mount point is not.
    if (!haveMount || !haveStep || r.mountPoint.empty()) return Status(StatusCode::Malformed);
    return r;
}

Status removeVolumeRecord(const std::string& path) {
    // A record that is already gone counts as success, so removing it twice is Ok.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
    return Status::fromErrno(errno);
}

}  // namespace platform
