// What the tests of the editor's lists, dialogs and pages share: scratch settings hives (the
// profile, the drive table), a DVD root to fill, a description from the layout library, scripted
// message boxes and choosers, and a small main window that hosts the user-file list as the editor's
// main window does.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Flayd/gui/list_resources.h"
#include "Flayd/gui/user_file_list.h"
#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "Flayd/layout/tests/user_file_paths.h"
#include "platform/drives/drive_table.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box_service.h"

namespace listtest {

namespace fs = std::filesystem;
using namespace platform::ui;

// The host of the list: control 1001 of a window as large as the editor's list, and the list's
// notifications handed to it as the editor's main window hands them.
class HostWindow : public Dialog {
public:
    static DialogSpec Template() {
        DialogSpec spec;
        spec.style = ws::Popup | ws::Caption | ws::SysMenu | ds::SetFont;
        spec.fontFace = "MS Sans Serif";
        spec.fontPoints = 8;
        spec.caption = "User files";
        spec.cx = 330;
        spec.cy = 140;
        spec.controls = {platform::ui::makeControl(
            1001, ControlKind::ReportList, "List1", 8, 8, 311, 110,
            lvs::Report | lvs::OwnerData | lvs::ShowSelAlways | lvs::NoLabelWrap | ws::Border | ws::TabStop)};
        return spec;
    }
    HostWindow() : Dialog(Template()) {}
    using Dialog::onCommand;
    bool onCommand(int id, int code) override {
        if (id == 1001 && list && list->OnNotify(code)) return true;
        return Dialog::onCommand(id, code);
    }
    UserFileList* list = nullptr;
};

class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        flaydgui::RegisterListResources();
        root = fs::path(scratch.path()) / "dvdroot";
        fs::create_directories(root);
        d = CreateVXQ();
        ASSERT_NE(d, nullptr);
        d->SetDvdRoot(root.c_str());
        setMessageBoxService(&boxes);
        setChooserService(&choosers);
    }
    void TearDown() override {
        host.reset();
        setMessageBoxService(nullptr);
        setChooserService(nullptr);
        DestroyVXQ(d);
    }

    // A file of `size` bytes below the DVD root (rel with '/').
    void MakeFile(const std::string& rel, std::uint64_t size = 0) { scratch.makeFile("dvdroot/" + rel, size); }
    // Entries "f0.bin", "f1.bin", ... of lengths 10, 11, ..., each with its file; the description
    // then counts as unmodified.
    void AddFiles(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string name = "f" + std::to_string(i) + ".bin";
            MakeFile(name, static_cast<std::uint64_t>(10 + i));
            ASSERT_TRUE(d->SetUserFile(name.c_str(), 10 + i, false, 32));
        }
        d->SetModified(false);
    }
    // Maps drive letter E to the scratch directory, so that E:\dvdroot is the DVD root.
    void MapDriveE() { ASSERT_TRUE(kit_test::ScratchSettings::mapDrive('E', scratch.path())); }

    // The host window with the list on the description, shown.
    UserFileList* ShowList() {
        host = std::make_unique<HostWindow>();
        auto* list = new UserFileList(1001, host.get());
        host->list = list;
        list->SetDescriptor(d);
        list->SetTitleUpdater([this] { ++titleUpdates; });
        list->Init();
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        return list;
    }

    // The entries as their paths.
    std::vector<std::string> Paths() const { return layout_test::UserFilePaths(d); }
    // Paths of the entries f<n>.bin in the order given.
    static std::vector<std::string> Named(const std::vector<int>& numbers) {
        std::vector<std::string> out;
        for (int n : numbers) out.push_back("f" + std::to_string(n) + ".bin");
        return out;
    }
    // Rows selected, and the row drawn as current (painted once).
    static void Select(UserFileList* list, const std::vector<int>& rows) {
        list->clearRowSelection();
        for (int row : rows) list->selectRowAt(row, true);
        list->updateNow();
    }
    static void MakeCurrent(UserFileList* list, int row) {
        list->selectRowAt(row);
        list->ensureRowVisible(row);
        list->updateNow();
    }

    kit_test::ScratchDir scratch{"flayd-gui"};
    kit_test::ScratchSettings settings{scratch.makeDir("settings")};
    fs::path root;
    DvdFileLayoutDescriptor* d = nullptr;
    ScriptedMessageBoxes boxes;
    ScriptedChoosers choosers;
    std::unique_ptr<HostWindow> host;
    int titleUpdates = 0;
};

// Sends a command to the list as its menu does; true when the list handled it.
inline bool Command(UserFileList* list, int id) { return routeCommand(list, id, notify::Clicked); }

// The enabled state of a menu's items by text, and the texts in order ("-" for a separator).
inline std::vector<std::string> MenuTexts(QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
}
inline QAction* MenuAction(QMenu* menu, const std::string& text) {
    for (QAction* a : menu->actions())
        if (a->text().toStdString() == text) return a;
    return nullptr;
}

}  // namespace listtest
