// KvxInstall: the part of the installer engine that the kit's Debian package leaves to the kit
// itself, called from the package's maintainer scripts.
//   KvxInstall -Register <version>   records the installation (InstallPath: the directory above
//                                    this program's bin, as the system sees it; Version) in the
//                                    machine hive
//   KvxInstall -Uninstall            runs the uninstaller's actions (KvxUninstCustom)
//   KvxInstall -Unregister           removes the installation record from the machine hive; the
//                                    kit's key goes when nothing else is left in it, and the hive
//                                    (its file, lock files and directory) when nothing but
//                                    comments and blank lines is left; every other line stays
// Under another system's root (VARNEL_SYSTEM_ROOT, as the package's maintainer scripts set it for
// dpkg --root) each acts on that system's hive, paths and events.
// Exit codes: 0 done, 1 bad arguments, 2 the settings cannot be written, 3 the uninstaller's
// actions cannot be loaded, 4 this program does not lie below the system root.
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/kit_registry_names.h"
#include "common/registry_helpers.h"
#include "platform/module/module.h"
#include "platform/settings/settings_store.h"
#include "platform/settings/system_root.h"
#include "platform/text/ascii.h"
#include "platform/ui/ui_types.h"

namespace {

constexpr const char* kName = "KvxInstall";

int Register(const std::string& version) {
    const std::string here = std::filesystem::path(platform::programDirectory()).parent_path().string();
    // Recorded as the system it is installed on sees it, which may lie below another root.
    const std::string prefix = platform::withinSystemRoot(here);
    if (prefix.empty()) {
        std::fprintf(stderr, "%s: %s does not lie below the system root %s\n", kName, here.c_str(),
                     platform::systemRoot().c_str());
        return 4;
    }
    const char* key = KitRegistryName(IDS_REG_KIT_KEY);
    if (!WriteRegistryString(platform::Hive::Machine, key, KitRegistryName(IDS_REG_INSTALL_PATH), prefix.c_str()) ||
        !WriteRegistryString(platform::Hive::Machine, key, KitRegistryName(IDS_REG_VERSION), version.c_str())) {
        std::fprintf(stderr, "%s: cannot write the kit's settings\n", kName);
        return 2;
    }
    return 0;
}

int Unregister() {
    platform::SettingsStore store;
    const char* key = KitRegistryName(IDS_REG_KIT_KEY);
    const auto failed = [](const platform::Status& status) {
        std::fprintf(stderr, "%s: cannot remove the installation record: %s\n", kName, status.describe().c_str());
        return 2;
    };
    if (store.keyExists(platform::Hive::Machine, key)) {
        for (const unsigned name : {IDS_REG_INSTALL_PATH, IDS_REG_VERSION}) {
            const platform::Status deleted = store.deleteValue(platform::Hive::Machine, key, KitRegistryName(name));
            if (!deleted && deleted != platform::StatusCode::ValueMissing) return failed(deleted);
        }
        // The key goes when the record was all it held; a hand edit in it keeps it.
        if (const auto deleted = store.deleteKeyIfEmpty(platform::Hive::Machine, key);
            !deleted && deleted.status() != platform::StatusCode::KeyMissing)
            return failed(deleted.status());
    }
    if (const auto removed = store.removeIfEmpty(platform::Hive::Machine); !removed) return failed(removed.status());
    return 0;
}

int Uninstall() {
    auto actions = platform::Module::load("KvxUninstCustom.dll");
    const std::string error = actions ? std::string() : actions.status().describe();
    auto initialize = actions ? actions->function<int (*)(platform::ui::WindowHandle)>("UninstInitialize") : nullptr;
    auto uninitialize = actions ? actions->function<void (*)()>("UninstUnInitialize") : nullptr;
    if (!initialize || !uninitialize) {
        std::fprintf(stderr, "%s: cannot load the uninstaller's actions: %s\n", kName,
                     error.empty() ? "export missing" : error.c_str());
        return 3;
    }
    initialize(nullptr);
    uninitialize();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using platform::ascii::equalIgnoringCase;
    if (argc == 3 && equalIgnoringCase(argv[1], "-Register") && argv[2][0] != '\0') return Register(argv[2]);
    if (argc == 2 && equalIgnoringCase(argv[1], "-Uninstall")) return Uninstall();
    if (argc == 2 && equalIgnoringCase(argv[1], "-Unregister")) return Unregister();
    std::fprintf(stderr, "usage: %s -Register <version> | -Uninstall | -Unregister\n", kName);
    return 1;
}
