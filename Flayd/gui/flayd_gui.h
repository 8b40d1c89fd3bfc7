// The graphical editor's command object: the layout command engine in the editor's build (only the
// new, change and merge commands; -nologo and -echo are ordinary arguments; no file name needed),
// with every text the engine or the layout library reports discarded.
#pragma once

#include "Flayd/console/flayd_cmd.h"

class FlaydGUI : public FlaydCmd {
public:
    FlaydGUI(int argc, char** argv);
    ~FlaydGUI() override;

    void EchoPrintf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void EchoVPrintf(const char* format, va_list arguments) override __attribute__((format(printf, 2, 0)));
    void ErrorPrintf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void ErrorVPrintf(const char* format, va_list arguments) override __attribute__((format(printf, 2, 0)));

    // Resets the description to the defaults, then runs the parsed command (new, change or merge)
    // on it; any other command runs nothing more. The command's result.
    bool RunCommand();

protected:
    bool HasConsoleCommands() const override { return false; }
};
