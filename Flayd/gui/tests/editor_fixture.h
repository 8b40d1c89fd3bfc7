// The editor as its tests run it: a FlaydApp on a command line, started in-process on Qt's
// offscreen platform, with scripted message boxes and choosers, a recording help service, the
// settings store on scratch hives, and a scratch working directory.
#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Flayd/gui/flayd_app.h"
#include "Flayd/gui/flayd_dlg.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box_service.h"
#include "platform/ui/testing/ui_test_support.h"

namespace editortest {

class RecordingHelp : public platform::ui::HelpService {
public:
    struct Request {
        Command command;
        unsigned long context;
    };
    void showHelp(Command command, unsigned long context) override { requests.push_back({command, context}); }
    std::vector<Request> requests;
};

// A DVD root of a few files, and layout files made from it.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousDirectory_ = std::filesystem::current_path();
        std::filesystem::current_path(work.path());
        platform::ui::setMessageBoxService(&boxes);
        platform::ui::setChooserService(&choosers);
        root = work.makeDir("dvdroot");
        work.makeFile("dvdroot/boot.dol", 1000);
        work.makeFile("dvdroot/data/level1.bin", 5000);
        work.makeFile("dvdroot/data/level2.bin", 7000);
        work.makeFile("dvdroot/readme.txt", 10);
    }
    void TearDown() override {
        stop();
        platform::ui::setMessageBoxService(nullptr);
        platform::ui::setChooserService(nullptr);
        std::filesystem::current_path(previousDirectory_);
    }

    // Starts the editor on the arguments (after the program's name); the result of initInstance.
    bool start(const std::vector<std::string>& args) {
        stop();
        argStorage_ = {"FlaydGUI"};
        argStorage_.insert(argStorage_.end(), args.begin(), args.end());
        argv_.clear();
        for (std::string& a : argStorage_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        argc_ = static_cast<int>(argStorage_.size());
        app = std::make_unique<FlaydApp>(argc_, argv_.data());
        const bool started = app->initInstance();
        // The program's message loop takes the events of the start-up (the window's showing) first.
        QCoreApplication::processEvents();
        app->setHelpService(&help);
        return started;
    }
    // Ends the editor as the program's end does: the window goes, the profile is written.
    void stop() {
        if (!app) return;
        if (FlaydDlg* d = app->GetMainDlg()) delete d;
        app->exitInstance();
        app.reset();
    }
    FlaydDlg* dlg() const { return app ? app->GetMainDlg() : nullptr; }
    DvdFileLayoutDescriptor* desc() const { return app ? app->engine.GetDescriptor() : nullptr; }

    kit_test::ScratchSettings settings;
    kit_test::ScratchDir work{"flaydgui-test"};
    std::string root;
    platform::ui::ScriptedMessageBoxes boxes;
    platform::ui::ScriptedChoosers choosers;
    RecordingHelp help;
    std::unique_ptr<FlaydApp> app;

private:
    std::filesystem::path previousDirectory_;
    std::vector<std::string> argStorage_;
    std::vector<char*> argv_;
    int argc_ = 0;
};

}  // namespace editortest
