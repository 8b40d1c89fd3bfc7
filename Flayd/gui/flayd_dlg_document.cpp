// The main window's documents: new, open, save, save as, exit and close, the title with its
// modified mark, the status texts, and the progress dialog with the layout library's callbacks
// during a load or a save.
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "Flayd/console/cmd_line_parser.h"
#include "Flayd/gui/flayd_app.h"
#include "Flayd/gui/flayd_dlg.h"
#include "Flayd/gui/flayd_resources.h"
#include "Flayd/gui/tabbed_dialog.h"
#include "Flayd/gui/user_file_list.h"
#include "common/message_helpers.h"
#include "common/path_helpers.h"
#include "dialogs/progress.h"
#include "platform/drives/path_convert.h"
#include "platform/ui/message_box_service.h"
#include "platform/ui/string_resources.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui/window_helpers.h"

using namespace platform::ui;
using namespace flaydgui;

namespace {

constexpr const char* kParsingText = "Parsing input file ...";
constexpr const char* kSavingText = "Saving file ...";
constexpr const char* kSaveCaption = "Save";
constexpr const char* kSaveQuestion = "File has been changed.\nDo you want to save it?";
constexpr const char* kExitQuestion = "File has been changed.\nDo you want to save it before exiting?";

// Where the last Open of this run ended; not kept in the profile.
std::string g_openDirectory;

// The progress dialog of a load or a save: it has no Cancel button, and Esc does not end it, so
// the main window stays disabled until the load or save is over.
class DocumentProgress : public CQvProgressDialog {
public:
    DocumentProgress(int* cancelFlag, const char* text, QWidget* parent)
        : CQvProgressDialog(cancelFlag, text, nullptr, parent, 1) {}
    void OnCancel() override {}
};

// Whether the layout file can be opened for reading.
bool Readable(const char* path) {
    std::string native = path;
    if (platform::isDriveFormPath(native)) native = platform::toNativePath(native).path;
    std::error_code error;
    if (native.empty() || !std::filesystem::is_regular_file(native, error)) return false;
    std::ifstream file(native, std::ios::binary);
    return file.is_open();
}

FileChooserRequest layoutFileRequest(bool save) {
    FileChooserRequest request;
    request.save = save;
    request.title = save ? "Save As" : "Open";
    request.filters = {{"VXQ Files", "*.vxq"}};
    request.defaultExtension = "vxq";
    request.mustExist = !save;
    return request;
}

}  // namespace

FlaydDlg::ProgressScope::ProgressScope(FlaydDlg& dlg, const char* text) : dlg_(dlg) {
    dlg_.progress = std::make_unique<DocumentProgress>(&dlg_.cancelRequested, text, &dlg_);
}

FlaydDlg::ProgressScope::~ProgressScope() {
    dlg_.progress.reset();
    dlg_.EndBusy();
}

QString FlaydDlg::TitleText() const {
    QString title = stringResource(kAppTitleString);
    title += QStringLiteral(" - [");
    title += fromKitText(fileName.c_str());
    if (descriptor && descriptor->IsModified()) title += QStringLiteral(" *");
    title += QStringLiteral("]");
    return title;
}

void FlaydDlg::UpdateTitle() { setWindowTitleText(this, TitleText()); }

void FlaydDlg::RefreshViews() {
    WaitCursor wait;
    if (TabbedDialog* page = CurrentPage()) page->Load();
    if (userFileList) userFileList->Refresh();
    if (descriptor) {
        const char* root = descriptor->GetDvdRoot();
        std::string copy = root ? root : "";
        NormalizePath(copy.data());
        setItemText(kDvdRootEditId, fromKitText(copy.c_str()));
    }
    PaintNow(this);
}

void FlaydDlg::StoreViews() {
    if (TabbedDialog* page = CurrentPage()) page->Store();
    if (descriptor) descriptor->SetDvdRoot(toKitText(itemText(kDvdRootEditId)).c_str());
}

void FlaydDlg::SetFileName(const char* path) {
    if (path) {
        fileName = path;
        if (FlaydApp* app = FlaydApp::instance()) app->recentFiles().Add(fileName);
    } else {
        fileName = kUntitledName;
    }
    UpdateTitle();
    RefreshViews();
}

bool FlaydDlg::LoadFile(const char* path, const char* progressText) {
    if (!descriptor || !path) return false;
    {
        const ProgressScope busy(*this, progressText);
        if (descriptor->Load(path, true, OnLibraryMessage, OnLibraryProgress, this)) {
            SetFileName(path);
            return true;
        }
        // A wrong file revision names the revision the file holds; a file that cannot be read says
        // so (whatever the library met first); any other failure says what the library failed at.
        // The revision text is not given for every failure: for a missing file or a DVD root that
        // is not there it would send the user looking for a revision fault the file does not have.
        // (The console editor's -verify still reports every failed load with the revision text.)
        if (!Readable(path))
            MessageBoxPrintf(this, path, mb::IconExclamation, "%s", flayd::CmdErrorText(LayoutErrorCannotOpen));
        else if (descriptor->GetErrorCode() == LayoutErrorBadRevision)
            MessageBoxPrintf(this, path, mb::IconExclamation, descriptor->GetErrorText(LayoutStatusFileRevision, true),
                             descriptor->GetFileRevision());
        else
            MessageBoxPrintf(this, path, mb::IconExclamation, "%s",
                             flayd::CmdErrorText(static_cast<unsigned long>(descriptor->GetErrorCode())));
        descriptor->Load(fileName.c_str(), true, nullptr, nullptr, nullptr);
    }
    RefreshViews();
    return false;
}

bool FlaydDlg::OpenFile(const char* path) {
    if (!SaveIfModified()) return true;
    return LoadFile(path, kParsingText);
}

bool FlaydDlg::SaveIfModified() {
    if (!descriptor || !descriptor->IsModified()) return true;
    const int answer = showMessageBox(this, kSaveQuestion, kSaveCaption, mb::YesNoCancel | mb::IconExclamation);
    if (answer == IdCancel) return false;
    // Yes and a failing save cancel the command (Open, New, a recent file): going on would drop the
    // changes the user has just asked to keep.
    if (answer == IdYes) return SaveFile();
    return true;
}

void FlaydDlg::OnFileNew() {
    if (!descriptor || !SaveIfModified()) return;
    fileName = kUntitledName;
    descriptor->ResetToDefaults();
    descriptor->SetModified(false);
    UpdateTitle();
    RefreshViews();
}

void FlaydDlg::OnFileOpen() {
    if (!SaveIfModified()) return;
    FileChooserRequest request = layoutFileRequest(false);
    request.initialDirectory = g_openDirectory;
    const std::optional<std::string> path = choosers().chooseFile(this, request);
    if (!path) return;
    g_openDirectory = std::filesystem::path(*path).parent_path().string();
    WaitCursor wait;
    LoadFile(path->c_str(), kParsingText);
}

void FlaydDlg::OnFileSave() { SaveFile(); }

bool FlaydDlg::SaveFile() {
    if (!descriptor) return false;
    WaitCursor wait;
    const ProgressScope busy(*this, kSavingText);
    StoreViews();
    if (!descriptor->IsModified()) {
        PrintInfo("%s", "File not changed.");
        return true;
    }
    return SaveTo(fileName, false);
}

bool FlaydDlg::SaveTo(const std::string& path, bool showAs) {
    const bool saved = descriptor->Save(path.c_str(), OnLibraryMessage, OnLibraryProgress, this);
    UpdateTitle();
    if (saved) {
        if (showAs)
            PrintInfo("File saved as %s.", path.c_str());
        else
            PrintInfo("%s", "File saved.");
    } else {
        MessageBoxPrintf(this, path.c_str(), mb::IconExclamation, "%s",
                         flayd::CmdErrorText(static_cast<unsigned long>(descriptor->GetErrorCode())));
    }
    return saved;
}

void FlaydDlg::OnFileSaveAs() {
    if (!descriptor) return;
    WaitCursor wait;
    StoreViews();
    FileChooserRequest request = layoutFileRequest(true);
    request.initialName = fileName;
    const std::optional<std::string> path = choosers().chooseFile(this, request);
    if (!path) return;
    bool saved = false;
    {
        const ProgressScope busy(*this, kSavingText);
        saved = SaveTo(*path, true);
    }
    // A failed save keeps the edits and the name: reading the file back would drop them.
    if (saved) LoadFile(path->c_str(), kSavingText);
}

void FlaydDlg::OnAppExit() {
    WaitCursor wait;
    onClose();
}

void FlaydDlg::onClose() {
    if (Busy()) {
        closePending_ = true;
        return;
    }
    SaveWindowRect();
    if (descriptor && descriptor->IsModified()) {
        const int answer = showMessageBox(this, kExitQuestion, kSaveCaption, mb::YesNoCancel | mb::IconExclamation);
        if (answer == IdCancel) return;
        // Yes and a failing save keep the editor open with its changes: closing would lose the edits
        // the user has just asked to keep.
        if (answer == IdYes && !SaveFile()) return;
    }
    ModelessMainWnd::onClose();
}

void FlaydDlg::EndBusy() {
    if (!closePending_ || Busy()) return;
    closePending_ = false;
    QTimer::singleShot(0, this, [this] { onClose(); });
}

void FlaydDlg::OnLibraryMessage(void* userData, int kind, const char* format, ...) {
    auto* self = static_cast<FlaydDlg*>(userData);
    if (!self) return;
    va_list arguments;
    va_start(arguments, format);
    if (kind == 0)
        self->PrintInfoV(format, arguments);
    else
        self->PrintErrorV(format, arguments);
    va_end(arguments);
}

void FlaydDlg::OnLibraryProgress(void* userData, int percent) {
    auto* self = static_cast<FlaydDlg*>(userData);
    if (!self || !self->progress) return;
    self->progress->SetPos(percent);
    CQvProgressDialog::PumpMessages();
}

void FlaydDlg::PrintInfo(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    PrintInfoV(format, arguments);
    va_end(arguments);
}

void FlaydDlg::PrintInfoV(const char* format, va_list arguments) {
    // The text stays for the idle passes of the help prompt from now on.
    FlaydApp::idleCount = 0;
    SetStatusTextV(format, arguments);
}

void FlaydDlg::PrintError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    PrintErrorV(format, arguments);
    va_end(arguments);
}

void FlaydDlg::PrintErrorV(const char* format, va_list arguments) {
    FlaydApp::idleCount = 0;
    SetStatusTextV(format, arguments);
}
