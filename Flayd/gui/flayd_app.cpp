#include "Flayd/gui/flayd_app.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>

#include <cstdio>
#include <exception>
#include <filesystem>

#include "Flayd/gui/command_line_error.h"
#include "Flayd/gui/flayd_dlg.h"
#include "Flayd/gui/flayd_help.h"
#include "Flayd/gui/flayd_profile.h"
#include "Flayd/gui/flayd_resources.h"
#include "Zephlor/version_dialog.h"
#include "common/message_helpers.h"
#include "common/version_resource_info.h"
#include "dialogs/message_box.h"
#include "dialogs/zoom.h"
#include "platform/ui/message_box_service.h"
#include "platform/ui/string_resources.h"
#include "platform/ui/text_metrics.h"

using namespace platform::ui;

int FlaydApp::idleCount = 0;

namespace {

constexpr const char* kVersionLibrary = "Zephlor.Dll";
constexpr const char* kVersionLibraryMissing = "Failed to load module: Zephlor.dll";
constexpr const char* kVersionLibraryInvalid = "Invalid module: Zephlor.dll";

flaydgui::FlaydHelpService g_help;

// The wait box shows before the parse and the scan block the program: its window is mapped and
// painted first (a bounded wait for the window system).
void paintNow(QWidget* window) {
    if (!window) return;
    window->show();
    QElapsedTimer waited;
    waited.start();
    QCoreApplication::processEvents();
    while (window->windowHandle() && !window->windowHandle()->isExposed() && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    window->repaint();
    QCoreApplication::processEvents();
}

// The About box's file list: the program and the layout library, by their names beside the
// program's directory.
std::string layoutLibraryName() {
    const auto path = platform::modulePath("VXQ.DLL");
    if (!path) return "VXQ.dll";
    std::error_code error;
    const auto relative = std::filesystem::path(*path).lexically_relative(platform::programDirectory());
    return relative.empty() ? *path : relative.string();
}

}  // namespace

FlaydApp::FlaydApp(int& argc, char** argv)
    : Application(argc, argv),
      engine(argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv),
      recentFiles_(flaydgui::kRecentFileCount) {
    flaydgui::RegisterFlaydResources();
    setTitle(stringResource(flaydgui::kAppTitleString));
    SetMessageBoxSink([](void* owner, const char* text, const char* caption, unsigned type) {
        return showMessageBox(owner, text, caption, type);
    });
    auto loaded = platform::Module::load(kVersionLibrary);
    if (loaded) versionLibrary = std::move(*loaded);
    if (!versionLibrary) {
        MessageBoxPrintf(nullptr, "Error", mb::IconExclamation, "%s", kVersionLibraryMissing);
    } else if (versionLibrary->symbol("GetPopupMsgObj") == nullptr) {
        MessageBoxPrintf(nullptr, "Error", mb::IconExclamation, "%s", kVersionLibraryInvalid);
    }
}

FlaydApp::~FlaydApp() {
    if (waitBox_) waitBox_->DestroyWindow();
    waitBox_ = nullptr;
    versionLibrary.reset();
    if (FlaydDlg* dlg = GetMainDlg()) delete dlg;
    SetMessageBoxSink(nullptr);
}

FlaydApp* FlaydApp::instance() { return dynamic_cast<FlaydApp*>(Application::instance()); }

FlaydDlg* FlaydApp::GetMainDlg() const { return dynamic_cast<FlaydDlg*>(mainWindow()); }

bool FlaydApp::initInstance() {
    RegisterCommands();
    // The start-up command begins once the wait box's opening zoom has drawn its first rectangle,
    // and works while the zoom goes on (without a zoom, once the box is shown). A command that is
    // done before the zoom's end has its main window built, hidden, after the next outline.
    const int zoomListener = AddZoomListener([this](int rectangle, int) {
        if (rectangle == 1)
            BeginStartup();
        else if (startupCommand_.Succeeded())
            BuildMainDlg();
    });
    waitBox_ = ShowWaitBox("Parsing input parameters,\nPlease wait ...", nullptr, mb::IconInformation, -1);
    RemoveZoomListener(zoomListener);
    paintNow(waitBox_);
    BeginStartup();
    if (const unsigned long code = startupCommand_.Finish()) {
        startupCode_ = code;
        ShowCommandLineError(code);
        return false;
    }

    if (!BuildMainDlg()) {
        if (mainDlgState_ == MainDlgState::Threw) {
            if (waitBox_) waitBox_->DestroyWindow();
            waitBox_ = nullptr;
        }
        return false;
    }
    GetMainDlg()->show();
    if (waitBox_) waitBox_->DestroyWindow();
    waitBox_ = nullptr;
    return true;
}

bool FlaydApp::BuildMainDlg() {
    if (mainDlgState_ != MainDlgState::NotBuilt) return mainDlgState_ == MainDlgState::Built;
    mainDlgState_ = MainDlgState::Building;
    try {
        auto* dlg = new FlaydDlg;
        setMainWindow(dlg);
        dlg->SetDescriptor(engine.GetDescriptor());
        // The sizing frame and the maximise box are the window's from its first show: a frame
        // changed on the mapped window would unmap and map it again, and a window manager may
        // lose that second map (the window stays unmapped, the user sees nothing).
        dlg->MakeResizable();
        // The window is shown once it bears its file's name and shows the description: its first
        // appearance is complete.
        if (!dlg->Create(false)) {
            mainDlgState_ = MainDlgState::NotCreated;
            return false;
        }
        dlg->SetFileName(engine.GetLayoutFile());
    } catch (const std::exception&) {
        mainDlgState_ = MainDlgState::Threw;
        return false;
    }
    mainDlgState_ = MainDlgState::Built;
    return true;
}

void FlaydApp::BeginStartup() {
    if (startupCommand_.Started()) return;
    setHelpService(&g_help);
    recentFiles_.ReadList(flaydgui::EditorProfile());
    startupCommand_.Start();
}

void FlaydApp::ShowCommandLineError(unsigned long code) {
    const std::string text = flaydgui::CommandLineErrorText(code, engine.GetErrorText());
    MessageBoxPrintf(nullptr, "Command Line Error", mb::Ok, "%s", text.c_str());
}

bool FlaydApp::onIdle(long count) {
    FlaydDlg* dlg = GetMainDlg();
    const bool busy = dlg && dlg->Busy();
    if (count == 0 && !busy && ++idleCount >= kIdlePassesForPrompt) {
        if (dlg) dlg->SetStatusTextId(flaydgui::kIdleString);
        idleCount = 0;
    }
    return Application::onIdle(count);
}

int FlaydApp::exitInstance() {
    recentFiles_.WriteList(flaydgui::EditorProfile());
    const int code = Application::exitInstance();
    return startupCode_ != 0 ? static_cast<int>(startupCode_) : code;
}

void FlaydApp::RegisterCommands() {
    using namespace flaydgui;
    onCommand(kCmdAppAbout, [this](int) { OnAppAbout(); });
    onCommandRange(kCmdRecentFileFirst, kCmdRecentFileLast, [this](int id) { OnOpenRecentFile(id); });
    onUpdateRange(kCmdRecentFileFirst, kCmdRecentFileFirst + kRecentFileCount - 1,
                  [this](CommandUi& ui) { recentFiles_.UpdateMenu(ui, kCmdRecentFileFirst); });
}

void FlaydApp::OnAppAbout() {
    auto library = platform::Module::load(kVersionLibrary);
    if (!library) {
        MessageBoxPrintf(nullptr, "Error", mb::IconExclamation, "%s", kVersionLibraryMissing);
        return;
    }
    auto getAbout = library->function<GetAboutDialogFn>("GetAboutDialog");
    if (getAbout == nullptr) {
        MessageBoxPrintf(nullptr, "Error", mb::IconExclamation, "%s", kVersionLibraryInvalid);
        return;
    }
    const std::string title = toKitText(stringResource(flaydgui::kAppTitleString));
    const std::string program = platform::programPath();
    std::string productName, productVersion;
    try {
        VersionResourceInfo info(program.c_str());
        productName = info.GetString("ProductName");
        productVersion = info.GetString("ProductVersion");
    } catch (VersionResourceInfo::EError) {
    }
    const std::string programName = std::filesystem::path(program).filename().string();
    const std::string libraryName = layoutLibraryName();
    VersionDialog* dialog = getAbout(mainWindow(), title.c_str(), productName.c_str(), productVersion.c_str(),
                                     programName.c_str(), libraryName.c_str(), static_cast<const char*>(nullptr));
    if (dialog) {
        dialog->SetDirectory(platform::programDirectory().c_str());
        DvdFileLayoutDescriptor* d = engine.GetDescriptor();
        char revision[64];
        std::snprintf(revision, sizeof revision, "Supporting VXQ File Revision: %d",
                      d ? static_cast<int>(static_cast<unsigned char>(d->GetSupportedFileRevision())) : 0);
        dialog->AddText("  ", revision, static_cast<const char*>(nullptr));
        dialog->Show();
        dialog->Release();
    }
}

void FlaydApp::OnOpenRecentFile(int id) {
    const int n = id - flaydgui::kCmdRecentFileFirst;
    FlaydDlg* dlg = GetMainDlg();
    if (!dlg || n < 0 || n >= recentFiles_.GetCount()) return;
    const std::string path = recentFiles_[n];
    if (!dlg->OpenFile(path.c_str())) recentFiles_.Remove(n);
}
