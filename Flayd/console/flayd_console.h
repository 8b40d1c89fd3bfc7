#pragma once

// FlaydConsole: the console side of the layout editor around the command engine: banner, paged
// usage text with the exit-code summary, help, the verify report and the error report.

#include "Flayd/console/flayd_cmd.h"
#include "common/version_resource_info.h"

#include <memory>

namespace flayd {

class FlaydConsole : public FlaydCmd {
public:
    FlaydConsole(int argc, char** argv);
    ~FlaydConsole() override;

    void EchoPrintf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void EchoVPrintf(const char* format, va_list arguments) override __attribute__((format(printf, 2, 0)));
    void ErrorPrintf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void ErrorVPrintf(const char* format, va_list arguments) override __attribute__((format(printf, 2, 0)));

    bool Run();
    void PrintBanner();
    // Prints at most lineLimit lines after the first; kAllLines prints everything and the
    // exit-code summary.
    static constexpr unsigned kAllLines = ~0u;
    void PrintUsage(unsigned lineLimit);
    void ReportError(unsigned long code, const char* programName, bool summary);
    void ShowHelp(unsigned long contextId);
    void Verify();

    // The program's name in error reports.
    const char* ProgramName() const;

protected:
    void OnCommandFileCreated(const char* name) override;

private:
    const char* VersionString(const char* name) const;

    std::unique_ptr<VersionResourceInfo> versionInfo;
    std::string registeredCommandFile;
};

// True when the program owns its terminal: standard input and output are terminals and the
// process leads its session (it was started in a terminal made for it).
bool OwnsItsTerminal();

}  // namespace flayd
