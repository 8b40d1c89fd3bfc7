// The editor's templates: every text shows whole, labels stay off their neighbours, the pages fit the
// tab control's area of the main window.
#include <QGroupBox>

#include <gtest/gtest.h>

#include "Flayd/gui/flayd_templates.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_ctrl_ex.h"
#include "platform/ui/modeless_main_wnd.h"
#include "platform/ui/num_edit.h"
#include "platform/ui/resource_registry.h"
#include "platform/ui/static_text.h"
#include "platform/ui/string_edit.h"
#include "platform/ui/string_resources.h"
#include "platform/ui/testing/template_checks.h"
#include "platform/ui/testing/ui_test_support.h"
#include "platform/ui/text_fit.h"

using namespace platform::ui;

namespace {

// Pairs a dialog spec with the label handed to the text check together with the dialog built from
// it, so a report can be traced to its template.
struct NamedTemplate {
    const char* name{};
    DialogSpec spec;
};

}  // namespace

TEST(EditorTemplates, EveryTextShowsWholeAtTheTemplatesSize) {
    // The numeric suffix of each label is the id the same template is registered under in the page
    // test below: 102, 129 and 130 appear there.
    const NamedTemplate templates[] = {
        {"main_102", flaydgui::MainDialogTemplate()},
        {"general_129", flaydgui::GeneralPageTemplate()},
        {"disk_id_130", flaydgui::DiskIdPageTemplate()},
        {"bb2_132", flaydgui::BB2PageTemplate()},
        {"file_alignment_133", flaydgui::FileAlignPageTemplate()},
        {"add_file_alignment_entry_143", flaydgui::AddFileAlignEntryTemplate()},
        {"add_user_file_entry_144", flaydgui::AddUserFileEntryTemplate()},
        {"insert_position_145", flaydgui::InsertPositionTemplate()},
        {"user_file_update_148", flaydgui::UserFileUpdateTemplate()},
    };
    for (const NamedTemplate& t : templates) {
        // Each dialog is built from its spec alone, with no parent, and is destroyed at the end of
        // its pass, so no template's widgets are still around when the next one is checked.
        Dialog dialog(t.spec);
        uitest::expectTextsShowWhole(dialog, t.name);
    }
}

TEST(EditorTemplates, LabelsThatDoNotFitAreWidenedIntoTheRoomBesideThem) {
    Dialog page(flaydgui::GeneralPageTemplate());
    // controls() yields id and widget pairs; only the StaticText labels among them are checked,
    // and every other control is skipped.
    for (const auto& [id, w] : page.controls()) {
        auto* label = dynamic_cast<StaticText*>(w);
        if (!label) continue;
        // The "kitRect" property holds the rectangle as the template gives it; mapDialogRect
        // converts it to pixels so it can be compared with the widget's real geometry.
        const QRect r = w->property("kitRect").toRect();
        const QRect templateRect = page.mapDialogRect(r.x(), r.y(), r.width(), r.height());
        // Left-aligned labels keep their left edge, top and height; they only ever grow.
        EXPECT_EQ(w->geometry().topLeft(), templateRect.topLeft()) << label->text().toStdString();
        EXPECT_EQ(w->height(), templateRect.height());
        EXPECT_GE(w->width(), templateRect.width());
        // A widened label must still come out as one display line, so widening may not be replaced
        // by wrapping.
        EXPECT_EQ(label->displayLines().size(), 1) << label->text().toStdString();
    }
}

TEST(EditorTemplates, PagesLoadByIdIntoTheTabAreaOfTheMainWindow) {
    // Templates are registered by id before use, because Create(102, ...) and Dialog(id, main)
    // below look them up by id alone.
    registerDialogTemplate(102, flaydgui::MainDialogTemplate());
    registerDialogTemplate(129, flaydgui::GeneralPageTemplate());
    registerDialogTemplate(130, flaydgui::DiskIdPageTemplate());
    // The idle message is registered under kIdleMessageId before the main window is created.
    setStringResource(kIdleMessageId, QStringLiteral("Press F1 for Help"));
    static const unsigned panes[] = {0};
    // The main window is deleted explicitly at the end, after both pages, which take it as parent,
    // have already left their loop scope.
    auto* main = new ModelessMainWnd;
    ASSERT_TRUE(main->Create(102, panes, 1, nullptr, 0, 0));
    // Control 1000 of template 102 must be a TabHost; a null here stops the test before any tab is
    // added.
    auto* tabs = main->controlAs<TabHost>(1000);
    ASSERT_NE(tabs, nullptr);
    int announced = 0;
    // Every TabChanged notification from control 1000 increments announced, so the check below can
    // tell whether adding tabs raised one.
    main->onNotify(1000, notify::TabChanged, [&](int, int) { ++announced; });
    for (const char* title : {"General", "Disk ID", "BB2", "File Alignment"}) tabs->addTab(QString::fromLatin1(title));
    EXPECT_EQ(announced, 0);
    // The tab control holds the largest page (the editor's layout does this from its templates).
    const QRect pages = main->mapDialogRect(0, 0, 266, 80);
    // adjustRect(true, r) grows a page rectangle to the whole control, tab bar and frame included;
    // adjustRect(false, r) shrinks it back. Resizing the control to that size in place leaves a
    // page area exactly the size of pages, and the round trip returns pages unchanged.
    const QRect holder = tabs->adjustRect(true, pages);
    tabs->setGeometry(QRect(tabs->pos(), holder.size()));
    EXPECT_EQ(tabs->pageArea().size(), pages.size());
    EXPECT_EQ(tabs->adjustRect(false, tabs->adjustRect(true, pages)), pages);
    // The user-file list, as the editor attaches it.
    auto* list = new CListCtrlEx(1001, main);
    list->insertColumn(0, QStringLiteral("#"), 30, Qt::AlignRight);
    list->insertColumn(1, QStringLiteral("File Name"), 200);
    list->SetRowSelect(true);
    ASSERT_TRUE(list->isAttached());

    for (const int id : {129, 130}) {
        Dialog page(id, main);
        ASSERT_TRUE(page.isBuilt());
        // Moving the page to the page area's top-left corner is what makes the containment check
        // after createModeless hold; raise() keeps it above the tab control in the screenshot.
        page.move(tabs->pageArea().topLeft());
        page.raise();
        // Declared after page, fields is destroyed before it at the end of each pass, so the edits
        // it owns go before the page they were made on.
        std::vector<std::unique_ptr<QObject>> fields;
        if (id == 129) {
            fields.emplace_back(new NumEdit(1006, &page, 0, 0, 0xFFFFFFFFu, kDisplayHex, 1));
            fields.emplace_back(new NumEdit(1009, &page, 0x8000, 0, 0xFFFFFFFFu, kDisplayHex, 4));
            fields.emplace_back(new NumEdit(1011, &page, 0, 0, 255, kDisplayHex, 1));
        } else {
            fields.emplace_back(new StringEdit(1009, &page, QStringLiteral("GAME"), 4, 1));
            fields.emplace_back(new StringEdit(1013, &page, QStringLiteral("01"), 2, 1));
            fields.emplace_back(new NumEdit(1015, &page, 0, 0, 255, kDisplayDecimal, 1));
            fields.emplace_back(new NumEdit(1016, &page, 0, 0, 255, kDisplayDecimal, 1));
            fields.emplace_back(new StringEdit(1017, &page, QStringLiteral("Game Name"), 63, 2));
        }
        // Geometry, help id and clipping are checked only after createModeless, with every field
        // already made on the page.
        page.createModeless();
        EXPECT_TRUE(tabs->pageArea().contains(page.geometry())) << id;
        // A page loaded by id reports that same id as its help id: 129 and 130 here.
        EXPECT_EQ(page.helpId(), id);
        EXPECT_TRUE(clippedTexts(page.controlWidgets()).empty()) << id;
        uitest::screenshot(main, QStringLiteral("main_with_page_%1").arg(id));
        // The page's window is destroyed before the next id is loaded, so each screenshot and
        // check sees one page at a time.
        page.destroyWindow();
    }
    delete main;
}
