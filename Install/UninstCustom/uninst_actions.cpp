#include "Install/UninstCustom/uninst_custom.h"

#include "common/kit_registry_names.h"
#include "common/message_helpers.h"
#include "common/path_helpers.h"
#include "common/registry_helpers.h"
#include "platform/confine/generated_files.h"
#include "platform/drives/path_convert.h"
#include "platform/process/process.h"
#include "platform/settings/system_root.h"
#include "platform/text/ascii.h"

namespace uninst {

bool RunAndWait(const char* dir, const char* exe, const std::vector<std::string>& arguments, void* owner) {
    if (!dir || !exe) return false;
    std::string program = dir;
    AppendPath(program, exe);
    std::string commandLine = program;
    for (const std::string& argument : arguments) commandLine += " " + argument;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Its output is collected and its input is empty: it has no console of its own.
    platform::CapturedRun run;
    if (!platform::runAndCapture(argv, run)) {
        MessageBoxPrintf(owner, kCaption, platform::ui::mb::IconExclamation, "Failed to execute %s",
                         commandLine.c_str());
        return false;
    }
    return true;
}

bool IsGeneratedFile(std::string_view name) {
    // Each suffix starts with the extension's only dot, so ending with it is having that extension.
    return platform::ascii::endsWithIgnoringCase(name, ".pyc") || platform::ascii::endsWithIgnoringCase(name, ".GID");
}

void Uninstall(void* owner) {
    char key[kRegistryNameBufferSize];
    char value[kRegistryNameBufferSize];
    LoadKitRegistryName(IDS_REG_KIT_KEY, key, sizeof key);
    LoadKitRegistryName(IDS_REG_INSTALL_PATH, value, sizeof value);
    char bin[kPathBufferSize];
    if (!ReadRegistryString(platform::Hive::Machine, key, value, bin)) return;
    AppendPath(bin, "bin");
    const platform::NativePath native = platform::toNativePath(bin);
    // The installation path is one of the system being uninstalled from, which may lie below
    // another root.
    const std::string here = native ? platform::underSystemRoot(native.path) : std::string();
    // The kit's programs carry no suffix on this system. On a drive that is not mapped the start
    // fails, and its box says so.
    RunAndWait(native ? here.c_str() : bin, "Unpinvol", {}, owner);
    if (!native) return;
    // Below bin only, by directory descriptors: no link is followed and the current directory
    // stays as it is. Whatever it could not remove stays, and the uninstaller goes on.
    platform::ignoreStatus(platform::confine::removeGeneratedFiles(here, IsGeneratedFile));
}

}  // namespace uninst
