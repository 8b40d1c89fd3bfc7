/*
 * Drives real message boxes through their modal loops. Before each Show call the test registers a
 * callback with uitest::whenModal; the callback runs while that box is modal, inspects or
 * screenshots it, and ends it with a key, click, close or timer event. The Show call then returns,
 * and the test checks its result. Controls are reached through CQvMessageBox by numeric id, or
 * through a "kitId" property. Results combine the pressed button's id with flag bits: 0x4000 when
 * the check box was ticked and 0x2000 when the timeout ended the box.
 */
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include "dialogs/message_box.h"
#include "platform/ui/static_text.h"
#include "platform/ui/testing/ui_test_support.h"
#include "platform/ui/text_fit.h"

namespace {

// The static_cast relies on every box passed here being a CQvMessageBox.
QPushButton* buttonWithId(QWidget* box, int id) { return static_cast<CQvMessageBox*>(box)->controlAs<QPushButton>(id); }

// Presses a key in the widget that has the focus inside the box.
void pressInBox(QWidget* box, Qt::Key key) {
    // With nothing focused inside, the key goes to the box itself, so the box still sees it, as
    // with a box that has no buttons.
    QWidget* target = box->focusWidget() ? box->focusWidget() : box;
    QTest::keyClick(target, key);
}

}  // namespace

TEST(LiveBox, InformationBoxEnterAndEsc) {
    // Return is expected to give 1 and Escape 2; in both cases control 1 must hold the focus when
    // the box opens.
    const std::pair<Qt::Key, int> cases[] = {{Qt::Key_Return, 1}, {Qt::Key_Escape, 2}};
    for (const auto& [key, expected] : cases) {
        int focused = 0;
        // The key is copied into its own capture because a C++17 lambda cannot capture a
        // structured binding directly.
        uitest::whenModal([&, key = key](QWidget* box) {
            focused = box->focusWidget() ? box->focusWidget()->property("kitId").toInt() : 0;
            uitest::screenshot(box, QStringLiteral("box_information"));
            pressInBox(box, key);
        });
        EXPECT_EQ(ShowMessageBox("The layout description was saved.", "Save", 0x40), expected);
        EXPECT_EQ(focused, 1);
    }
    // Closing the window itself gives the same result as Escape, 2.
    uitest::whenModal([](QWidget* box) { box->close(); });
    EXPECT_EQ(ShowMessageBox("Close box.", "Save", 0x40), 2);
}

TEST(LiveBox, CheckBoxThenNoGivesCheckedBitPlusNo) {
    uitest::whenModal([](QWidget* box) {
        auto* check = static_cast<CQvMessageBox*>(box)->controlAs<QCheckBox>(kCheckBoxId);
        ASSERT_NE(check, nullptr);
        // The click lands 4 pixels from the left at half the height, so it hits the start of the
        // control rather than its label text.
        QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(4, check->height() / 2));
        uitest::screenshot(box, QStringLiteral("box_check"));
        QTest::mouseClick(buttonWithId(box, 7), Qt::LeftButton);
    });
    // Ticked box plus button 7 gives 0x4000 | 7 = 0x4007.
    EXPECT_EQ(ShowMessageBox("Remove the entry?", "Remove", 0x24, "&Do not ask again"), 0x4007);
    uitest::whenModal([](QWidget* box) { QTest::mouseClick(buttonWithId(box, 6), Qt::LeftButton); });
    // Without the tick only the button id comes back: 6.
    EXPECT_EQ(ShowMessageBox("Remove the entry?", "Remove", 0x24, "&Do not ask again"), 6);
    // The same with the keys alone: the mnemonics' plain letters tick the box and press "&No".
    uitest::whenModal([](QWidget* box) {
        pressInBox(box, Qt::Key_D);
        pressInBox(box, Qt::Key_N);
    });
    EXPECT_EQ(ShowMessageBox("Remove the entry?", "Remove", 0x24, "&Do not ask again"), 0x4007);
}

TEST(LiveBox, TimeoutEndsTheBox) {
    // The box's timer message, delivered now.
    uitest::whenModal([](QWidget* box) {
        auto* qv = static_cast<CQvMessageBox*>(box);
        // A box given a timeout holds a timer id; sending a QTimerEvent with that id makes it act
        // as if the time had run out, without waiting 30 seconds.
        ASSERT_NE(qv->timeoutTimerId(), 0);
        QTimerEvent tick(qv->timeoutTimerId());
        QCoreApplication::sendEvent(qv, &tick);
    });
    // A timeout with nothing ticked returns just the 0x2000 bit.
    EXPECT_EQ(ShowTimedMessageBox("Closing soon.", "Wait", 30, 0x40), 0x2000);
    uitest::whenModal([](QWidget* box) {
        auto* qv = static_cast<CQvMessageBox*>(box);
        auto* check = qv->controlAs<QCheckBox>(kCheckBoxId);
        QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(4, check->height() / 2));
        QTimerEvent tick(qv->timeoutTimerId());
        QCoreApplication::sendEvent(qv, &tick);
    });
    // The tick's 0x4000 and the timeout's 0x2000 combine to 0x6000; here the timeout comes through
    // ShowMessageBox's last argument.
    EXPECT_EQ(ShowMessageBox("Closing soon.", "Wait", 0x1, "Remember", nullptr, 30), 0x6000);
    // A box without buttons: Esc ends it with 2 before its time.
    uitest::whenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(ShowTimedMessageBox("Closing soon.", "Wait", 30, 0), 2);
    // And the real timer of one second.
    EXPECT_EQ(ShowTimedMessageBox("One second.", "Wait", 1, 0x40), 0x2000);
}

TEST(LiveBox, DefaultButtonHasTheFocus) {
    // Each table ends with a null-text entry; the third field marks the default button.
    static const MessageBoxButton withDefault[] = {{"&Keep", 50, 0}, {"&Drop", 51, 1}, {nullptr, -1, 0}};
    static const MessageBoxButton noDefault[] = {{"&Keep", 50, 0}, {"&Drop", 51, 0}, {nullptr, -1, 0}};
    struct Case {
        const char* name;
        unsigned type;
        const MessageBoxButton* table;
        // A case with focusedId 0 expects no control to hold the focus.
        int focusedId;  // 0: no control has the focus
        int enterResult;
    };
    const Case cases[] = {
        {"set 3 third", 0x203, nullptr, 2, 2},
        {"set 4 second", 0x104, nullptr, 7, 7},
        {"own table default", 0, withDefault, 51, 51},
        {"own table no default", 0, noDefault, 0, 1},
    };
    for (const Case& c : cases) {
        int focused = -1;
        uitest::whenModal([&](QWidget* box) {
            QWidget* f = box->focusWidget();
            // Focus on the box itself counts as no control focused (0), the same as no focus
            // widget at all.
            focused = (f && f != box) ? f->property("kitId").toInt() : 0;
            QTest::keyClick(f ? f : box, Qt::Key_Return);
        });
        // Without any focused control, Return still yields 1 in the "own table no default" case.
        EXPECT_EQ(ShowMessageBox("Choose.", "Choice", c.type, nullptr, c.table), c.enterResult) << c.name;
        EXPECT_EQ(focused, c.focusedId) << c.name;
    }
}

TEST(LiveBox, DetailsPaneTogglesAndTheCallersFlagFollows) {
    int shown = 0;
    QString closedLabel, openLabel;
    int closedHeight = 0, openHeight = 0, separatorTop = 0;
    bool paneEnabledClosed = true;
    uitest::whenModal([&](QWidget* w) {
        auto* box = static_cast<CQvMessageBox*>(w);
        auto* toggle = box->controlAs<QPushButton>(kDetailsToggleId);
        closedLabel = toggle->text();
        closedHeight = box->height();
        // Read while closed: the closed box ends exactly at the separator, so the separator and
        // the pane below it lie outside the window.
        separatorTop = box->control(kDetailsSeparatorId)->geometry().top();
        paneEnabledClosed = box->control(kDetailsPaneId)->isEnabled();
        uitest::screenshot(box, QStringLiteral("box_details_closed"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        openLabel = toggle->text();
        openHeight = box->height();
        uitest::screenshot(box, QStringLiteral("box_details_open"));
        QTest::mouseClick(box->controlAs<QPushButton>(1), Qt::LeftButton);
    });
    // The int pointer receives 1 once the user has opened the pane; passing it back opens the next
    // box with the pane already shown.
    const int result =
        ShowDetailsMessageBox("2 files do not match the DVD root.", "Verify",
                              "dir\\a.bin: length differs\r\ndir\\b.bin: missing", 300, 100, &shown, 0x40);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(closedLabel, QStringLiteral("&Details >>"));
    EXPECT_EQ(openLabel, QStringLiteral("<< &Details"));
    EXPECT_EQ(closedHeight, separatorTop);
    EXPECT_GT(openHeight, closedHeight);
    EXPECT_FALSE(paneEnabledClosed);
    EXPECT_EQ(shown, 1);
    // Opened again with the flag set: the pane is shown at once.
    QString text;
    uitest::whenModal([&](QWidget* w) {
        auto* box = static_cast<CQvMessageBox*>(w);
        // The pane holds the details text exactly as passed.
        text = box->itemText(kDetailsPaneId);
        EXPECT_TRUE(box->control(kDetailsPaneId)->isEnabled());
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowDetailsMessageBox("Again.", "Verify", "line", 300, 100, &shown, 0x40), 2);
    EXPECT_EQ(text, QStringLiteral("line"));
}

TEST(LiveBox, WaitBoxIsModelessAndDeletesItselfWhenDestroyed) {
    // Unlike the other Show calls, this one returns at once with a live, modeless window.
    QPointer<CQvMessageBox> box = ShowWaitBox("Parsing input parameters,\nPlease wait ...", nullptr, 0x40, -1);
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    // A wait box has no push buttons among its controls.
    for (const auto& [id, w] : box->controls()) EXPECT_EQ(qobject_cast<QPushButton*>(w), nullptr) << id;
    uitest::screenshot(box, QStringLiteral("box_wait"));
    box->DestroyWindow();
    // DestroyWindow deletes the box object itself, which the QPointer observes by turning null.
    EXPECT_TRUE(box.isNull());
    // The form that cannot return a pointer shows nothing.
    EXPECT_EQ(ShowMessageBox("x", "y", 0, nullptr, kNoButtonsModeless), 0);
}

TEST(LiveBox, LongMessageIsShownWhole) {
    const std::string text(3000, 'm');
    QString shownText;
    uitest::whenModal([&](QWidget* w) {
        // Each StaticText control found is read; the message is expected to arrive in one, all
        // 3000 characters long.
        for (const auto& [id, c] : static_cast<CQvMessageBox*>(w)->controls())
            if (auto* s = dynamic_cast<platform::ui::StaticText*>(c)) shownText = s->text();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    ShowMessageBox(text.c_str(), "Long", 0);
    EXPECT_EQ(shownText.size(), 3000);
}

TEST(LiveBox, FormattedTextIsPaintedByTheBox) {
    uitest::whenModal([](QWidget* w) {
        uitest::screenshot(w, QStringLiteral("box_formatted"));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    // The HTML markup is rendered by the box; the test only keeps a screenshot and expects
    // Escape's 2.
    EXPECT_EQ(ShowMessageBox("<HTML><P>Press <B>OK</B>, then <I>wait</I> for <CODE>fst.bin</CODE>.</P>"
                             "<P>a &lt; b</P></HTML>",
                             "Formatted", 0x31),
              2);
}

TEST(LiveBox, EveryTextOfABoxShowsWhole) {
    struct Case {
        const char* text;
        unsigned type;
        const char* checkBox;
    };
    const Case cases[] = {
        {"File has been changed.\nDo you want to save it before exiting?", 0x33, nullptr},
        {"A different directory is selected for DVD Root directory. User files list will be deleted.\n"
         "Do you want to continue?",
         0x23, "Do not ask again"},
        {"Invalid directory", 0x30, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<platform::ui::ClippedText> clipped;
        uitest::whenModal([&](QWidget* w) {
            // clippedTexts lists each control whose text needs more pixels than it has; each entry
            // becomes a separate failure below.
            clipped = platform::ui::clippedTexts(static_cast<CQvMessageBox*>(w)->controlWidgets());
            QTest::keyClick(w, Qt::Key_Escape);
        });
        ShowMessageBox(c.text, "Caption", c.type, c.checkBox);
        for (const auto& t : clipped)
            ADD_FAILURE() << c.text << ": \"" << t.text.toStdString() << "\" needs " << t.needed << ", has "
                          << t.available;
    }
}
