#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/static_text.h"
#include "ui_test_support.h"

using namespace platform::ui;

namespace {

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
    EXPECT_EQ(edit->geometry().width(), dluToPixelsX(150, units) - dluToPixelsX(50, units));
    EXPECT_EQ(dialog.size(), QSize(dluToPixelsX(200, units), dluToPixelsY(80, units)));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Form [*][*]"));
    EXPECT_EQ(dialog.defaultButtonId(), 1);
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
    const Case cases[] = {
        {"enter in edit takes the default button", 100, Qt::Key_Return, 0, 1},
        {"enter on a focused push button takes that button", 102, Qt::Key_Return, 0, 102},
        {"enter on the check box takes the default button", 101, Qt::Key_Enter, 0, 1},
        {"enter without a default button sends id 1", 100, Qt::Key_Return, 1, 1},
        {"esc sends 2", 100, Qt::Key_Escape, 0, 2},
    };
    for (const Case& c : cases) {
        DialogSpec spec = formSpec();
        if (c.removeDefault) spec.controls[4].style &= ~bs::DefPushButton;
        Recorder dialog(spec);
        int result = 0;
        uitest::whenModal([&](QWidget* modal) {
            auto* d = static_cast<Dialog*>(modal);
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

TEST(Dialog, GuardEndsAModalDialogThatATestLeftOpenAndFailsTheTest) {
    // An action that returns without ending the dialog, as a failed ASSERT inside one does.
    Recorder dialog(formSpec());
    bool acted = false;
    uitest::whenModal([&acted](QWidget*) { acted = true; });
    uitest::restartGuard(50);
    int result = 0;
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
    QTest::mouseClick(dialog.control(101), Qt::LeftButton, Qt::NoModifier,
                      QPoint(5, dialog.control(101)->height() / 2));
    EXPECT_TRUE(dialog.isChecked(101));
    EXPECT_EQ(dialog.commands.back(), std::make_pair(101, int(notify::Clicked)));
    dialog.destroyWindow();
}

TEST(Dialog, ModelessDestroyDeletesAnAutoDeleteDialog) {
    QPointer<Dialog> dialog = new Dialog(formSpec());
    dialog->setAutoDelete(true);
    ASSERT_TRUE(dialog->createModeless());
    EXPECT_TRUE(dialog->isVisible());
    dialog->destroyWindow();
    EXPECT_TRUE(dialog.isNull());
}

TEST(Dialog, DamagedBinaryTemplateIsNotBuilt) {
    const std::uint8_t junk[] = {1, 2, 3};
    Dialog dialog(junk, sizeof junk);
    EXPECT_FALSE(dialog.isBuilt());
    EXPECT_EQ(dialog.doModal(), -1);
    EXPECT_FALSE(dialog.createModeless());
}
