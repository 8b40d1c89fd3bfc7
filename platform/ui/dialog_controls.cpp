// The dialog template's control factory: the widget that stands for one control of a template,
// chosen by the control's kind and style.
#include "platform/ui/dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include "platform/ui/controls.h"
#include "platform/ui/mask_edit.h"
#include "platform/ui/report_list.h"
#include "platform/ui/static_text.h"

namespace platform::ui {

// Makes one control's widget as a child of the dialog and returns it; every kind in the switch
// yields a widget. `group` is shared across the calls made in template order, so consecutive radio
// buttons join the same QButtonGroup until a control with the Group style starts a new run.
QWidget* Dialog::makeControl(const ControlSpec& c, QButtonGroup*& group) {
    const QString text = QString::fromStdString(c.text);
    const bool tabStop = (c.style & ws::TabStop) != 0;
    // Only the low word is read for class-specific bits (button type, edit and static flags);
    // window bits such as TabStop, Group, HScroll and VScroll are tested on the full style.
    const std::uint32_t low = c.style & 0xFFFF;
    // A Group-style control ends the current radio run. For example, with radios A and B followed
    // by a Group-flagged radio C, A and B share one group and C opens a new one.
    if (c.style & ws::Group) group = nullptr;
    QWidget* w = nullptr;
    switch (c.kind) {
        case ControlKind::Button: {
            const std::uint32_t type = low & bs::TypeMask;
            if (type == bs::CheckBox || type == bs::AutoCheckBox) {
                w = new QCheckBox(text, this);
            } else if (type == bs::RadioButton || type == bs::AutoRadioButton) {
                auto* radio = new QRadioButton(text, this);
                // Exclusivity comes only from the button group. Qt's own auto-exclusive rule would
                // join every radio button of the same parent, here the whole dialog, into one set.
                radio->setAutoExclusive(false);
                if (!group) {
                    group = new QButtonGroup(this);
                    group->setExclusive(true);
                }
                group->addButton(radio);
                w = radio;
            } else if (type == bs::GroupBox) {
                auto* box = new QGroupBox(text, this);
                // The group box only draws a frame: it takes no focus, and clicks pass through to
                // the controls placed inside its rectangle.
                box->setFocusPolicy(Qt::NoFocus);
                box->setAttribute(Qt::WA_TransparentForMouseEvents);
                w = box;
            } else if (type == bs::OwnerDraw) {
                auto* face = new OwnerDrawButton(text, this);
                // Without a tab stop, an owner-draw button cannot be focused even by a click,
                // which is why it is left out of the shared policy below.
                face->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
                w = face;
            } else {
                auto* button = new QPushButton(text, this);
                button->setAutoDefault(false);
                // Only the template's default push button is made default, so it is the one
                // defaultButtonId finds.
                button->setDefault(type == bs::DefPushButton);
                w = button;
            }
            // The other buttons can still get the focus from a click when they are not tab stops.
            if (!dynamic_cast<QGroupBox*>(w) && !dynamic_cast<OwnerDrawButton*>(w))
                w->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            break;
        }
        case ControlKind::Edit:
            if (low & es::Multiline) {
                auto* edit = new QPlainTextEdit(this);
                edit->setPlainText(text);
                edit->setReadOnly((low & es::ReadOnly) != 0);
                // HScroll turns wrapping off, so long lines scroll sideways; without it, lines
                // wrap at the widget's width.
                edit->setLineWrapMode((c.style & ws::HScroll) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
                edit->setVerticalScrollBarPolicy((c.style & ws::VScroll) ? Qt::ScrollBarAlwaysOn
                                                                         : Qt::ScrollBarAsNeeded);
                // Tab moves on to the next control instead of inserting a tab character, which
                // keeps the template's tab order.
                edit->setTabChangesFocus(true);
                w = edit;
            } else {
                auto* edit = new QLineEdit(text, this);
                edit->setReadOnly((low & es::ReadOnly) != 0);
                if (low & es::Right) edit->setAlignment(Qt::AlignRight);
                w = edit;
            }
            w->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            break;
        case ControlKind::MaskEdit: {
            // The mask edit is given the low style word and reads its own flags from it.
            auto* edit = new MaskEdit(this, low);
            edit->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            w = edit;
            break;
        }
        case ControlKind::Static: {
            const std::uint32_t type = low & ss::TypeMask;
            if (type == ss::Icon) {
                // An icon static is built from the title's resource number, not from its text.
                w = new IconLabel(c.titleOrdinal, this);
            } else if (type == ss::EtchedHorz) {
                auto* line = new QFrame(this);
                line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
                line->setLineWidth(1);
                w = line;
            } else {
                Qt::Alignment align = Qt::AlignLeft;
                if (type == ss::Center)
                    align = Qt::AlignHCenter;
                else if (type == ss::Right)
                    align = Qt::AlignRight;
                // Any other static type is made without word wrapping.
                const bool wrap = type == ss::Left || type == ss::Center || type == ss::Right;
                w = new StaticText(text, align, (low & ss::NoPrefix) == 0, wrap, this);
            }
            w->setFocusPolicy(Qt::NoFocus);
            break;
        }
        case ControlKind::ListBox: {
            w = new QListWidget(this);
            w->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            break;
        }
        case ControlKind::ComboBox: {
            auto* combo = new QComboBox(this);
            // Only a value of 2 in the two low style bits gives an editable combo; every other
            // value gives a list the user cannot type into.
            combo->setEditable((low & 0x3) == 0x2);
            w = combo;
            w->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            break;
        }
        // The low style bit picks a vertical bar. The scroll bar keeps Qt's default focus policy.
        case ControlKind::ScrollBar: w = new QScrollBar((low & 1) ? Qt::Vertical : Qt::Horizontal, this); break;
        case ControlKind::SpinButton: {
            auto* spin = new SpinButton(this);
            // Style bit 0x20 turns on the arrow keys.
            spin->setArrowKeys((low & 0x20) != 0);
            w = spin;
            break;
        }
        case ControlKind::ReportList: {
            auto* list = new ReportList(this, low);
            list->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            w = list;
            break;
        }
        case ControlKind::TabHost: {
            auto* host = new TabHost(this);
            // The focus policy is set on the tab bar, the part that takes keyboard focus; the host
            // keeps its own default.
            host->tabBar()->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            w = host;
            break;
        }
        case ControlKind::ProgressBar:
            w = new ProgressBar(this);
            w->setFocusPolicy(Qt::NoFocus);
            break;
        case ControlKind::Unknown:
            // An unknown class becomes an empty widget that takes no focus; a program's control
            // can take it over by id with attachControl.
            w = new QWidget(this);
            w->setFocusPolicy(Qt::NoFocus);
            break;
    }
    return w;
}

}  // namespace platform::ui
