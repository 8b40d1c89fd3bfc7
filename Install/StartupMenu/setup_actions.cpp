/*
 * Builds the argument vectors that the launcher's buttons start, pairs each with its two error
 * texts, and starts them detached. findOnMedium resolves medium paths one component at a time,
 * falling back to a case-insensitive match in the directory listing. findOnPath searches only the
 * absolute directories of $PATH for an executable file. The console launch uses the program named
 * in the machine-hive setting when that setting exists, and otherwise runs picocom inside a
 * terminal emulator.
 */
#include "Install/StartupMenu/setup_actions.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/path_helpers.h"
#include "common/registry_helpers.h"
#include "platform/drives/directory_listing.h"
#include "platform/process/process.h"
#include "platform/serial/serial_port.h"
#include "platform/text/ascii.h"

namespace setup {

namespace fs = std::filesystem;

std::string findOnMedium(const std::string& base, const std::string& relative) {
    std::string path = base;
    std::size_t at = 0;
    // The <= lets the last component after the final separator be read. For "zvt/Readme.txt" the
    // loop reads "zvt", then "Readme.txt" with end at the size 14; at becomes 15 and the loop
    // ends.
    while (at <= relative.size()) {
        std::size_t end = relative.find_first_of("/\\", at);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(at, end - at);
        at = end + 1;
        // Doubled, leading or trailing separators give empty parts, which are skipped.
        if (part.empty()) continue;
        std::string next = part;
        std::error_code ec;
        // The directory is listed only when the name as written does not exist; a dangling symlink
        // counts as existing. With no match or no listing, the component keeps its spelling, and
        // every later component then falls back to its spelling too.
        if (!fs::exists(fs::symlink_status(path + "/" + part, ec))) {
            if (auto entries = platform::listDirectory(path)) {
                for (const auto& entry : *entries) {
                    if (platform::ascii::equalIgnoringCase(entry.name, part)) {
                        next = entry.name;
                        break;
                    }
                }
            }
        }
        path += "/" + next;
    }
    return path;
}

std::optional<std::string> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // A name containing a slash is refused, so only bare names are searched.
    if (!path || name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    const std::string dirs = path;
    std::size_t at = 0;
    while (at <= dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(at, end - at);
        at = end + 1;
        // Only absolute directories: an empty or relative entry would mean the current directory.
        if (dir.empty() || dir[0] != '/') continue;
        const std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

Launch readmeLaunch(const std::string& launcherDir) {
    Launch launch;
    launch.notFound = "Cannot find system directory.\nNotepad.exe cannot be launched.";
    launch.startFailed = "Failed to launch Notepad.";
    if (const auto viewer = findOnPath("xdg-open"))
        launch.argv = {*viewer, findOnMedium(launcherDir, "zvt/Readme.txt")};
    return launch;
}

Launch consoleLaunch(int port) {
    Launch launch;
    launch.notFound = "Cannot locate Hyperterminal application.";
    launch.startFailed = "Failed to open Hyperterminal session.";
    // Port 1 goes through "COM1" to the platform's serial device name.
    const std::string device = platform::serial::devicePath("COM" + std::to_string(port));
    char program[kRegistryBufferSize];
    // When the setting exists it alone decides: a missing or non-executable program leaves argv
    // empty and does not fall back to picocom.
    if (ReadRegistryString(platform::Hive::Machine, kSetupKey, kSerialTerminalValue, program)) {
        // The program as the setting names it: an absolute path, or a name looked up on $PATH.
        const std::string name = program;
        std::optional<std::string> path;
        if (!name.empty() && name[0] == '/') {
            if (IsExecutableFile(name)) path = name;
        } else {
            path = findOnPath(name);
        }
        if (path) launch.argv = {*path, device};
        return launch;
    }
    const auto picocom = findOnPath("picocom");
    std::optional<std::string> terminal = findOnPath("x-terminal-emulator");
    if (!terminal) terminal = findOnPath("xterm");
    // Both picocom and a terminal emulator are required; x-terminal-emulator is tried before
    // xterm.
    if (picocom && terminal) launch.argv = {*terminal, "-e", *picocom, device};
    return launch;
}

Launch installerLaunch(const std::string& launcherDir) {
    Launch launch;
    launch.startFailed = "Failed to run Discwright Setup.";
    // Both failures show the same text.
    launch.notFound = launch.startFailed;
    // The installer is not checked here, so a missing or non-executable installer shows up only
    // when runProgram fails.
    launch.argv = {findOnMedium(launcherDir, "ZVT/Setup")};
    return launch;
}

// An empty vector counts as a failure to start.
bool runProgram(const std::vector<std::string>& argv) { return !argv.empty() && platform::startDetached(argv); }

}  // namespace setup
