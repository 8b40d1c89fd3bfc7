/*
 * Registers, by id, what the editor's windows look up: five dialog templates, the main menu, three
 * strings and the list resources. The header pages read their templates back through
 * findDialogTemplate with these same template ids.
 */
#include "Flayd/gui/flayd_resources.h"

#include "Flayd/gui/flayd_templates.h"
#include "Flayd/gui/list_resources.h"
#include "platform/ui/resource_registry.h"
#include "platform/ui/string_resources.h"

using namespace platform::ui;

namespace flaydgui {

namespace {

// Menu 127. The recent-file entries take the place of "Recent File" when the menu opens; their
// items stand ready behind it, hidden while they have no file.
std::vector<MenuItem> mainMenu() {
    // Each entry is an id, a text and a submenu. Entries with id 0 and no text sit between the
    // groups.
    std::vector<MenuItem> file = {
        {kCmdFileNew, QStringLiteral("New"), {}},
        {kCmdFileOpen, QStringLiteral("Open ..."), {}},
        {kCmdFileSave, QStringLiteral("Save"), {}},
        {kCmdFileSaveAs, QStringLiteral("Save as ..."), {}},
        {kCmdFileVerify, QStringLiteral("Verify ..."), {}},
        {0, QString(), {}},
        {kCmdRecentFileFirst, QStringLiteral("Recent File"), {}},
    };
    // The recent-file ids follow each other. With kRecentFileCount 4, kCmdRecentFileFirst and the
    // next three ids are used, the last three with a blank text.
    for (int n = 1; n < kRecentFileCount; ++n) file.push_back({kCmdRecentFileFirst + n, QStringLiteral(" "), {}});
    file.push_back({0, QString(), {}});
    file.push_back({kCmdAppExit, QStringLiteral("E&xit"), {}});
    std::vector<MenuItem> help = {
        {kCmdHelpWindow, QStringLiteral("On this Window"), {}},
        {kCmdHelpTopics, QStringLiteral("Topics"), {}},
        {0, QString(), {}},
        {kCmdAppAbout, QStringLiteral("&About"), {}},
    };
    // The top-level entries have id 0 and carry their items as submenus.
    return {{0, QStringLiteral("&File"), file}, {0, QStringLiteral("&Help"), help}};
}

}  // namespace

void RegisterFlaydResources() {
    registerDialogTemplate(kMainDialogTemplate, MainDialogTemplate());
    registerDialogTemplate(kGeneralPageTemplate, GeneralPageTemplate());
    registerDialogTemplate(kDiskIdPageTemplate, DiskIdPageTemplate());
    registerDialogTemplate(kBB2PageTemplate, BB2PageTemplate());
    registerDialogTemplate(kFileAlignPageTemplate, FileAlignPageTemplate());
    registerMenuResource(kMainMenu, mainMenu());
    setStringResource(kAboutMenuString, QStringLiteral("&About Flayd..."));
    setStringResource(kAppTitleString, QStringLiteral("Quorvane DVD File Layout Description Editor"));
    setStringResource(kIdleString, QStringLiteral("Press F1 for Help"));
    RegisterListResources();
}

}  // namespace flaydgui
