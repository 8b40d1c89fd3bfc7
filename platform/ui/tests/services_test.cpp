#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/settings/settings_store.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/drag_drop.h"
#include "platform/ui/message_box_service.h"
#include "platform/ui/profile.h"
#include "platform/ui/rooted_file_dialog.h"
#include "platform/ui/testing/ui_test_support.h"

using namespace platform::ui;
namespace fs = std::filesystem;

// Both paths are resolved before they are compared component by component. dvdx shares the text
// prefix dvd but is not inside it, and a path that does not exist is never inside.
TEST(Services, InsideRootByWholeComponentsOfRealPaths) {
    const kit_test::ScratchDir scratch("kit-ui-root");
    const fs::path root = scratch.path();
    fs::create_directories(root / "dvd" / "sub");
    fs::create_directories(root / "dvdx");
    // escape leads to the sibling dvdx, outside dvd, while inside is a relative link to sub and so
    // stays within dvd.
    fs::create_directory_symlink(root / "dvdx", root / "dvd" / "escape");
    fs::create_directory_symlink("sub", root / "dvd" / "inside");
    const std::string dvd = (root / "dvd").string();
    struct Case {
        std::string path;
        bool inside;
    };
    const Case cases[] = {
        {dvd, true},
        {dvd + "/", true},
        {dvd + "/sub", true},
        {dvd + "/sub/../sub", true},
        {dvd + "/missing/file.bin", false},  // nothing there to lie inside
        {(root / "dvdx").string(), false},
        {dvd + "/../dvdx", false},
        {dvd + "x", false},
        // A link counts by where it leads.
        {dvd + "/escape", false},
        {dvd + "/escape/..", false},
        {dvd + "/inside", true},
        {dvd + "/escape/../dvd/sub", true},
        {"/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isInsideRoot(dvd, c.path), c.inside) << c.path;
    // An empty root contains nothing, not even the root itself.
    EXPECT_FALSE(isInsideRoot("", dvd));
}

// The initial folder is root.string(), the parent of the chooser's root dvd, so the chooser opens
// at dvd. goUp there changes nothing, and Return with files selected accepts it.
TEST(Services, FolderChooserStaysInsideItsRoot) {
    const kit_test::ScratchDir scratch("kit-ui-chooser");
    const fs::path root = scratch.path();
    fs::create_directories(root / "dvd" / "files");
    const std::string dvd = (root / "dvd").string();
    // Starts true and empty so that a callback that never ran shows up as a mismatch.
    bool upAtRoot = true;
    std::string shown;
    uitest::whenModal([&](QWidget* modal) {
        auto* chooser = dynamic_cast<RootedFileDialog*>(modal);
        ASSERT_NE(chooser, nullptr);
        ASSERT_TRUE(chooser->atRoot());
        // Going above the root cannot be done.
        upAtRoot = chooser->control(rooted_chooser::UpButton)->isEnabled();
        chooser->goUp();
        shown = chooser->currentFolder();
        chooser->selectEntry("files");
        QTest::keyClick(chooser->control(rooted_chooser::List), Qt::Key_Return);
    });
    const std::optional<std::string> chosen = choosers().chooseFolder(nullptr, "DVD root", dvd, root.string());
    EXPECT_FALSE(upAtRoot);
    EXPECT_EQ(shown, dvd);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (root / "dvd" / "files").string());
}

// The box returns the id of the pressed button. DefButton2 moves the Return default to No. Escape
// in an Ok-only box answers IdOk. A letter presses the button with that mnemonic.
TEST(Services, LayerMessageBoxAnswersWithTheButtonId) {
    struct Case {
        unsigned type;
        int key;
        int expected;
    };
    const Case cases[] = {
        {mb::YesNo | mb::IconQuestion, Qt::Key_Return, IdYes},
        {mb::YesNo | mb::DefButton2, Qt::Key_Return, IdNo},
        {mb::YesNoCancel, Qt::Key_Escape, IdCancel},
        {mb::Ok, Qt::Key_Escape, IdOk},
        // A plain letter presses the button whose mnemonic it is ("&Yes", "&No").
        {mb::YesNo | mb::IconQuestion, Qt::Key_N, IdNo},
        {mb::YesNoCancel | mb::DefButton2, Qt::Key_Y, IdYes},
    };
    // F1 asks for help and ends nothing; the box then answers as its keys say.
    uitest::whenModal([](QWidget* modal) {
        // Keys go to the focused widget when there is one, else to the dialog, as a real key press
        // would.
        QWidget* focus = modal->focusWidget() ? modal->focusWidget() : modal;
        QTest::keyClick(focus, Qt::Key_F1);
        EXPECT_TRUE(modal->isVisible());
        QTest::keyClick(focus, Qt::Key_Escape);
    });
    // F1 leaves the box open, and the Escape that follows answers IdCancel in a Yes/No/Cancel box.
    EXPECT_EQ(showMessageBox(nullptr, "Help?", "Caption", mb::YesNoCancel), IdCancel);
    for (const Case& c : cases) {
        uitest::whenModal([&](QWidget* modal) {
            uitest::screenshot(modal, QStringLiteral("layer_box"));
            QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, static_cast<Qt::Key>(c.key));
        });
        EXPECT_EQ(showMessageBox(nullptr, "Replace the file?", "Caption", c.type), c.expected) << c.type;
    }
}

// A ScriptedMessageBoxes replaces the service: it answers from its answers list and records each
// box it was asked to show.
TEST(Services, ScriptedBoxesStandInForTheService) {
    ScriptedMessageBoxes script;
    script.answers = {IdNo};
    setMessageBoxService(&script);
    EXPECT_EQ(showMessageBox(nullptr, "text", nullptr, mb::YesNo), IdNo);
    // Removed before the ASSERT below, because a failing ASSERT returns at once and would leave
    // the stack object installed as the service.
    setMessageBoxService(nullptr);
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, "text");
    EXPECT_FALSE(script.shown[0].caption.empty());  // the application's title
}

// ScratchSettings keeps these writes out of the real settings. A missing value reads as the given
// default 1. Values written by one Profile are read back by another with the same two names.
TEST(Services, ProfileLivesInTheUserHive) {
    const kit_test::ScratchSettings settings;
    Profile profile("Varnel", "Quorvane DVD File Layout Description Editor");
    EXPECT_EQ(profile.readInt("GeneralPage", "DisplayMode", 1), 1u);
    ASSERT_TRUE(profile.writeInt("GeneralPage", "DisplayMode", 2));
    ASSERT_TRUE(profile.writeString("Recent File List", "File1", "E:\\a.vxq"));
    Profile again("Varnel", "Quorvane DVD File Layout Description Editor");
    EXPECT_EQ(again.readInt("GeneralPage", "DisplayMode", 1), 2u);
    EXPECT_EQ(again.readString("Recent File List", "File1", ""), "E:\\a.vxq");
    platform::SettingsStore store;
    std::uint32_t value = 0;
    // Read straight from the store, to show that the profile key is Software, the two profile
    // names, then the section, in the User hive.
    EXPECT_EQ(store.readNumber(platform::Hive::User,
                               "Software\\Varnel\\Quorvane DVD File Layout Description Editor\\GeneralPage",
                               "DisplayMode", value),
              platform::StatusCode::Ok);
    EXPECT_EQ(value, 2u);
}

namespace {

// Accepts a drag as a move only when it carries the registered format. It repeats that answer on
// drag-over and records each drop position.
class RecordingTarget : public DropTarget {
public:
    explicit RecordingTarget(unsigned format) : format_(format) {}
    Qt::DropAction onDragEnter(const QMimeData& data, const QPoint&) override {
        effect = hasFormat(data, format_) ? Qt::MoveAction : Qt::IgnoreAction;
        return effect;
    }
    Qt::DropAction onDragOver(const QMimeData&, const QPoint&) override { return effect; }
    bool onDrop(const QMimeData&, Qt::DropAction, const QPoint& pos) override {
        drops.push_back(pos);
        return true;
    }
    Qt::DropAction effect = Qt::IgnoreAction;
    std::vector<QPoint> drops;

private:
    unsigned format_;
};

// Delivers enter and drop to a target widget, as the drag loop would.
class SyntheticDrag : public DragRunner {
public:
    explicit SyntheticDrag(QWidget* target) : target_(target) {}
    // Sends an enter event and, only when it is accepted, a drop event. It returns the drop's
    // action, or IgnoreAction when either event is refused.
    Qt::DropAction run(QWidget*, QMimeData* data, Qt::DropActions allowed) override {
        QDragEnterEvent enter(QPoint(5, 5), allowed, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target_, &enter);
        entered = enter.isAccepted();
        Qt::DropAction result = Qt::IgnoreAction;
        if (entered) {
            QDropEvent drop(QPointF(7, 9), allowed, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target_, &drop);
            if (drop.isAccepted()) result = drop.dropAction();
        }
        // The runner takes ownership of the mime data handed to runDrag, so each caller allocates
        // fresh data.
        delete data;
        return result;
    }
    bool entered = false;

private:
    QWidget* target_;
};

}  // namespace

// Formats are registered by name, ignoring case, and distinct names get distinct ids. The window
// accepts drops only from drags that start in the list widget passed to attachDropTarget.
TEST(Services, DragFormatsAndDropsOnlyFromTheList) {
    const unsigned format = registerClipboardFormat("KVX DVD Editor");
    EXPECT_GE(format, 0xC000u);
    EXPECT_EQ(registerClipboardFormat("kvx dvd editor"), format);
    EXPECT_NE(registerClipboardFormat("Other"), format);

    QWidget window;
    QWidget list(&window);
    QWidget stranger(&window);
    RecordingTarget target(format);
    attachDropTarget(&window, &target, &list);
    SyntheticDrag runner(&window);
    setDragRunner(&runner);

    // Builds new data for each runDrag, because SyntheticDrag deletes what it receives.
    auto data = [&] {
        auto* d = new QMimeData;
        setFormatText(*d, format, QStringLiteral("dir\\file.bin"));
        setFormatText(*d, kTextFormat, QStringLiteral("dir\\file.bin"));
        return d;
    };
    EXPECT_EQ(runDrag(&list, data(), Qt::MoveAction), Qt::MoveAction);
    ASSERT_EQ(target.drops.size(), 1u);
    // The position of the synthetic drop event, (7, 9), reaches onDrop.
    EXPECT_EQ(target.drops[0], QPoint(7, 9));
    // A drag from a widget other than list never reaches the target: the enter event is refused,
    // so nothing is dropped.
    EXPECT_EQ(runDrag(&stranger, data(), Qt::MoveAction), Qt::IgnoreAction);
    EXPECT_FALSE(runner.entered);
    auto* plain = new QMimeData;
    plain->setText(QStringLiteral("x"));
    // Text without the registered format makes onDragEnter answer IgnoreAction, so the drop count
    // stays at one.
    EXPECT_EQ(runDrag(&list, plain, Qt::MoveAction), Qt::IgnoreAction);
    EXPECT_EQ(target.drops.size(), 1u);
    setDragRunner(nullptr);
}

// A runner that moves its cursor along a path, giving feedback at each point, and drops nothing.
class FeedbackDrag : public DragRunner {
public:
    // Reports each point of path through giveDragFeedback while the drag runs, then deletes the
    // data it owns and reports no drop.
    Qt::DropAction run(QWidget*, QMimeData* data, Qt::DropActions) override {
        for (const QPoint& p : path) giveDragFeedback(p);
        delete data;
        return Qt::IgnoreAction;
    }
    std::vector<QPoint> path;
};

// Feedback reaches only the callback passed to the runDrag that is running: points given before or
// after it are heard by nobody. A DragImage places its window so that its hot spot sits on the
// requested point.
TEST(Services, DragFeedbackReachesOnlyTheRunningDragAndTheImageFollowsItsHotSpot) {
    std::vector<QPoint> heard;
    giveDragFeedback(QPoint(1, 1));  // no drag: nobody hears it
    FeedbackDrag runner;
    runner.path = {QPoint(10, 20), QPoint(30, 40)};
    setDragRunner(&runner);
    QWidget source;
    runDrag(&source, new QMimeData, Qt::MoveAction, [&](const QPoint& p) { heard.push_back(p); });
    EXPECT_EQ(heard, runner.path);
    giveDragFeedback(QPoint(2, 2));  // the drag has ended
    EXPECT_EQ(heard.size(), 2u);
    setDragRunner(nullptr);

    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(QColor(0xFF, 0x00, 0xFF));
    picture.setPixel(1, 2, qRgb(0, 0, 0));
    // Pixels of the mask colour 0xFF00FF become fully transparent, and all others stay opaque.
    const QImage shown = maskedPixmap(picture, 0xFF00FF).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);    // the mask colour is transparent
    EXPECT_EQ(qAlpha(shown.pixel(1, 2)), 255);  // every other colour shows
    // The low 24 bits hold the colour, so zero here means the black pixel set above.
    EXPECT_EQ(shown.pixel(1, 2) & 0xFFFFFFu, 0u);

    DragImage image(maskedPixmap(picture, 0xFF00FF), QPoint(8, 8));
    EXPECT_FALSE(image.isShown());
    image.showAt(QPoint(100, 50));
    EXPECT_TRUE(image.isShown());
    // The hot spot (8, 8) is subtracted from the point: (100 - 8, 50 - 8) = (92, 42).
    EXPECT_EQ(image.window()->pos(), QPoint(92, 42));
    EXPECT_TRUE(image.window()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The image window lets mouse input through, so it does not take the events meant for the drop
    // target under it.
    EXPECT_TRUE(image.window()->windowFlags() & Qt::WindowTransparentForInput);
    image.hide();
    // Moving while hidden still places the window, at (20 - 8, 20 - 8) = (12, 12), but does not
    // show it.
    image.moveTo(QPoint(20, 20));
    EXPECT_FALSE(image.isShown());
    EXPECT_EQ(image.window()->pos(), QPoint(12, 12));
}

// On the 16x20 spin button, a click at y = 2 steps up and a click at y = 18 steps down. Range 0 to
// 2 from 1 gives 2, stays at 2, then 1. A SpinUp notification is sent even when the position
// cannot rise.
TEST(Controls, SpinProgressTabsAndStatusPanes) {
    SpinButton spin;
    spin.resize(16, 20);
    spin.setRange(0, 2);
    spin.setPosition(1);
    std::vector<int> codes;
    spin.setNotify([&](int code) { codes.push_back(code); });
    QTest::mouseClick(&spin, Qt::LeftButton, Qt::NoModifier, QPoint(8, 2));
    EXPECT_EQ(spin.position(), 2);
    QTest::mouseClick(&spin, Qt::LeftButton, Qt::NoModifier, QPoint(8, 2));
    EXPECT_EQ(spin.position(), 2);  // at the top of its range
    QTest::mouseClick(&spin, Qt::LeftButton, Qt::NoModifier, QPoint(8, 18));
    EXPECT_EQ(spin.position(), 1);
    EXPECT_EQ(codes, (std::vector<int>{notify::SpinUp, notify::SpinUp, notify::SpinDown}));
    QLineEdit buddy;
    spin.setBuddy(&buddy);
    spin.setArrowKeys(true);
    // With arrow keys on, Down pressed in the buddy edit steps the spin from 1 to 0.
    QTest::keyClick(&buddy, Qt::Key_Down);
    EXPECT_EQ(spin.position(), 0);

    ProgressBar bar;
    bar.setPosition(250);
    // setPosition keeps the value within 0 to 100: 250 shows as 100 and -5 as 0.
    EXPECT_EQ(bar.value(), 100);
    bar.setPosition(-5);
    EXPECT_EQ(bar.value(), 0);

    TabHost tabs;
    tabs.resize(300, 200);
    tabs.addTab(QStringLiteral("General"));
    tabs.addTab(QStringLiteral("Disk ID"));
    int changes = 0;
    tabs.setNotify([&](int code) { changes += code == notify::TabChanged; });
    tabs.setCurrentIndex(1);
    // Only a real change of tab sends TabChanged, and it is sent exactly once here.
    EXPECT_EQ(changes, 1);
    EXPECT_GT(tabs.pageRect().top(), 0);
    // The page pane fills pageRect, which starts below the tab strip.
    EXPECT_EQ(tabs.pane()->geometry(), tabs.pageRect());

    StatusBar status;
    status.resize(400, 24);
    // Panes 1 and 2 are 60 wide. Pane 0, given 0, is expected to be wider than 200 of the bar's
    // 400 pixels, taking the space the fixed panes leave.
    status.setPanes({0, 60, 60});
    status.setPaneText(0, QStringLiteral("File saved."));
    EXPECT_EQ(status.paneText(0), QStringLiteral("File saved."));
    EXPECT_EQ(status.paneRect(1).width(), 60);
    EXPECT_GT(status.paneRect(0).width(), 200);
    // An index past the last pane gives a null rectangle.
    EXPECT_TRUE(status.paneRect(5).isNull());
}
