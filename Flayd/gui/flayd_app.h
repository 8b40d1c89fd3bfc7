// The graphical editor's application object. On construction it binds the about and version
// library ("Zephlor.Dll"); initInstance shows a wait box, runs the command of the program's own
// command line through the command engine without showing any output, and opens the main window
// on the description that the command left. While the program runs it puts the help prompt back
// into the status bar after a while of idleness, and it answers About and the recent-file entries.
#pragma once

#include <optional>
#include <string>

#include "Flayd/gui/flayd_gui.h"
#include "Flayd/gui/recent_file_list.h"
#include "Flayd/gui/startup_command.h"
#include "platform/module/module.h"
#include "platform/ui/application.h"

class FlaydDlg;
class CQvMessageBox;

class FlaydApp : public platform::ui::Application {
public:
    // The engine gets the arguments less the program's name (after the Qt application has taken
    // its own options).
    FlaydApp(int& argc, char** argv);
    ~FlaydApp() override;

    static FlaydApp* instance();

    bool initInstance() override;
    bool onIdle(long count) override;
    // The command-line code when start-up failed, else the loop's code.
    int exitInstance() override;

    // The main window (null before it exists and once it has gone).
    FlaydDlg* GetMainDlg() const;

    // About (command 32772): the version library's about dialog.
    void OnAppAbout();
    // Entry n of the recent-file list (commands 57616 + n): opened on the main window, removed
    // from the list when it does not load.
    void OnOpenRecentFile(int id);

    RecentFileList& recentFiles() { return recentFiles_; }
    // The code start-up failed with (0 while it has not failed).
    unsigned long startupCode() const { return startupCode_; }

    // Process-wide idle counter: 30 idle passes at count 0 restore the help prompt. The passes
    // that a load, a save or a cut runs through its progress pump are no idleness and do not
    // count; the editor's own status texts start the count again (FlaydDlg::PrintInfoV).
    static int idleCount;
    static constexpr int kIdlePassesForPrompt = 30;

    FlaydGUI engine;
    std::optional<platform::Module> versionLibrary;

private:
    void RegisterCommands();
    // Help and the profile, then the start-up command on its own thread; once only.
    void BeginStartup();
    // The main window on the description the start-up command left, built hidden and named after
    // its file; once only, later calls give the first one's result. False when it could not be
    // built (the state says whether by an exception).
    bool BuildMainDlg();
    void ShowCommandLineError(unsigned long code);

    RecentFileList recentFiles_;
    unsigned long startupCode_ = 0;
    CQvMessageBox* waitBox_ = nullptr;
    StartupCommand startupCommand_{engine};
    enum class MainDlgState { NotBuilt, Building, Built, NotCreated, Threw };
    MainDlgState mainDlgState_ = MainDlgState::NotBuilt;
};
