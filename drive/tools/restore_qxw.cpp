#include "drive/tools/restore_qxw.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/kit_registry_names.h"
#include "platform/drives/path_convert.h"
#include "platform/module/string_table.h"
#include "platform/process/process.h"
#include "platform/settings/settings_store.h"
#include "platform/tmpfile/atomic_replace.h"
#include "platform/ui/message_box_service.h"

namespace fs = std::filesystem;
namespace mb = platform::ui::mb;

namespace {

// The size of the buffers the settings are read into.
constexpr std::size_t kValueBufferSize = 100;

std::string Text(unsigned id) { return platform::ownStringTable().text(id); }

std::string RegistryName(unsigned id) {
    const char* name = KitRegistryName(id);
    return name ? name : "";
}

int SystemErrorBox(const std::error_code& error) {
    return platform::ui::messageBoxes().show(nullptr, error.message(), "Error", mb::Ok | mb::IconInformation);
}

}  // namespace

RestoreQXWApp::RestoreQXWApp(int& argc, char** argv) : Application(argc, argv) { setTitle(kName); }

RestoreQXWApp::RestoreQXWApp() { setTitle(kName); }

int RestoreQXWApp::box(unsigned stringId, unsigned type, const std::string& insert) {
    std::string text = Text(stringId);
    if (const auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, insert);
    return platform::ui::messageBoxes().show(nullptr, text, kName, type);
}

bool RestoreQXWApp::initInstance() {
    if (!ReadSettings()) return false;
    BuildPaths();
    std::error_code ec;
    if (!fs::exists(platform::nativePathOrEmpty(bootSource), ec) ||
        !fs::exists(platform::nativePathOrEmpty(mainSource), ec)) {
        box(IDS_NO_SYSTEM_FILES, mb::Ok | mb::IconStop);
        return false;
    }
    if (box(IDS_CONFIRM_INSTALL, mb::OkCancel | mb::IconQuestion) != platform::ui::IdOk) return false;
    RunKitTool(Text(IDS_UNLOCK_TOOL));
    if (!CopySystemFile(bootSource, bootTarget)) return false;
    if (!CopySystemFile(mainSource, mainTarget)) return false;
    RunKitTool(Text(IDS_FLUSH_TOOL));
    box(IDS_RESTORE_COMPLETE, mb::Ok);
    return false;
}

bool RestoreQXWApp::ReadRegistryValue(const std::string& key, const std::string& name, std::string& value) {
    const platform::SettingsStore store;
    return store.readString(platform::Hive::Machine, key, name, value, kValueBufferSize).ok();
}

bool RestoreQXWApp::ReadSettings() {
    const std::string key = RegistryName(IDS_REG_KIT_KEY);
    std::string letter;
    if (!ReadRegistryValue(key, RegistryName(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER_2), letter)) {
        box(IDS_NO_DRIVE_LETTER, mb::Ok | mb::IconStop);
        return false;
    }
    std::string path;
    if (!ReadRegistryValue(key, RegistryName(IDS_REG_INSTALL_PATH), path)) {
        box(IDS_NO_INSTALL_PATH, mb::Ok | mb::IconStop);
        return false;
    }
    driveLetter = letter;
    installPath = path;
    return true;
}

void RestoreQXWApp::BuildPaths() {
    const std::string sourceDir = installPath + Text(IDS_BIN_DIR);
    bootSource = sourceDir + Text(IDS_BOOT_FILE);
    mainSource = sourceDir + Text(IDS_MAIN_FILE);
    const std::string targetDir = driveLetter + Text(IDS_DRIVE_ROOT);
    bootTarget = targetDir + Text(IDS_BOOT_FILE);
    mainTarget = targetDir + Text(IDS_MAIN_FILE);
}

bool RestoreQXWApp::RunKitTool(const std::string& name) {
    // The kit's programs carry no suffix on this system: IDS_PROGRAM_SUFFIX is not appended.
    const std::string program = platform::nativePathOrEmpty(installPath + Text(IDS_BIN_DIR) + name);
    if (program.empty()) return false;
    return StartAndWait({program});
}

bool RestoreQXWApp::StartAndWait(const std::vector<std::string>& argv) {
    platform::CapturedRun run;
    return platform::runAndCapture(argv, run).ok();
}

bool RestoreQXWApp::CopySystemFile(const std::string& source, const std::string& target) {
    // The target must be a path on a drive of the drive table: a letter value the table cannot
    // resolve ("EF", or "E:" which makes "E::\boot.qzr") names no path.
    const bool onDrive = platform::isDriveFormPath(target);
    const platform::NativePath to = platform::toNativePath(target);
    const std::string from = platform::nativePathOrEmpty(source);
    if (!onDrive || !to) {
        box(IDS_PATH_NOT_FOUND, mb::Ok | mb::IconExclamation, target);
        return false;
    }
    // Anything that stands at the target, a dangling link too, is asked about first.
    std::error_code ec;
    const bool occupied = fs::exists(fs::symlink_status(to.path, ec));
    if (occupied && box(IDS_REPLACE_FILE, mb::YesNo | mb::IconQuestion, target) != platform::ui::IdYes) return false;
    // The copy goes into a temporary file beside the target that then takes its name: a link at the
    // target is replaced, never written through, and a failed copy leaves the old file as it was.
    const platform::Status copied = platform::atomicCopy(from, to.path);
    if (copied) return true;
    const int error = copied.errorNumber() != 0 ? copied.errorNumber() : EIO;
    if (!occupied && (error == ENOENT || error == ENOTDIR)) {
        box(IDS_PATH_NOT_FOUND, mb::Ok | mb::IconExclamation, target);
        return false;
    }
    SystemErrorBox(std::error_code(error, std::generic_category()));
    return false;
}
