/*
 * Opens the kit's help page at the section for a help context. HelpAnchor subtracts the context
 * base and looks the id up in kAnchors. HelpAddress turns the help document's path into a file
 * URL, with the anchor as its fragment. FlaydHelpService::showHelp hands that address to the
 * system viewer.
 */
#include "Flayd/gui/flayd_help.h"

#include <QUrl>

#include "Flayd/gui/flayd_resources.h"
#include "platform/help/help.h"
#include "platform/ui/dialog.h"

namespace flaydgui {

namespace {

constexpr const char* kHelpDocument = "Flayd.html";

struct ContextAnchor {
    unsigned long id;  // a template or control id (the context less 0x20000)
    const char* anchor;
};

// Several controls share one anchor, and the lookup returns the first entry with a matching id.
const ContextAnchor kAnchors[] = {
    {kMainDialogTemplate, "main-window"},
    {kGeneralPageTemplate, "general-page"},
    {kDiskIdPageTemplate, "disk-id-page"},
    {kBB2PageTemplate, "bb2-page"},
    {kFileAlignPageTemplate, "file-alignment-page"},
    {kHeaderTabId, "header-pages"},
    {kUserFileListId, "user-files"},
    {kUserFilesGroupId, "user-files"},
    {kDvdRootEditId, "dvd-root"},
    {kDvdRootLabelId, "dvd-root"},
    {kBrowseDvdRootId, "dvd-root"},
    {kUpdateUserFilesId, "dvd-root"},
};

}  // namespace

std::string HelpAnchor(unsigned long context) {
    // A context below the base gives an empty anchor, so the address has no fragment.
    if (context < platform::ui::kHelpContextBase) return std::string();
    const unsigned long id = context - platform::ui::kHelpContextBase;
    for (const ContextAnchor& entry : kAnchors)
        if (entry.id == id) return entry.anchor;
    // An id above the base that is not in the table falls back to the editor's general section.
    // For example, base + kDvdRootLabelId gives "dvd-root".
    return "graphical-editor";
}

std::string HelpAddress(platform::ui::HelpService::Command command, unsigned long context) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(platform::helpDocumentPath(kHelpDocument)));
    // Every command other than Context opens the general section.
    const std::string anchor =
        command == platform::ui::HelpService::Command::Context ? HelpAnchor(context) : std::string("graphical-editor");
    if (!anchor.empty()) url.setFragment(QString::fromStdString(anchor));
    // FullyEncoded percent-encodes characters such as spaces in the file path.
    return url.toString(QUrl::FullyEncoded).toStdString();
}

void FlaydHelpService::showHelp(Command command, unsigned long context) {
    // A machine without a viewer shows nothing, which is no failure.
    platform::ignoreStatus(platform::openHelpDocument(HelpAddress(command, context)));
}

}  // namespace flaydgui
