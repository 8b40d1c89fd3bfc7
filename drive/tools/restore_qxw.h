// RestoreQXW: puts the development hardware's two system files, boot.qzr and main.qzr, from the
// kit's bin directory back onto the root of the emulation drive, through message boxes only. The
// drive is unlocked with Unpinvol before the copies and flushed with Syncvol after them, each
// waited for.
#pragma once

#include <string>
#include <vector>

#include "drive/tools/restore_qxw_strings.h"
#include "platform/ui/application.h"

class RestoreQXWApp : public platform::ui::Application {
public:
    // The caption of the boxes: the program's name.
    static constexpr const char* kName = "RestoreQXW";

    RestoreQXWApp(int& argc, char** argv);
    RestoreQXWApp();  // on the Qt application that exists (tests)

    // The whole program; always false, so that the application ends when it returns.
    bool initInstance() override;

    bool ReadSettings();
    void BuildPaths();
    bool CopySystemFile(const std::string& source, const std::string& target);
    bool RunKitTool(const std::string& name);
    // Starts the program by argument vector (its output collected, no input) and waits for its end.
    bool StartAndWait(const std::vector<std::string>& argv);
    // A string value of the machine hive that fits the 100-byte buffer.
    static bool ReadRegistryValue(const std::string& key, const std::string& name, std::string& value);

    // In order: installation path, drive letter text, targets of main.qzr and boot.qzr (drive
    // form), sources of main.qzr and boot.qzr.
    std::string installPath;
    std::string driveLetter;
    std::string mainTarget;
    std::string bootTarget;
    std::string mainSource;
    std::string bootSource;

private:
    int box(unsigned stringId, unsigned type, const std::string& insert = std::string());
};
