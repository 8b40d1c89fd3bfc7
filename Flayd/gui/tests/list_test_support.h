// What the tests of the editor's lists, dialogs and pages share: the description on its DVD root
// (description_test_support.h), scripted message boxes and choosers, and a small main window that
// hosts the user-file list as the editor's main window does.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "Flayd/gui/list_resources.h"
#include "Flayd/gui/user_file_list.h"
#include "description_test_support.h"
#include "platform/drives/drive_table.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box_service.h"

namespace listtest {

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

class ListTest : public DescriptionTest {
protected:
    void SetUp() override {
        flaydgui::RegisterListResources();
        DescriptionTest::SetUp();
        setMessageBoxService(&boxes);
        setChooserService(&choosers);
    }
    void TearDown() override {
        host.reset();
        setMessageBoxService(nullptr);
        setChooserService(nullptr);
        DescriptionTest::TearDown();
    }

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
