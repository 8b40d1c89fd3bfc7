// What the launcher's buttons start: the medium's read-me in the desktop's viewer, a terminal on
// the development hardware's configuration console (first or second serial port) and the
// medium's installer. Paths on the medium are relative to the launcher's own directory and are
// matched without regard to case, as a disc's file system may spell them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace setup {

// A program to start, or the text that says why there is none.
struct Launch {
    std::vector<std::string> argv;  // empty when the program could not be found
    std::string notFound;           // the text for that case
    std::string startFailed;        // the text when starting it fails
};

// The settings key of the launcher (machine hive) and its value naming the serial terminal
// program, which is started with the serial port's device as its one argument.
inline constexpr const char* kSetupKey = "Software\\Varnel\\Discwright\\Setup";
inline constexpr const char* kSerialTerminalValue = "SerialTerminal";

// `relative` ('/' or '\' separated) below `base`, each component matched without regard to case
// when it does not exist as written; the path as written where nothing matches.
std::string findOnMedium(const std::string& base, const std::string& relative);

// The executable file `name` in a directory of $PATH, or nothing.
std::optional<std::string> findOnPath(const std::string& name);

Launch readmeLaunch(const std::string& launcherDir);
// port 1 or 2.
Launch consoleLaunch(int port);
Launch installerLaunch(const std::string& launcherDir);

// Starts the program (by argument vector, not waited for); false when it could not be started.
bool runProgram(const std::vector<std::string>& argv);

}  // namespace setup
