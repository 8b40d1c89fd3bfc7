// What a person reads in the main window (at the template's size, resized and at its smallest) and
// in each header page: every text whole, the values of the layout, the DVD root's files. The
// pictures are kept for people to look at when KIT_UI_SCREENSHOTS names a directory.
#include <QLineEdit>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

#include "Flayd/gui/dvd_header_tab_ctrl.h"
#include "Flayd/gui/flayd_resources.h"
#include "Flayd/gui/tabbed_dialog.h"
#include "editor_fixture.h"
#include "platform/ui/report_list.h"
#include "platform/ui/testing/template_checks.h"

using namespace editortest;

namespace {

// The texts of the fields `window` shows, in the template's order, as a person reads them: without
// the blanks a masked field keeps free for more characters.
std::vector<std::string> fieldTexts(const QWidget& window) {
    std::vector<std::string> texts;
    for (QLineEdit* field : window.findChildren<QLineEdit*>()) {
        if (!field->isVisibleTo(&window)) continue;
        std::string text = field->text().toStdString();
        text.erase(text.find_last_not_of(' ') + 1);
        texts.push_back(text);
    }
    return texts;
}

// The list's rows as shown: file name and size, when every row is in view.
std::vector<std::pair<std::string, std::string>> shownRows(const platform::ui::ReportList& list) {
    std::vector<std::pair<std::string, std::string>> rows;
    EXPECT_EQ(list.topRow(), 0);
    EXPECT_GE(list.pageRows(), list.rowCount()) << "not every row is in view";
    rows.reserve(list.rowCount());
    for (int r = 0; r < list.rowCount(); ++r)
        rows.emplace_back(list.cellText(r, 1).toStdString(), list.cellText(r, 3).toStdString());
    return rows;
}

}  // namespace

TEST_F(EditorTest, EachPageAndEverySizeShowTheirTextsWholeWithTheLayoutsValues) {
    const std::string file = work.file("shot.vxq");
    ASSERT_TRUE(start({"-new", file, "-dr=" + root, "-gn=Screenshot Game", "-gs=SHOT", "-co=01"}));
    FlaydDlg* d = dlg();
    ASSERT_NE(d, nullptr);
    auto* list = dynamic_cast<platform::ui::ReportList*>(d->control(flaydgui::kUserFileListId));
    ASSERT_NE(list, nullptr);
    const std::vector<std::pair<std::string, std::string>> files = {
        {".", "0x0"},       {"boot.dol", "0x3E8"},          {"readme.txt", "0xA"},
        {"data\\.", "0x0"}, {"data\\level1.bin", "0x1388"}, {"data\\level2.bin", "0x1B58"}};

    const auto expectMainWindowWhole = [&](const char* picture) {
        SCOPED_TRACE(picture);
        EXPECT_EQ(d->itemText(flaydgui::kDvdRootEditId).toStdString(), root);
        uitest::expectTextsShowWhole(*d, picture);
        uitest::expectFieldsShowWhole(*d, picture);
        EXPECT_EQ(d->statusText(), QStringLiteral("Press F1 for Help"));
        uitest::screenshot(d, QString::fromLatin1(picture));
    };
    expectMainWindowWhole("flaydgui_main");
    EXPECT_EQ(shownRows(*list), files);

    const struct {
        const char* picture;
        const char* tab;
        std::vector<std::string> fields;
    } pages[] = {
        {"flaydgui_page_general", "General", {"1", "0x0", "0x20", "0x0"}},
        {"flaydgui_page_disk_id", "Disk ID", {"SHOT", "01", "1", "1", "Screenshot Game"}},
        {"flaydgui_page_bb2", "BB2", {"gameapp.bxe", "0x20440", "0x40000", "0x80400000"}},
        {"flaydgui_page_file_alignment", "File Alignment", {}},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(pages[i].picture);
        d->HeaderTab()->setCurrentIndex(i);
        TabbedDialog* page = d->CurrentPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(d->HeaderTab()->tabText(i).toStdString(), pages[i].tab);
        EXPECT_EQ(fieldTexts(*page), pages[i].fields);
        uitest::expectTextsShowWhole(*page, pages[i].picture);
        uitest::expectFieldsShowWhole(*page, pages[i].picture);
        uitest::screenshot(d, QString::fromLatin1(pages[i].picture));
    }

    d->HeaderTab()->setCurrentIndex(0);
    d->resize(d->size() + QSize(300, 200));
    expectMainWindowWhole("flaydgui_main_resized");
    EXPECT_EQ(shownRows(*list), files);
    // At its smallest the list shows fewer rows; the DVD root and every text still show whole.
    d->resize(d->minimumSize());
    expectMainWindowWhole("flaydgui_main_minimum");
}
