// The graphical editor's main window: a modeless dialog from template 102 with a menu bar, the
// header pages under a tab control, the DVD root field with its buttons and the user-file list.
// It owns no layout data: every control shows and edits the one description that the start-up
// command engine owns.
//
// Its parts: the window, its members and its layout (flayd_dlg.cpp, flayd_dlg_layout.cpp), the
// document commands, title, status texts and progress (flayd_dlg_document.cpp), the header-page
// machinery (flayd_dlg_header.cpp).
#pragma once

#include <QPointer>

#include <cstdarg>
#include <memory>
#include <string>

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/modeless_main_wnd.h"
#include "platform/ui/ui_types.h"

class CQvProgressDialog;
class DvdHeaderTabCtrl;
class QSizeGrip;
class TabbedDialog;
class UserFileList;
struct HeaderPageState;

class FlaydDlg : public platform::ui::ModelessMainWnd {
public:
    // The name of a description that was never loaded or saved.
    static constexpr const char* kUntitledName = "Untitle.vxq";

    FlaydDlg();
    ~FlaydDlg() override;

    // Builds the window from template 102 with a status bar of one stretching pane and no tool-bar
    // buttons, and shows it (with `shown` false it is left hidden, for the caller to show).
    bool Create(bool shown = true);
    // Keeps the description (not owned); called once, before Create.
    void SetDescriptor(DvdFileLayoutDescriptor* d);
    // Adds the sizing frame and the maximise button (the template has only the latter); the
    // window keeps its minimum size. Called before Create, the window has them from its first
    // show; a shown window keeps the frame it has (Dialog::modifyStyle).
    void MakeResizable();

    // --- documents ---
    // The title: string 57344, " - [", the file name, " *" while modified, "]".
    void UpdateTitle();
    QString TitleText() const;
    // Shows the description again everywhere (the current page's Load, the user-file list's rows,
    // the DVD root field), under the wait cursor, and repaints at once.
    void RefreshViews();
    // Writes the current page and the DVD root field into the description.
    void StoreViews();
    // Names the description: a copy of path, added at the top of the recent-file list; null
    // gives "Untitle.vxq" and leaves the list alone. Then UpdateTitle and RefreshViews.
    void SetFileName(const char* path);
    // Loads the file under a progress dialog; on failure shows why, reads the current file again
    // and keeps the name. False when the file did not load.
    bool LoadFile(const char* path, const char* progressText);
    // SaveIfModified, then LoadFile; false only when loading failed (a Cancel is true).
    bool OpenFile(const char* path);
    // Asks whether to save a modified description: false for Cancel, and for Yes when the save
    // failed.
    bool SaveIfModified();
    // Saves under the current name; true when the description was written or had no changes.
    bool SaveFile();
    // Whether a load, a save or a long operation of the user-file list is running (its progress
    // dialog is up).
    bool Busy() const { return progress != nullptr || listBusy_; }
    // The user-file list runs (true) or has ended (false) an operation under its progress dialog;
    // a close asked for meanwhile is carried out at its end.
    void SetListBusy(bool busy);

    // Command handlers of the File and Help menus.
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnAppExit();
    void OnHelpWindow();
    void OnHelpTopics();

    // The layout library's callbacks; the user data is the main window.
    static void OnLibraryMessage(void* userData, int kind, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static void OnLibraryProgress(void* userData, int percent);

    // Status-bar texts.
    virtual void PrintInfo(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void PrintInfoV(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
    virtual void PrintError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void PrintErrorV(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));

    // --- header pages ---
    // Called once from onInitDialog: the state, the tabs, the templates, the layout, the first page.
    void InitHeaderTabs();
    // Makes the page of the selected tab (the previous page stores itself as it goes).
    void OnSelChangeHeaderTab();
    // The largest page template size, in pixels.
    void GetPagesSize(platform::ui::Rect* out) const;
    // The tab control's size for the largest page, at the origin.
    void GetHeaderTabSize(platform::ui::Rect* out) const;
    const platform::ui::DialogSpec* LoadPageTemplate(int id) const;
    HeaderPageState* GetHeaderPageState() const;
    TabbedDialog* CurrentPage() const;
    DvdHeaderTabCtrl* HeaderTab() const { return headerTab; }

    // --- DVD root and user files ---
    // "..." next to the DVD root field: a new DVD root from the folder chooser.
    void OnBrowseDvdRoot();
    // "Update": the user-file list rebuilt or repaired from the DVD root.
    void OnUpdateUserFiles();
    // File > "Verify ...": the description checked against the disc tree.
    void OnFileVerify();
    UserFileList* UserFiles() const { return userFileList; }

    // --- layout ---
    void InitLayout();
    void InitMinHeight();
    void SizeHeaderTab();
    void LayoutControls();
    // The window size as the layout rules count it (the frame and caption around the client area).
    QSize OuterSize() const;
    // The top of the dialog's own area (below the menu bar), in the window's pixels.
    int ClientTop() const;
    // The size grip's square in the window's pixels.
    QRect GripRect() const;
    // The smallest window size (minTrackRect) as a client size.
    QSize MinimumClientSize() const;

    // --- members ---
    DvdFileLayoutDescriptor* descriptor = nullptr;
    std::string fileName;
    std::unique_ptr<CQvProgressDialog> progress;
    int cancelRequested = 0;
    platform::ui::Rect minTrackRect;
    int marginX = 0;
    int marginY = 0;
    int userFilesTop = 0;
    int activatedOnce = 0;

    // Help on this window: the focused control's context, else the dialog's own.
    bool onCommandHelp(unsigned long context) override;

    using platform::ui::ModelessMainWnd::onCommand;

protected:
    bool onInitDialog() override;
    // The close box, the system menu's Close and Exit: the window rectangle is written, a modified
    // description asks to be saved, then the application ends. A close while a load or save runs
    // waits for its end.
    void onClose() override;
    void onCancel() override {}
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void RegisterCommands();
    void BuildMenuBar();
    // Runs the library's save of the description to path under a progress dialog; true on success.
    bool SaveTo(const std::string& path, bool showAs);
    // Writes the window rectangle to the profile (section "MainDialog").
    void SaveWindowRect();
    // Moves the window to the rectangle saved at the last close, where that can be done.
    void RestoreWindowRect();
    // A close asked for while a load or save ran is carried out when it ends.
    void EndBusy();

    // The progress dialog of a load or a save (`progress`) for as long as the scope lasts; at its
    // end the dialog goes and a close asked for meanwhile is carried out.
    class ProgressScope {
    public:
        ProgressScope(FlaydDlg& dlg, const char* text);
        ~ProgressScope();
        ProgressScope(const ProgressScope&) = delete;
        ProgressScope& operator=(const ProgressScope&) = delete;

    private:
        FlaydDlg& dlg_;
    };

    DvdHeaderTabCtrl* headerTab = nullptr;
    UserFileList* userFileList = nullptr;
    bool listBusy_ = false;
    QSizeGrip* sizeGrip_ = nullptr;
    QWidget* menuBar_ = nullptr;
    bool closePending_ = false;
    bool layoutReady_ = false;
    // Made by InitHeaderTabs; null before it.
    std::unique_ptr<HeaderPageState> headerPageState_;
};
