/*
 * Builds the editor's main window and wires its File, Help, tab and user-file commands.
 * onInitDialog adds the resource menu bar and shifts the template's controls below it. It then
 * attaches the header tab control, a size grip and the user-file list, builds the header tabs and
 * restores the saved window rectangle. On each resize the menu bar, tool bar, status bar and grip
 * are placed again, and the header tab and controls are laid out too once layoutReady_ is set.
 * Help requests map the focused control to a context number.
 */
#include "Flayd/gui/flayd_dlg.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSizeGrip>

#include "Flayd/gui/dvd_header_tab_ctrl.h"
#include "Flayd/gui/flayd_resources.h"
#include "Flayd/gui/header_page_state.h"
#include "Flayd/gui/tabbed_dialog.h"
#include "Flayd/gui/user_file_list.h"
#include "dialogs/progress.h"
#include "platform/ui/application.h"
#include "platform/ui/resource_registry.h"
#include "platform/ui/window_helpers.h"

using namespace platform::ui;
using namespace flaydgui;

namespace {

// The status bar: one stretching pane.
const unsigned kIndicators[] = {0};

}  // namespace

FlaydDlg::FlaydDlg() {
    setObjectName(QStringLiteral("FlaydDlg"));
    RegisterCommands();
}

FlaydDlg::~FlaydDlg() {
    if (HeaderPageState* state = GetHeaderPageState()) {
        // The page stores itself and writes its profile values as it goes, so it goes now, while
        // this is still the main window it stores into (as a child it would go only after that).
        delete state->page;
        state->page = nullptr;
    }
}

bool FlaydDlg::Create(bool shown) {
    // The 1 is the number of entries in kIndicators; no tool-bar buttons are given.
    return ModelessMainWnd::Create(kMainDialogTemplate, kIndicators, 1, nullptr, 0, 0, shown);
}

void FlaydDlg::SetDescriptor(DvdFileLayoutDescriptor* d) { descriptor = d; }

void FlaydDlg::RegisterCommands() {
    onCommand(kCmdFileNew, [this](int) { OnFileNew(); });
    onCommand(kCmdFileOpen, [this](int) { OnFileOpen(); });
    onCommand(kCmdFileSave, [this](int) { OnFileSave(); });
    // Save is enabled only while a description exists and is modified.
    onUpdate(kCmdFileSave, [this](CommandUi& ui) { ui.enable(descriptor && descriptor->IsModified()); });
    onCommand(kCmdFileSaveAs, [this](int) { OnFileSaveAs(); });
    onCommand(kCmdAppExit, [this](int) { OnAppExit(); });
    onCommand(kCmdHelpWindow, [this](int) { OnHelpWindow(); });
    onCommand(kCmdHelpTopics, [this](int) { OnHelpTopics(); });
    onUpdate(kCmdHelpTopics, [](CommandUi& ui) { ui.enable(true); });
    onNotify(kHeaderTabId, notify::TabChanged, [this](int, int) { OnSelChangeHeaderTab(); });
    onNotify(kUserFileListId, kAnyCode, [this](int, int code) {
        // Every notification code from the list is forwarded; those that arrive before the list is
        // attached, or when it failed to attach, are dropped.
        if (userFileList) userFileList->OnNotify(code);
    });
    onCommand(kBrowseDvdRootId, [this](int) { OnBrowseDvdRoot(); });
    onCommand(kUpdateUserFilesId, [this](int) { OnUpdateUserFiles(); });
    onCommand(kCmdFileVerify, [this](int) { OnFileVerify(); });
}

void FlaydDlg::SetListBusy(bool busy) {
    listBusy_ = busy;
    // Clearing the flag lets EndBusy carry out a close that was asked for while the list was busy.
    if (!busy) EndBusy();
}

bool FlaydDlg::onInitDialog() {
    ModelessMainWnd::onInitDialog();
    BuildMenuBar();
    auto* tab = new DvdHeaderTabCtrl(this);
    // When attaching fails, headerTab stays null; the focus step below and later code check for
    // that.
    if (attachControl(kHeaderTabId, tab)) headerTab = tab;
    sizeGrip_ = new QSizeGrip(this);
    sizeGrip_->setObjectName(QStringLiteral("sizeGrip"));
    auto* list = new UserFileList(kUserFileListId, this);
    // An unattached list is deleted, so userFileList stays null and the callbacks below are never
    // set.
    if (list->isAttached()) {
        userFileList = list;
        list->SetDescriptor(descriptor);
        list->SetTitleUpdater([this] { UpdateTitle(); });
        list->SetBusyNotifier([this](bool busy) { SetListBusy(busy); });
        list->Init();
    } else {
        delete list;
    }
    // This comes after every control exists, because InitHeaderTabs lays them out.
    InitHeaderTabs();
    RestoreWindowRect();
    // The first control in tab order, the tab control, has the focus.
    if (headerTab) {
        headerTab->tabBar()->setFocus();
        return false;
    }
    return true;
}

void FlaydDlg::BuildMenuBar() {
    const std::vector<MenuItem>* menu = findMenuResource(kMainMenu);
    if (!menu) return;
    auto* bar = new QMenuBar(this);
    // Keeps the bar inside the window rather than in a platform-wide menu, so its height below is
    // real space taken from the dialog.
    bar->setNativeMenuBar(false);
    bar->setObjectName(QStringLiteral("menuBar"));
    for (const MenuItem& popup : *menu) {
        QMenu* sub = buildMenu(popup.items, this, bar);
        sub->setTitle(popup.text);
        bar->addMenu(sub);
    }
    // For example, a 22-pixel bar moves every child control down by 22 and makes the client area
    // 22 pixels taller.
    const int height = bar->sizeHint().height();
    // The dialog's own area begins below the bar: everything moves down, the window grows.
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // The bar itself and child top-level windows are not moved.
        if (!w || w == bar || w->isWindow()) continue;
        w->move(w->pos() + QPoint(0, height));
    }
    menuBar_ = bar;
    setClientSize(size() + QSize(0, height));
    bar->setGeometry(0, 0, width(), height);
    bar->show();
}

int FlaydDlg::ClientTop() const { return menuBar_ ? menuBar_->height() : 0; }

void FlaydDlg::resizeEvent(QResizeEvent* event) {
    ModelessMainWnd::resizeEvent(event);
    const int top = ClientTop();
    if (menuBar_) menuBar_->setGeometry(0, 0, width(), top);
    if (toolBar) toolBar->move(0, top);
    // The status bar is shortened by the grip's width, and the grip is raised so that it sits on
    // top at the corner.
    const QRect grip = GripRect();
    if (statusBar) statusBar->resize(width() - grip.width(), statusBar->height());
    if (sizeGrip_) {
        sizeGrip_->setGeometry(grip);
        sizeGrip_->raise();
    }
    // Resizes that arrive before the layout rules are ready skip the header-tab and control
    // layout.
    if (layoutReady_) {
        SizeHeaderTab();
        LayoutControls();
    }
}

bool FlaydDlg::event(QEvent* event) {
    // The flag is set on every activation and is never cleared here.
    if (event->type() == QEvent::WindowActivate) activatedOnce = 1;
    return ModelessMainWnd::event(event);
}

bool FlaydDlg::onCommandHelp(unsigned long context) {
    if (context == 0) {
        // The control of this window that holds the focus (or holds the widget that does).
        for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
            // Walks up from the focused widget to the ancestor that is a direct child of this
            // window. A positive control id such as 1001 gives context kHelpContextBase + 1001. A
            // direct child without an id falls back to the base handler.
            if (w->parentWidget() != this) continue;
            const int id = controlId(w);
            if (id > 0) {
                if (Application* app = Application::instance())
                    app->showHelp(HelpService::Command::Context, kHelpContextBase + static_cast<unsigned long>(id));
                return true;
            }
            break;
        }
    }
    return ModelessMainWnd::onCommandHelp(context);
}

void FlaydDlg::OnHelpWindow() {
    if (Application* app = Application::instance())
        app->showHelp(HelpService::Command::Context, kHelpContextBase + kMainDialogTemplate);
}

void FlaydDlg::OnHelpTopics() {
    if (Application* app = Application::instance()) app->showHelp(HelpService::Command::Contents, 0);
}
