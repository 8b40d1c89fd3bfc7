#include "Install/UninstCustom/uninst_custom.h"

#include "common/kit_registry_names.h"
#include "common/message_helpers.h"
#include "common/path_helpers.h"
#include "common/registry_helpers.h"
#include "platform/confine/generated_files.h"
#include "platform/drives/path_convert.h"
#include "platform/process/process.h"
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

bool IsGeneratedFile(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string_view extension = std::string_view(name).substr(dot);
    return platform::ascii::equalIgnoringCase(extension, ".pyc") ||
           platform::ascii::equalIgnoringCase(extension, ".GID");
}

void Uninstall(void* owner) {
    char key[kRegistryNameBufferSize];
    char value[kRegistryNameBufferSize];
    LoadKitRegistryName(IDS_REG_KIT_KEY, key, sizeof key);
    LoadKitRegistryName(IDS_REG_INSTALL_PATH, value, sizeof value);
    char bin[kPathBufferSize];
    if (!ReadRegistryString(platform::Hive::Machine, key, value, bin)) return;
    AppendPath(bin, "bin");
    // The kit's programs carry no suffix on this system.
    RunAndWait(bin, "Unpinvol", {}, owner);
    // Below bin only, by directory descriptors: no link is followed and the current directory
    // stays as it is.
    const platform::NativePath native = platform::toNativePath(bin);
    if (!native) return;
    platform::confine::removeGeneratedFiles(native.path,
                                            [](std::string_view name) { return IsGeneratedFile(std::string(name)); });
}

}  // namespace uninst
