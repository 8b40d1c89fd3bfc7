// The start-up on a real X server (the editor in-process on the xcb platform, against the test
// program's own Xvfb): the start-up command works while the wait box's opening zoom draws its
// outlines, the main window is shown and painted before the closing zoom's first outline, and a
// failing command's "Command Line Error" box comes after the opening zoom's last outline.
// Pictures of the screen at some of the outlines go to KIT_UI_SCREENSHOTS when it is set.
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/zoom.h"
#include "editor_fixture.h"
#include "platform/testing/environment.h"
#include "platform/testing/wait_until.h"

using namespace editortest;
namespace fs = std::filesystem;

namespace {

// Counts the paint events of the main window and of its controls, and the events of no meaning
// that the start-up command's thread sends the application when the command has ended.
class MainWindowPaints : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && dynamic_cast<FlaydDlg*>(widget->window())) ++count;
        }
        if (event->type() == QEvent::None && watched == QCoreApplication::instance()) ++commandEnds;
        return QObject::eventFilter(watched, event);
    }
    int count = 0;
    int commandEnds = 0;
};

// What the test saw of one zoom.
struct Zoom {
    int steps = 0;
    int drawn = 0;                            // outlines drawn
    bool commandBegunAtLast = false;          // the start-up command had begun when the last outline was drawn
    std::size_t boxesAtLast = 0;              // message boxes shown by then
    bool mainWindowExposed = false;           // at the first outline
    int mainWindowPaints = 0;                 // at the first outline
    const FlaydDlg* builtAtSecond = nullptr;  // the main window at the second outline
    const FlaydDlg* builtAtThird = nullptr;   // and at the third
    bool shownAtThird = false;
};

class StartupZoomTest : public EditorTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "no X server here";
        EditorTest::SetUp();
        setUp_ = true;
        tmp_ = work.makeDir("tmp");
        tmpdir_.emplace("TMPDIR", tmp_);
        QCoreApplication::instance()->installEventFilter(&paints_);
        listener_ = AddZoomListener([this](int outline, int steps) { onOutline(outline, steps); });
    }
    void TearDown() override {
        if (!setUp_) return;
        if (listener_ != 0) RemoveZoomListener(listener_);
        if (QCoreApplication* core = QCoreApplication::instance()) core->removeEventFilter(&paints_);
        EditorTest::TearDown();
        tmpdir_.reset();
    }

    // The command file of the start-up command: the engine makes it when its parse begins.
    bool commandFileExists() const {
        for (const auto& entry : fs::directory_iterator(tmp_))
            if (entry.path().filename().string().rfind("__KVX_cmd_", 0) == 0) return true;
        return false;
    }

    void onOutline(int outline, int steps) {
        if (outline == 1) zooms.push_back(Zoom{steps});
        Zoom& zoom = zooms.back();
        zoom.drawn = outline;
        if (outline == 1) {
            const FlaydDlg* main = dlg();
            zoom.mainWindowExposed = main && main->windowHandle() && main->windowHandle()->isExposed();
            zoom.mainWindowPaints = paints_.count;
        }
        if (awaitCommandEndAtSecondOutline && outline == 2 && zooms.size() == 1) {
            // The command is let end before the editor sees this outline.
            kit_test::waitUntil(
                [this] {
                    QCoreApplication::processEvents();
                    return paints_.commandEnds > 0;
                },
                30000);
            zoom.builtAtSecond = dlg();
        }
        if (outline == 3 && zooms.size() == 1) {
            zoom.builtAtThird = dlg();
            zoom.shownAtThird = dlg() && dlg()->isVisible();
        }
        if (outline == steps && zooms.size() == 1) {
            // The opening zoom's last outline waits until the start-up command has begun; a command
            // that waits for the zoom never begins.
            zoom.commandBegunAtLast = kit_test::waitUntil([this] { return commandFileExists(); }, 30000);
            zoom.boxesAtLast = boxes.shown.size();
        }
        if (outline == 1 || outline == steps / 2 || outline == steps) picture(zooms.size(), outline);
    }

    void picture(std::size_t zoom, int outline) const {
        const char* dir = std::getenv("KIT_UI_SCREENSHOTS");
        if (!dir || !*dir || !QGuiApplication::primaryScreen()) return;
        fs::create_directories(dir);
        const QString test = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        const QString name = QStringLiteral("%1/startup_%2_%3_zoom_outline_%4.png")
                                 .arg(QString::fromLocal8Bit(dir), test,
                                      zoom == 1 ? QStringLiteral("opening") : QStringLiteral("closing"))
                                 .arg(outline, 2, 10, QLatin1Char('0'));
        QGuiApplication::primaryScreen()->grabWindow(0).save(name);
    }

    std::vector<Zoom> zooms;
    bool awaitCommandEndAtSecondOutline = false;

private:
    std::string tmp_;
    std::optional<kit_test::ScopedEnv> tmpdir_;
    MainWindowPaints paints_;
    int listener_ = 0;
    bool setUp_ = false;
};

}  // namespace

TEST_F(StartupZoomTest, TheCommandWorksWhileTheOpeningZoomDrawsAndTheWindowIsPaintedBeforeTheClosingZoom) {
    const std::string layout = work.file("new.vxq");
    ASSERT_TRUE(start({"-new", layout, "-dr=" + root, "-gn=Zoomed"}));
    ASSERT_NE(dlg(), nullptr);
    EXPECT_TRUE(dlg()->isVisible());
    EXPECT_EQ(dlg()->fileName, layout);
    EXPECT_EQ(desc()->GetUserFileCount(), 6u);
    EXPECT_TRUE(boxes.shown.empty());

    ASSERT_EQ(zooms.size(), 2u) << "the wait box's opening and closing zooms";
    EXPECT_EQ(zooms[0].steps, 32);
    EXPECT_EQ(zooms[0].drawn, 32);
    EXPECT_TRUE(zooms[0].commandBegunAtLast) << "the start-up command waited for the opening zoom";
    EXPECT_EQ(zooms[1].drawn, 32);
    EXPECT_TRUE(zooms[1].mainWindowExposed) << "the closing zoom began before the main window was shown";
    EXPECT_GT(zooms[1].mainWindowPaints, 0) << "the closing zoom began before the main window was painted";
}

// A command that has ended while the opening zoom draws has the main window built at the next
// outline, hidden until the zoom has ended: the window shown is that one.
TEST_F(StartupZoomTest, ACommandEndedDuringTheOpeningZoomHasTheMainWindowBuiltHiddenAtTheNextOutline) {
    awaitCommandEndAtSecondOutline = true;
    const std::string layout = work.file("new.vxq");
    ASSERT_TRUE(start({"-new", layout, "-dr=" + root, "-gn=Zoomed"}));
    ASSERT_FALSE(zooms.empty());
    EXPECT_EQ(zooms[0].builtAtSecond, nullptr) << "the main window was built before the command ended";
    ASSERT_NE(zooms[0].builtAtThird, nullptr) << "the main window waited for the zoom's end";
    EXPECT_FALSE(zooms[0].shownAtThird) << "the main window was shown during the opening zoom";
    EXPECT_EQ(zooms[0].builtAtThird, dlg());
    EXPECT_TRUE(dlg()->isVisible());
    EXPECT_EQ(dlg()->fileName, layout);
    EXPECT_EQ(zooms[0].drawn, 32);
}

TEST_F(StartupZoomTest, AFailingCommandsBoxComesAfterTheOpeningZoomsLastOutline) {
    EXPECT_FALSE(start({"-change", "missing.vxq"}));
    EXPECT_EQ(dlg(), nullptr);
    ASSERT_FALSE(zooms.empty());
    EXPECT_EQ(zooms[0].drawn, 32);
    EXPECT_TRUE(zooms[0].commandBegunAtLast) << "the start-up command waited for the opening zoom";
    EXPECT_EQ(zooms[0].boxesAtLast, 0u) << "the box came before the opening zoom's last outline";
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Command Line Error");
    EXPECT_EQ(boxes.shown[0].text, "Invalid file name: missing.vxq\n");
    EXPECT_EQ(app->startupCode(), 208u);
}
