/*
 * Finds the kit's installation path in the machine registry, collects its program and library
 * names, loads the dialog library and shows those names' versions. RunVersionTool keeps a fixed
 * order: registry, names, library, export, dialog, SetDirectory, Show, Release. Each failure shows
 * an error box and returns early. Names are collected before the library is loaded, so an empty
 * kit never loads it. The loaded module is moved into the caller's Module, which keeps the
 * library's code present while the dialog runs and after it is released.
 */
#include "Zephlor/version_tool.h"

#include <vector>

#include "Zephlor/version_dialog.h"
#include "common/kit_registry_names.h"
#include "common/path_helpers.h"
#include "common/registry_helpers.h"
#include "platform/drives/directory_listing.h"
#include "platform/drives/path_convert.h"
#include "platform/text/ascii.h"
#include "platform/ui/message_box_service.h"

namespace zephlor {

namespace ui = platform::ui;

namespace {

// Every entry that is no directory counts, links included (the settings tool's command names are
// links to it); a link to a directory or to nothing is none of the kit's files.
bool isFileEntry(const platform::DirectoryEntry& entry) { return entry.kind == platform::DirectoryEntryKind::File; }

// The length check leaves at least one character between the prefix and the suffix: "libX.so" (7
// characters) passes, while "lib.so" (6) fails.
bool isLibraryName(const std::string& name) {
    return name.size() > 6 && name.compare(0, 3, "lib") == 0 && name.compare(name.size() - 3, 3, ".so") == 0;
}

void errorBox(const std::string& text, unsigned type) { ui::messageBoxes().show(nullptr, text, "Error", type); }

}  // namespace

// Programs come first and libraries after them, with libraries prefixed "../lib/" because the
// dialog is given only the bin directory. A missing or unreadable lib directory adds nothing, and
// only an unreadable bin directory returns false.
bool CollectNames(const std::string& nativeRoot, TStrArray& names) {
    // Listings come sorted by name without regard to case.
    const std::string bin = nativeRoot + "/bin";
    const auto programs = platform::listDirectory(bin);
    if (!programs) return false;
    for (const auto& entry : *programs)
        if (isFileEntry(entry) && IsExecutableFile(bin + "/" + entry.name)) names.Add(entry.name.c_str());
    if (const auto libraries = platform::listDirectory(nativeRoot + "/lib")) {
        for (const auto& entry : *libraries)
            if (isLibraryName(entry.name) && isFileEntry(entry)) names.Add(("../lib/" + entry.name).c_str());
    }
    return true;
}

int RunVersionTool(const std::string& libraryPath, platform::Module& library) {
    char installPath[kRegistryBufferSize];
    if (!ReadRegistryString(platform::Hive::Machine, KitRegistryName(IDS_REG_KIT_KEY),
                            KitRegistryName(IDS_REG_INSTALL_PATH), installPath)) {
        errorBox("Cannot find ZVT install path.", ui::mb::Ok);
        return 1;
    }
    std::string bin = installPath;
    AppendPath(bin, "bin");
    const platform::NativePath root = platform::toNativePath(installPath);
    TStrArray names;
    // The message names the registry form of bin, while the listing uses the native form of the
    // path.
    if (!root || !CollectNames(root.path, names) || names.GetCount() == 0) {
        errorBox("No files found in \"" + bin + "\".", ui::mb::Ok);
        return 0;
    }
    auto loaded = platform::Module::loadFile(libraryPath);
    if (!loaded) {
        errorBox("Failed to load module: Zephlor.dll", ui::mb::Ok | ui::mb::IconExclamation);
        return 1;
    }
    library = std::move(*loaded);
    auto getVersionDialog = library.function<GetVersionDialogFn>("GetVersionDialog");
    if (!getVersionDialog) {
        errorBox("Invalid module: Zephlor.dll", ui::mb::Ok | ui::mb::IconExclamation);
        return 1;
    }
    VersionDialog* dialog = getVersionDialog(names.GetCount(), names.GetNames());
    if (!dialog) return 1;
    // The native bin directory is passed, which is the base that the "../lib/" names resolve
    // against.
    std::string nativeBin = root.path;
    AppendPath(nativeBin, "bin");
    dialog->SetDirectory(nativeBin.c_str());
    dialog->Show();
    dialog->Release();
    return 0;
}

}  // namespace zephlor
