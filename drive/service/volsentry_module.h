// The service shell around the watcher: the program entry with its registration words, the
// systemd unit, the service main function, the stop control and the event log.
#pragma once

#include <string>
#include <vector>

namespace drive {

// Exit codes of the program besides 0.
inline constexpr int kExitNotRegistered = 2;  // started by hand before any registration
inline constexpr int kExitFailed = 1;         // registration failed, or the watcher ended early

// Identifier of the service name in the program's string table.
inline constexpr unsigned IDS_SERVICENAME = 100;

class VolsentryModule {
public:
    void Init();
    // The program entry: the command line's words decide (see the .cpp).
    int Main(const std::vector<std::string>& args);

    int RegisterServer();
    int UnregisterServer();
    bool Install();
    bool Uninstall();
    bool IsInstalled();
    int Start();
    int ServiceMain();
    int Run();
    int Recover();
    void LogEvent(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const char* ServiceName() const { return serviceName_; }
    // "Emulation Drive" -> "emulation-drive.service"
    std::string UnitName() const;

private:
    char serviceName_[256] = {};
    bool serviceMode_ = false;
    bool serviceWord_ = false;  // "-Service" ended the command line
    std::string programPath_;
};

// Whether, after some '-' or '/' of the command line, the rest of the line is `word` (ASCII case
// ignored).
bool CommandLineEndsWithSwitch(const std::string& commandLine, const char* word);

}  // namespace drive
