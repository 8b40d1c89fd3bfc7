// Screenshots of the main window (at the template's size and resized) and of each header page,
// for people to look at (KIT_UI_SCREENSHOTS names the directory).
#include <QTest>

#include "Flayd/gui/dvd_header_tab_ctrl.h"
#include "editor_fixture.h"

using namespace editortest;

TEST_F(EditorTest, ScreenshotsOfTheMainWindowAndEachPage) {
    const std::string file = work.file("shot.vxq");
    ASSERT_TRUE(start({"-new", file, "-dr=" + root, "-gn=Screenshot Game", "-gs=SHOT", "-co=01"}));
    ASSERT_NE(dlg(), nullptr);
    uitest::screenshot(dlg(), QStringLiteral("flaydgui_main"));
    const char* names[] = {"general", "disk_id", "bb2", "file_alignment"};
    for (int i = 0; i < 4; ++i) {
        dlg()->HeaderTab()->setCurrentIndex(i);
        uitest::screenshot(dlg(), QStringLiteral("flaydgui_page_%1").arg(QString::fromLatin1(names[i])));
    }
    dlg()->HeaderTab()->setCurrentIndex(0);
    dlg()->resize(dlg()->size() + QSize(300, 200));
    uitest::screenshot(dlg(), QStringLiteral("flaydgui_main_resized"));
    dlg()->resize(dlg()->minimumSize());
    uitest::screenshot(dlg(), QStringLiteral("flaydgui_main_minimum"));
}
