/*
 * Drives Dialog through its public behaviour: building from a DialogSpec, a binary block or a
 * registered template id, placing controls in dialog units, tab order, Enter, Esc and mnemonic
 * keys, command notifications, style changes, attached controls, the F1 help chain and TabHost.
 * Modal runs arm uitest::whenModal before calling doModal, because doModal blocks until the dialog
 * ends; the armed action then plays the user. Recorder logs every command a dialog receives, so a
 * test can check which id and code arrived last.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <map>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resource_registry.h"
#include "platform/ui/static_text.h"
#include "platform/ui/testing/ui_test_support.h"

using namespace platform::ui;

namespace {

// Tests change controls by index, so the order matters: index 4 is OK (the default button) and
// index 6 is button 102. The check box is 101 and the edit is 100.
DialogSpec formSpec() {
    DialogSpec spec;
    spec.style = ws::Popup | ws::Caption | ws::SysMenu | ds::ModalFrame | ds::SetFont;
    spec.fontFace = "MS Sans Serif";
    spec.fontPoints = 8;
    spec.caption = "Form [*]";
    spec.cx = 200;
    spec.cy = 80;
    spec.controls = {
        makeControl(-1, ControlKind::Static, "&Name:", 7, 7, 40, 8, 0),
        makeControl(100, ControlKind::Edit, "", 50, 7, 100, 12, ws::TabStop | ws::Border),
        makeControl(-1, ControlKind::Static, "<b>C:\\dvd\\root</b>", 7, 25, 180, 8, ss::NoPrefix),
        makeControl(101, ControlKind::Button, "&Check", 7, 40, 80, 10, bs::AutoCheckBox | ws::TabStop),
        makeControl(1, ControlKind::Button, "OK", 90, 60, 50, 14, bs::DefPushButton | ws::TabStop),
        makeControl(2, ControlKind::Button, "Cancel", 144, 60, 50, 14, ws::TabStop),
        makeControl(102, ControlKind::Button, "Other", 7, 60, 50, 14, ws::TabStop),
    };
    return spec;
}

class Recorder : public Dialog {
public:
    using Dialog::Dialog;
    std::vector<std::pair<int, int>> commands;

protected:
    // Every push-button command ends the dialog with its id, as a box's buttons do.
    bool onCommand(int id, int code) override {
        commands.emplace_back(id, code);
        // Only push buttons end the dialog here, so a click on check box 101 is just logged. Ids 1
        // and 2 go on to Dialog::onCommand, so OK and Cancel keep their own handling.
        if (code == notify::Clicked && qobject_cast<QPushButton*>(control(id)) && id != 1 && id != 2) {
            endDialog(id);
            return true;
        }
        return Dialog::onCommand(id, code);
    }
};

}  // namespace

TEST(Dialog, ControlsCarryIdsAndDialogUnitGeometry) {
    Dialog dialog(formSpec());
    ASSERT_TRUE(dialog.isBuilt());
    const BaseUnits units = dialog.baseUnits();
    EXPECT_EQ(units, dialogBaseUnits(makeFont(QStringLiteral("MS Sans Serif"), 8)));
    QWidget* edit = dialog.control(100);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->property("kitId").toInt(), 100);
    EXPECT_EQ(edit->property("kitRect").toRect(), QRect(50, 7, 100, 12));
    EXPECT_EQ(edit->geometry().left(), dluToPixelsX(50, units));
    EXPECT_EQ(edit->geometry().top(), dluToPixelsY(7, units));
    // The expected width is the converted right edge (50 + 100 = 150) minus the converted left
    // edge, not the conversion of 100, so the rounding of both edges decides it.
    EXPECT_EQ(edit->geometry().width(), dluToPixelsX(150, units) - dluToPixelsX(50, units));
    EXPECT_EQ(dialog.size(), QSize(dluToPixelsX(200, units), dluToPixelsY(80, units)));
    // Qt reads "[*]" in a window title as the place of the modified marker and shows "[*][*]" as a
    // literal "[*]". The title is therefore escaped so that the template's text shows as written.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Form [*][*]"));
    EXPECT_EQ(dialog.defaultButtonId(), 1);
    // No push button is auto-default, so Qt's own auto-default rules do not choose a button for
    // Enter.
    for (const auto& [id, w] : dialog.controls()) {
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            EXPECT_FALSE(button->autoDefault()) << id;
        }
    }
}

TEST(Dialog, LabelsArePlainTextEvenWhenTheyLookLikeMarkup) {
    Dialog dialog(formSpec());
    StaticText* label = nullptr;
    for (const auto& [id, w] : dialog.controls())
        if (auto* s = dynamic_cast<StaticText*>(w); s && !s->prefix()) label = s;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->displayLines(), QStringList{QStringLiteral("<b>C:\\dvd\\root</b>")});
    uitest::screenshot(&dialog, QStringLiteral("form"));
}

TEST(Dialog, AnIconControlShowsTheIconItsNumberNamesAtItsFirstPaint) {
    DialogSpec spec = formSpec();
    ControlSpec registered = makeControl(-1, ControlKind::Static, "", 160, 7, 21, 20, ss::Icon);
    registered.titleOrdinal = 4242;
    ControlSpec information = makeControl(-1, ControlKind::Static, "", 160, 30, 21, 20, ss::Icon);
    information.titleOrdinal = 32516;
    ControlSpec unknown = makeControl(-1, ControlKind::Static, "", 160, 53, 21, 20, ss::Icon);
    unknown.titleOrdinal = 4243;
    spec.controls.push_back(registered);
    spec.controls.push_back(information);
    spec.controls.push_back(unknown);
    Dialog dialog(spec);
    std::map<int, IconLabel*> icons;
    for (const auto& [id, w] : dialog.controls())
        if (auto* icon = dynamic_cast<IconLabel*>(w)) icons[icon->iconNumber()] = icon;
    ASSERT_EQ(icons.size(), 3u);
    // Registered after the dialog was built, before it is first painted.
    QPixmap square(32, 32);
    square.fill(Qt::red);
    // The icon is registered only now, after the controls exist. grab() paints the control, so the
    // red pixel shows that the icon is looked up at the first paint, not at build time.
    registerIcon(4242, QIcon(square));
    EXPECT_EQ(icons[4242]->grab().toImage().pixel(5, 5), QColor(Qt::red).rgb());
    // The system icon is painted too: its control's picture is not that of a control whose number
    // names no icon.
    EXPECT_FALSE(icons[32516]->icon().isNull());
    EXPECT_TRUE(icons[4243]->icon().isNull());
    EXPECT_NE(icons[32516]->grab().toImage(), icons[4243]->grab().toImage());
}

// A dialog's initialisation finds the window where it will show, modal or modeless, centred or at
// its template's place: a box that zooms open in it zooms to where it then appears.
TEST(Dialog, TheInitialisationFindsTheWindowWhereItShows) {
    class Placed : public Dialog {
    public:
        using Dialog::Dialog;
        QPoint atInit{-1, -1};

    protected:
        // Records the position at the moment the initialisation runs, to compare with where the
        // window is shown.
        bool onInitDialog() override {
            atInit = pos();
            return Dialog::onInitDialog();
        }
    };
    for (const bool centred : {true, false}) {
        DialogSpec spec = formSpec();
        spec.x = 40;
        spec.y = 30;
        if (centred) spec.style |= ds::Center;
        Placed modeless(spec);
        ASSERT_TRUE(modeless.createModeless());
        EXPECT_NE(modeless.pos(), QPoint(0, 0)) << centred;
        EXPECT_EQ(modeless.atInit, modeless.pos()) << "modeless, centred " << centred;
        modeless.destroyWindow();

        Placed modal(spec);
        QPoint shownAt;
        // Armed before doModal, which blocks. The action reads where the modal window stands once
        // it is visible, then closes it so that doModal returns.
        uitest::whenModal([&](QWidget* window) {
            shownAt = window->pos();
            window->close();
        });
        modal.doModal();
        EXPECT_EQ(modal.atInit, shownAt) << "modal, centred " << centred;
    }
}

TEST(Dialog, TabOrderIsTemplateOrderOfTabStops) {
    Dialog dialog(formSpec());
    dialog.createModeless();
    QApplication::processEvents();
    std::vector<int> order;
    QWidget* w = dialog.control(100);
    for (int i = 0; i < 5; ++i) {
        order.push_back(Dialog::controlId(w));
        w = w->nextInFocusChain();
        while (w && w->focusPolicy() == Qt::NoFocus) w = w->nextInFocusChain();
    }
    EXPECT_EQ(order, (std::vector<int>{100, 101, 1, 2, 102}));
    dialog.destroyWindow();
}

TEST(Dialog, EnterEscAndTheCloseBox) {
    struct Case {
        const char* name;
        int focusId;  // 0: leave the focus in the edit
        int key;
        int removeDefault;
        int expected;
    };
    // Each expected value is both the dialog's result and the id of the last command, which must
    // arrive with code 0.
    const Case cases[] = {
        {"enter in edit takes the default button", 100, Qt::Key_Return, 0, 1},
        {"enter on a focused push button takes that button", 102, Qt::Key_Return, 0, 102},
        {"enter on the check box takes the default button", 101, Qt::Key_Enter, 0, 1},
        {"enter without a default button sends id 1", 100, Qt::Key_Return, 1, 1},
        {"esc sends 2", 100, Qt::Key_Escape, 0, 2},
    };
    for (const Case& c : cases) {
        DialogSpec spec = formSpec();
        // Clears the default-button style of OK (index 4). Enter in the edit must still give id 1.
        if (c.removeDefault) spec.controls[4].style &= ~bs::DefPushButton;
        Recorder dialog(spec);
        int result = 0;
        uitest::whenModal([&](QWidget* modal) {
            auto* d = static_cast<Dialog*>(modal);
            // The action only focuses the case's control and presses the key, so the dialog's own
            // key handling must end the dialog.
            QWidget* target = d->control(c.focusId);
            target->setFocus();
            QTest::keyClick(target, static_cast<Qt::Key>(c.key));
        });
        result = dialog.doModal();
        EXPECT_EQ(result, c.expected) << c.name;
        ASSERT_FALSE(dialog.commands.empty()) << c.name;
        EXPECT_EQ(dialog.commands.back(), std::make_pair(c.expected, 0)) << c.name;
    }
    Dialog closing(formSpec());
    uitest::whenModal([](QWidget* modal) { modal->close(); });
    EXPECT_EQ(closing.doModal(), 2);
}

TEST(Dialog, APlainLetterPressesTheButtonOfItsMnemonicUnlessAFieldTakesIt) {
    struct Case {
        const char* name{};
        int focusId{};
        Qt::Key key{};
        Qt::KeyboardModifiers modifiers;
        int expected{};  // the dialog's result; 2 when the key ended nothing (Esc follows)
        const char* editText{};
        bool checked{};
    };
    const Case cases[] = {
        {"a push button's letter on a focused button", 1, Qt::Key_O, Qt::NoModifier, 102, "", false},
        {"the letter is the same in capitals", 2, Qt::Key_O, Qt::ShiftModifier, 102, "", false},
        {"a check box's letter ticks it", 102, Qt::Key_C, Qt::NoModifier, 2, "", true},
        {"a letter without a button types nothing", 1, Qt::Key_X, Qt::NoModifier, 2, "", false},
        {"a field keeps its letters", 100, Qt::Key_O, Qt::NoModifier, 2, "o", false},
    };
    for (const Case& c : cases) {
        DialogSpec spec = formSpec();
        // Gives button 102 the mnemonic letter O. The check box already has C through "&Check".
        spec.controls[6].text = "&Other";
        Recorder dialog(spec);
        uitest::whenModal([&](QWidget* modal) {
            auto* d = static_cast<Dialog*>(modal);
            QWidget* target = d->control(c.focusId);
            target->setFocus();
            QTest::keyClick(target, c.key, c.modifiers);
            // A key that ended nothing leaves the dialog open. Esc then ends it with 2, so every
            // case returns.
            if (d->isVisible()) QTest::keyClick(d->focusWidget(), Qt::Key_Escape);
        });
        EXPECT_EQ(dialog.doModal(), c.expected) << c.name;
        // Only the case with the focus in the edit types a letter; in the other cases the edit
        // stays empty.
        EXPECT_EQ(dialog.itemText(100).toStdString(), c.editText) << c.name;
        EXPECT_EQ(dialog.isChecked(101), c.checked) << c.name;
    }
}

TEST(Dialog, GuardEndsAModalDialogThatATestLeftOpenAndFailsTheTest) {
    // An action that returns without ending the dialog, as a failed ASSERT inside one does.
    Recorder dialog(formSpec());
    bool acted = false;
    uitest::whenModal([&acted](QWidget*) { acted = true; });
    // Shortens this test's guard to 50 ms. The guard then ends the dialog with 2 and adds a
    // failure.
    uitest::restartGuard(50);
    int result = 0;
    // The nonfatal form may assign the local result inside its statement. It also catches the
    // guard's failure, matched by part of its message, so that failure does not fail this test.
    EXPECT_NONFATAL_FAILURE(result = dialog.doModal(), "was still open");
    EXPECT_TRUE(acted);
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(Dialog, EditChangesArriveAsCommandsAlsoWhenSetByProgram) {
    Recorder dialog(formSpec());
    dialog.setItemText(100, QStringLiteral("abc"));
    EXPECT_EQ(dialog.itemText(100), QStringLiteral("abc"));
    ASSERT_FALSE(dialog.commands.empty());
    EXPECT_EQ(dialog.commands.back(), std::make_pair(100, int(notify::Changed)));
    dialog.createModeless();
    // Clicks 5 pixels from the left edge at half height, near the check box's left end, and the
    // box becomes ticked.
    QTest::mouseClick(dialog.control(101), Qt::LeftButton, Qt::NoModifier,
                      QPoint(5, dialog.control(101)->height() / 2));
    EXPECT_TRUE(dialog.isChecked(101));
    EXPECT_EQ(dialog.commands.back(), std::make_pair(101, int(notify::Clicked)));
    dialog.destroyWindow();
}

TEST(Dialog, ModelessDestroyDeletesAnAutoDeleteDialog) {
    QPointer<Dialog> dialog = new Dialog(formSpec());
    // With auto-delete set, destroying the window deletes the dialog object, and the QPointer
    // turns null once the object is gone.
    dialog->setAutoDelete(true);
    ASSERT_TRUE(dialog->createModeless());
    EXPECT_TRUE(dialog->isVisible());
    dialog->destroyWindow();
    EXPECT_TRUE(dialog.isNull());
}

TEST(Dialog, DamagedBinaryTemplateIsNotBuilt) {
    // Three bytes cannot hold a template, so building fails. A dialog that is not built returns -1
    // from doModal and refuses to show modeless.
    const std::uint8_t junk[] = {1, 2, 3};
    Dialog dialog(junk, sizeof junk);
    EXPECT_FALSE(dialog.isBuilt());
    EXPECT_EQ(dialog.doModal(), -1);
    EXPECT_FALSE(dialog.createModeless());
}

namespace {

// Counts the hide events a widget gets.
class HideCounter : public QObject {
public:
    int hides = 0;

protected:
    // Counts hide events and lets every event pass on (returns false), so the watched widget
    // behaves as it would without the filter.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) ++hides;
        return false;
    }
};

// A dialog built later from a registered template.
class BuiltLater : public Dialog {
public:
    // Starts with no template and no parent. buildFromTemplate is made public so a test can change
    // the style first and build afterwards.
    BuiltLater() : Dialog(static_cast<QWidget*>(nullptr)) {}
    using Dialog::buildFromTemplate;
};

}  // namespace

TEST(Dialog, AFixedDialogIsMadeResizableBeforeItShowsAndKeepsItsFrameWhileShown) {
    DialogSpec spec = formSpec();
    spec.style |= ws::MaximizeBox;  // as a template with only the maximise box has it
    Dialog dialog(spec);
    // Without a thick frame the dialog is fixed: its minimum and maximum sizes are equal, and the
    // maximise box alone brings no maximise button.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());  // no thick frame: fixed
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    // modifyStyle takes the bits to remove, then the bits to add. Adding both while hidden is
    // accepted and brings the maximise button.
    ASSERT_TRUE(dialog.modifyStyle(0, ws::ThickFrame | ws::MaximizeBox));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    HideCounter counter;
    dialog.installEventFilter(&counter);
    ASSERT_TRUE(dialog.createModeless());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QSize size = dialog.size();
    dialog.resize(size + QSize(80, 40));
    EXPECT_EQ(dialog.size(), size + QSize(80, 40));

    // Shown, the window keeps its frame: the change that needs another one is refused, and the
    // window is never hidden.
    EXPECT_FALSE(dialog.modifyStyle(ws::ThickFrame, 0));
    EXPECT_FALSE(dialog.modifyStyle(0, ws::ThickFrame));  // nothing to change
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.windowHandle() && dialog.windowHandle()->isExposed());
    EXPECT_EQ(counter.hides, 0);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_NE(dialog.minimumSize(), dialog.maximumSize());

    // Hidden, it takes the change and keeps its size.
    dialog.hide();
    ASSERT_TRUE(dialog.modifyStyle(ws::ThickFrame, 0));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.size(), size + QSize(80, 40));

    // Shown again, it takes the sizing frame alone, which needs no other window flags (the
    // maximise box is gone), and is not hidden for it.
    ASSERT_TRUE(dialog.modifyStyle(ws::MaximizeBox, 0));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Counts from here, since the hide() above has already added one.
    const int hidesBefore = counter.hides;
    ASSERT_TRUE(dialog.modifyStyle(0, ws::ThickFrame));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(counter.hides, hidesBefore);
    dialog.resize(size + QSize(30, 20));
    EXPECT_EQ(dialog.size(), size + QSize(30, 20));
    dialog.destroyWindow();
}

TEST(Dialog, AStyleChangeBeforeTheTemplateIsBuiltAppliesOverTheTemplatesStyle) {
    DialogSpec spec = formSpec();
    spec.style |= ws::MaximizeBox;
    registerDialogTemplate(7150, spec);
    BuiltLater dialog;
    // Both changes are made before any template exists and are accepted. Building then applies
    // them over the template's own style.
    EXPECT_TRUE(dialog.modifyStyle(0, ws::ThickFrame));
    EXPECT_TRUE(dialog.modifyStyle(ws::SysMenu, 0));
    ASSERT_TRUE(dialog.buildFromTemplate(7150));
    EXPECT_EQ(dialog.spec().style, (spec.style | ws::ThickFrame) & ~ws::SysMenu);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Removing the system menu drops the close button. The added frame leaves the minimum and
    // maximum sizes apart, so the dialog can be resized.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_NE(dialog.minimumSize(), dialog.maximumSize());
}

TEST(Dialog, TemplatesAreFoundByIdAndGiveTheHelpId) {
    registerDialogTemplate(7100, formSpec());
    Dialog dialog(7100);
    EXPECT_TRUE(dialog.isBuilt());
    EXPECT_EQ(dialog.helpId(), 7100);
    ASSERT_NE(dialog.control(100), nullptr);
    // A default is added only where no template exists yet, so the empty spec is ignored and the
    // registered template keeps its seven controls.
    addDefaultDialogTemplate(7100, DialogSpec{});  // the program's own stays
    EXPECT_EQ(findDialogTemplate(7100)->controls.size(), formSpec().controls.size());
    // No template is registered under 7199, so this dialog is not built and doModal returns -1.
    Dialog missing(7199);
    EXPECT_FALSE(missing.isBuilt());
    EXPECT_EQ(missing.doModal(), -1);
}

TEST(Dialog, AnAttachedControlKeepsTheSlotsIdRectangleTabOrderAndNotifications) {
    Recorder dialog(formSpec());
    QWidget* slot = dialog.control(100);
    const QRect geometry = slot->geometry();
    auto* edit = new QLineEdit;
    // The new edit takes the slot's place: the same id, pixel rectangle, dialog-unit rectangle and
    // tab-stop style.
    ASSERT_TRUE(dialog.attachControl(100, edit));
    EXPECT_EQ(dialog.control(100), edit);
    EXPECT_EQ(edit->parentWidget(), &dialog);
    EXPECT_EQ(edit->geometry(), geometry);
    EXPECT_EQ(edit->property("kitRect").toRect(), QRect(50, 7, 100, 12));
    EXPECT_EQ(dialog.controlStyle(100) & ws::TabStop, ws::TabStop);
    edit->setText(QStringLiteral("x"));
    EXPECT_EQ(dialog.commands.back(), std::make_pair(100, int(notify::Changed)));
    dialog.createModeless();
    QApplication::processEvents();
    std::vector<int> order;
    QWidget* w = dialog.control(100);
    for (int i = 0; i < 3; ++i) {
        order.push_back(Dialog::controlId(w));
        w = w->nextInFocusChain();
        while (w && w->focusPolicy() == Qt::NoFocus) w = w->nextInFocusChain();
    }
    // The attached edit keeps the slot's place in the tab order, before the check box and OK.
    EXPECT_EQ(order, (std::vector<int>{100, 101, 1}));
    // No control has id 4242, so nothing is attached. The edit made here has the dialog as its
    // parent, so the dialog owns it.
    EXPECT_FALSE(dialog.attachControl(4242, new QLineEdit(&dialog)));
    // Deleting the attached edit empties the slot: the id then names no control and its text reads
    // as empty.
    delete edit;
    EXPECT_EQ(dialog.control(100), nullptr);
    EXPECT_EQ(dialog.itemText(100), QString());
    dialog.destroyWindow();
}

TEST(Dialog, F1AsksForHelpFromTheFocusUpwardsAndPagesAnswerWithTheirOwnId) {
    class RecordingHelp : public HelpService {
    public:
        void showHelp(Command command, unsigned long context) override { shown.emplace_back(command, context); }
        std::vector<std::pair<Command, unsigned long>> shown;
    };
    RecordingHelp help;
    Application* app = Application::instance();
    // The service is installed on the application shared by all tests and removed again once both
    // keys have been sent.
    app->setHelpService(&help);
    DialogSpec pageSpec = formSpec();
    pageSpec.style = ws::Child | ds::SetFont;
    registerDialogTemplate(7129, pageSpec);
    registerDialogTemplate(7102, formSpec());
    // The top-level window runs the help chain on the help command, as a main window does.
    class Top : public Dialog {
    public:
        // The top-level window answers the help command by calling windowHelp, which runs the
        // chain from the focus upwards.
        Top() : Dialog(7102) {
            onCommand(kHelpCommand, [this](int) { windowHelp(); });
        }
    };
    Top top;
    // The page is a child window of the top dialog, with its own edit 100 to take the focus.
    Dialog page(7129, &top);
    page.createModeless();
    top.createModeless();
    top.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
    page.control(100)->setFocus();
    QTest::keyClick(page.control(100), Qt::Key_F1);
    top.control(100)->setFocus();
    QTest::keyClick(top.control(100), Qt::Key_F1);
    app->setHelpService(nullptr);
    ASSERT_EQ(help.shown.size(), 2u);
    // F1 in the page gives the base plus the page's own template id, and F1 in the top window
    // gives the base plus the top's id.
    EXPECT_EQ(help.shown[0].second, kHelpContextBase + 7129);
    EXPECT_EQ(help.shown[1].second, kHelpContextBase + 7102);
    page.destroyWindow();
    top.destroyWindow();
}

TEST(Dialog, TabHostAnnouncesNoChangeWhileTabsAreInserted) {
    TabHost tabs;
    tabs.resize(300, 120);
    int changes = 0;
    tabs.setNotify([&](int code) { changes += code == notify::TabChanged; });
    tabs.addTab(QStringLiteral("General"));
    tabs.addTab(QStringLiteral("Disk ID"));
    // Adding the first tab and inserting a tab before the current one both move the current index,
    // yet no change is announced for either.
    tabs.insertTab(0, QStringLiteral("First"));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(tabs.count(), 3);
    QTest::mouseClick(tabs.tabBar(), Qt::LeftButton, Qt::NoModifier, tabs.tabBar()->tabRect(2).center());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tabs.currentIndex(), 2);
    // pageArea is pageRect moved by the host's position, so it gives the same page in the
    // coordinates of the host's parent.
    EXPECT_EQ(tabs.pageArea(), tabs.pageRect().translated(tabs.pos()));
}
