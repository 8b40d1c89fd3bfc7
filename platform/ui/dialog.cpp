/*
 * Builds a dialog from a DialogSpec, given directly, parsed from a binary template or looked up by
 * template id, turning each control spec into a widget placed in dialog units. Each control's Qt
 * signals become (id, code) notifications sent through the virtual onCommand, and an id-to-widget
 * list kept in template order serves the item accessors, attachControl, focus and key handling.
 * Return, Enter, Escape and F1 are caught by an event filter on every control and by keyPressEvent
 * and become commands; unmodified letters press the button whose mnemonic matches. Modal runs
 * place, initialise and exec; modeless ones place, initialise and show; endDialog ends either, and
 * destroyWindow defers its delete while an event is being handled. Style changes asked for before
 * a template is built are recorded and applied when buildFromTemplate builds it.
 */
#include "platform/ui/dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>

#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/mask_edit.h"
#include "platform/ui/report_list.h"
#include "platform/ui/resource_registry.h"
#include "platform/ui/static_text.h"
#include "platform/ui/text_fit.h"
#include "platform/ui/window_helpers.h"

namespace platform::ui {

namespace {
// Properties stored on each control: its id, its template rectangle in dialog units and its style
// bits, read back by controlId, controlStyle, attachControl, focusFirstTabStop and the Return key.
const char* const kIdProperty = "kitId";
const char* const kRectProperty = "kitRect";
const char* const kStyleProperty = "kitStyle";

bool isPushButton(const QWidget* w) { return qobject_cast<const QPushButton*>(w) != nullptr; }
}  // namespace

Dialog::Dialog(const DialogSpec& spec, QWidget* parent) : QDialog(parent), spec_(spec) {
    built_ = true;
    build();
}

// When the template does not parse, the dialog stays unbuilt: doModal returns -1 and
// createModeless returns false.
Dialog::Dialog(const std::uint8_t* binaryTemplate, std::size_t size, QWidget* parent) : QDialog(parent) {
    if (auto parsed = parseDialogTemplate(binaryTemplate, size)) {
        spec_ = std::move(*parsed);
        built_ = true;
        build();
    }
}

// An unknown template id leaves the dialog unbuilt, as buildFromTemplate returns false.
Dialog::Dialog(int templateId, QWidget* parent) : QDialog(parent) { buildFromTemplate(templateId); }

// Builds nothing; buildFromTemplate builds later, after any modifyStyle calls have been recorded.
Dialog::Dialog(QWidget* parent) : QDialog(parent) {}

Dialog::~Dialog() = default;

bool Dialog::buildFromTemplate(int templateId) {
    // A dialog builds at most once; any later call returns false.
    if (built_) return false;
    const DialogSpec* spec = findDialogTemplate(templateId);
    if (!spec) return false;
    spec_ = *spec;
    // The recorded removals and additions change this copy of the style, not the registered
    // template.
    spec_.style = (spec_.style & ~styleRemoved_) | styleAdded_;
    // The template id doubles as the help id that onCommandHelp falls back on.
    helpId_ = templateId;
    built_ = true;
    build();
    return true;
}

namespace {

Qt::WindowFlags windowFlagsFor(std::uint32_t style) {
    // A child dialog becomes a plain widget with no frame of its own.
    if (style & ws::Child) return Qt::Widget;
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    // Every bit of the Caption mask must be set for a title bar; otherwise the window is
    // frameless.
    if ((style & ws::Caption) == ws::Caption)
        flags |= Qt::WindowTitleHint;
    else
        flags |= Qt::FramelessWindowHint;
    if (style & ws::SysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // A maximize button needs both a thick frame and MaximizeBox.
    if (style & ws::ThickFrame && style & ws::MaximizeBox) flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

}  // namespace

void Dialog::build() {
    // The template's font is used only with SetFont, a face and a positive size. units_ comes from
    // the chosen font, so every dialog-unit size below depends on it.
    if (spec_.style & ds::SetFont && !spec_.fontFace.empty() && spec_.fontPoints > 0)
        font_ = makeFont(QString::fromStdString(spec_.fontFace), spec_.fontPoints);
    else
        font_ = defaultDialogFont();
    setFont(font_);
    units_ = dialogBaseUnits(font_);

    setWindowFlags(windowFlagsFor(spec_.style));
    setSizeGripEnabled(false);
    setWindowTitle(escapeWindowTitle(QString::fromStdString(spec_.caption)));
    setClientSize(mapDialogRect(0, 0, spec_.cx, spec_.cy).size());

    QButtonGroup* group = nullptr;
    QWidget* pendingMnemonic = nullptr;
    QWidget* previous = nullptr;
    for (const ControlSpec& c : spec_.controls) {
        QWidget* w = makeControl(c, group);
        // A spec that makes no widget is skipped and never listed.
        if (!w) continue;
        w->setProperty(kIdProperty, c.id);
        w->setProperty(kRectProperty, QRect(c.x, c.y, c.cx, c.cy));
        w->setProperty(kStyleProperty, static_cast<qulonglong>(c.style));
        QRect place = mapDialogRect(c.x, c.y, c.cx, c.cy);
        // A drop-down combo box's height in a template is that of its dropped list; the box
        // itself is as high as its font needs.
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && (c.style & 0x3) != 0x1)
            place.setHeight(combo->sizeHint().height());
        w->setGeometry(place);
        // A control without the Visible style bit starts hidden.
        if (c.style & ws::Disabled) w->setEnabled(false);
        w->setVisible((c.style & ws::Visible) != 0);
        // The filter lets Return, Enter, Escape and F1 reach handleDialogKey before the control
        // can use them.
        w->installEventFilter(this);
        // Notifications are wired after the widget is set up, so setting its state here sends no
        // commands.
        wireNotifications(w, c.id);
        watchControl(w);
        // controls_ keeps template order, which decides the first tab stop, the default button and
        // which button a mnemonic presses.
        controls_.emplace_back(c.id, w);
        // A label's mnemonic moves the focus to the next control that takes the focus.
        if (pendingMnemonic && w->focusPolicy() != Qt::NoFocus) {
            auto* label = static_cast<StaticText*>(pendingMnemonic);
            auto* shortcut = new QShortcut(QKeySequence::mnemonic(label->text()), this);
            QObject::connect(shortcut, &QShortcut::activated, w, [w] { w->setFocus(Qt::ShortcutFocusReason); });
            pendingMnemonic = nullptr;
        }
        // A prefixed label with a mnemonic, such as "&Name:", is remembered; the next focusable
        // control, say an edit, is then focused by Alt+N.
        if (auto* label = dynamic_cast<StaticText*>(w);
            label && label->prefix() && !QKeySequence::mnemonic(label->text()).isEmpty())
            pendingMnemonic = w;
        // The tab order follows template order among focusable controls.
        if (previous && w->focusPolicy() != Qt::NoFocus) QWidget::setTabOrder(previous, w);
        if (w->focusPolicy() != Qt::NoFocus) previous = w;
    }
    fitLabelTexts(controlWidgets());
}

void Dialog::setClientSize(const QSize& size) {
    // Resizable and child dialogs lift the size limits and just resize; any other dialog gets a
    // fixed size the user cannot drag.
    if (spec_.style & ws::ThickFrame || spec_.style & ws::Child) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(size);
    } else {
        setFixedSize(size);
    }
}

void Dialog::applyFrameStyle() {
    // The geometry is read before the flags change and set again after, since re-creating the
    // native window may move or resize it.
    const QRect place = geometry();
    const Qt::WindowFlags flags = windowFlagsFor(spec_.style);
    // Only ever on a hidden window (modifyStyle): new flags re-create the native window.
    if (windowFlags() != flags) setWindowFlags(flags);
    setClientSize(place.size());
    setGeometry(place);
}

bool Dialog::modifyStyle(std::uint32_t remove, std::uint32_t add) {
    if (!built_) {
        // Before building, calls accumulate, and the later call wins: removing Child and then
        // adding it leaves nothing removed and Child added.
        styleRemoved_ = (styleRemoved_ | remove) & ~add;
        styleAdded_ = (styleAdded_ & ~remove) | add;
        return true;
    }
    const std::uint32_t style = (spec_.style & ~remove) | add;
    // False when the style would not change.
    if (style == spec_.style) return false;
    // A shown window keeps its frame: new window flags unmap the window and map it again, and a
    // window manager that is still handling the first map may lose the second one.
    const bool topLevel = !(style & ws::Child);
    // Refused with false; the style stays as it was.
    if (topLevel && isVisible() && windowFlagsFor(style) != windowFlags()) return false;
    spec_.style = style;
    // A child dialog's style is only stored: it has no frame to change.
    if (topLevel) applyFrameStyle();
    return true;
}

void Dialog::wireNotifications(QWidget* control, int id) {
    // Notifications go through the virtual onCommand, so overrides and the table see them before
    // the next target.
    auto notifier = [this, id](int code) { onCommand(id, code); };
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        QObject::connect(box, &QCheckBox::clicked, this, [notifier] { notifier(notify::Clicked); });
    } else if (auto* radio = qobject_cast<QRadioButton*>(control)) {
        QObject::connect(radio, &QRadioButton::clicked, this, [notifier] { notifier(notify::Clicked); });
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        QObject::connect(button, &QPushButton::clicked, this, [notifier] { notifier(notify::Clicked); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QObject::connect(edit, &QLineEdit::textChanged, this, [notifier] { notifier(notify::Changed); });
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
        QObject::connect(text, &QPlainTextEdit::textChanged, this, [notifier] { notifier(notify::Changed); });
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        // Qt raises these signals for changes made by the program too, so those also notify.
        QObject::connect(list, &QListWidget::currentRowChanged, this, [notifier](int) { notifier(notify::SelChange); });
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        QObject::connect(combo, &QComboBox::currentIndexChanged, this,
                         [notifier](int) { notifier(notify::SelChange); });
    } else if (auto* spin = dynamic_cast<SpinButton*>(control)) {
        spin->setNotify(notifier);
    } else if (auto* report = dynamic_cast<ReportList*>(control)) {
        report->setNotify(notifier);
    } else if (auto* host = dynamic_cast<TabHost*>(control)) {
        host->setNotify(notifier);
    }
}

void Dialog::watchControl(QWidget* control) {
    // guard_ is the connection's context, so the handler stops once guard_ is destroyed; until
    // then a destroyed control leaves the list and control() never returns it.
    QObject::connect(control, &QObject::destroyed, guard_.get(), [this, control] {
        controls_.erase(
            std::remove_if(controls_.begin(), controls_.end(),
                           [control](const std::pair<int, QWidget*>& entry) { return entry.second == control; }),
            controls_.end());
    });
}

std::vector<QWidget*> Dialog::controlWidgets() const {
    std::vector<QWidget*> out;
    out.reserve(controls_.size());
    for (const auto& [id, w] : controls_) out.push_back(w);
    return out;
}

std::uint32_t Dialog::controlStyle(int id) const {
    QWidget* w = control(id);
    // 0 for an id with no control.
    return w ? static_cast<std::uint32_t>(w->property(kStyleProperty).toULongLong()) : 0;
}

bool Dialog::attachControl(int id, QWidget* control) {
    // False for a null control or an unknown id; true with nothing done when the control already
    // fills the slot.
    if (!control) return false;
    auto entry = std::find_if(controls_.begin(), controls_.end(),
                              [id](const std::pair<int, QWidget*>& e) { return e.first == id; });
    if (entry == controls_.end()) return false;
    QWidget* slot = entry->second;
    if (slot == control) return true;
    QWidget* parent = slot->parentWidget();
    if (control->parentWidget() != parent) control->setParent(parent);
    for (const char* name : {kIdProperty, kRectProperty, kStyleProperty})
        control->setProperty(name, slot->property(name));
    control->setGeometry(slot->geometry());
    control->setEnabled(slot->isEnabled());
    control->setFocusPolicy(slot->focusPolicy());
    // isHidden copies the slot's own hidden state even while the dialog itself is not yet shown.
    control->setVisible(!slot->isHidden());
    control->stackUnder(slot);
    // In the focus chain the control follows its slot, and keeps that place once the slot goes.
    if (slot->focusPolicy() != Qt::NoFocus) QWidget::setTabOrder(slot, control);
    control->installEventFilter(this);
    wireNotifications(control, id);
    watchControl(control);
    // The entry points at the new control before the slot is deleted: the slot's destroyed handler
    // then finds no entry holding it, and the iterator is not used after the delete.
    entry->second = control;
    slot->removeEventFilter(this);
    delete slot;
    return true;
}

QRect Dialog::mapDialogRect(int x, int y, int cx, int cy) const {
    // Each edge is mapped on its own and sizes are differences, so controls that meet in dialog
    // units also meet in pixels: x 0 with cx 5 and x 5 share the edge mapped from 5.
    const int left = dluToPixelsX(x, units_);
    const int top = dluToPixelsY(y, units_);
    const int right = dluToPixelsX(x + cx, units_);
    const int bottom = dluToPixelsY(y + cy, units_);
    return QRect(left, top, right - left, bottom - top);
}

QWidget* Dialog::control(int id) const {
    // With duplicate ids the first control in template order answers.
    for (const auto& [cid, w] : controls_)
        if (cid == id) return w;
    return nullptr;
}

int Dialog::controlId(const QWidget* widget) {
    // 0 for null or for a widget this dialog did not create or attach.
    if (!widget) return 0;
    QVariant v = widget->property(kIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

QString Dialog::itemText(int id) const {
    QWidget* w = control(id);
    if (auto* b = dynamic_cast<QAbstractButton*>(w)) return b->text();
    if (auto* e = dynamic_cast<MaskEdit*>(w)) return e->text();
    if (auto* e = dynamic_cast<QLineEdit*>(w)) return e->text();
    if (auto* e = dynamic_cast<QPlainTextEdit*>(w)) return e->toPlainText();
    if (auto* s = dynamic_cast<StaticText*>(w)) return s->text();
    if (auto* o = dynamic_cast<OwnerDrawButton*>(w)) return o->text();
    if (auto* g = dynamic_cast<QGroupBox*>(w)) return g->title();
    if (auto* c = dynamic_cast<QComboBox*>(w)) return c->currentText();
    // An empty string for an unknown id or a control of another type.
    return QString();
}

void Dialog::setItemText(int id, const QString& text) {
    QWidget* w = control(id);
    if (auto* b = dynamic_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* e = dynamic_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* e = dynamic_cast<QPlainTextEdit*>(w))
        e->setPlainText(text);
    else if (auto* s = dynamic_cast<StaticText*>(w))
        s->setText(text);
    else if (auto* o = dynamic_cast<OwnerDrawButton*>(w))
        o->setText(text);
    else if (auto* g = dynamic_cast<QGroupBox*>(w))
        g->setTitle(text);
    else if (auto* c = dynamic_cast<QComboBox*>(w))
        c->setEditText(text);
}

bool Dialog::isChecked(int id) const {
    auto* b = dynamic_cast<QAbstractButton*>(control(id));
    return b && b->isChecked();
}

void Dialog::setChecked(int id, bool on) {
    if (auto* b = dynamic_cast<QAbstractButton*>(control(id))) {
        // The button is made checkable first so that setChecked also takes on a plain push button.
        b->setCheckable(true);
        b->setChecked(on);
    }
}

void Dialog::enableItem(int id, bool on) {
    if (QWidget* w = control(id)) w->setEnabled(on);
}

void Dialog::showItem(int id, bool on) {
    if (QWidget* w = control(id)) w->setVisible(on);
}

// The first visible default push button in template order; 0 when there is none.
int Dialog::defaultButtonId() const {
    for (const auto& [id, w] : controls_) {
        auto* button = qobject_cast<QPushButton*>(w);
        if (button && button->isDefault() && !button->isHidden()) return id;
    }
    return 0;
}

// True tells the show path to focus the first tab stop; an override that sets the focus itself
// returns false.
bool Dialog::onInitDialog() { return true; }

void Dialog::onOK() { endDialog(IdOk); }

void Dialog::onCancel() { endDialog(IdCancel); }

// The close box acts as a Cancel click through onCommand, so a handler for IdCancel decides what
// happens.
void Dialog::onClose() { onCommand(IdCancel, notify::Clicked); }

bool Dialog::onCommandHelp(unsigned long context) {
    // Context 0 falls back to kHelpContextBase plus the template id; with neither, false lets the
    // caller look further. True is returned even with no Application instance.
    if (context == 0 && helpId_ != 0) context = kHelpContextBase + static_cast<unsigned long>(helpId_);
    if (context == 0) return false;
    if (Application* app = Application::instance()) app->showHelp(HelpService::Command::Context, context);
    return true;
}

void Dialog::windowHelp() {
    std::vector<QWidget*> chain;
    // The mouse grabber is asked first, then the focus widget and each of its ancestors; the first
    // dialog whose onCommandHelp answers ends the search, otherwise the default help command is
    // sent.
    if (QWidget* capture = QWidget::mouseGrabber()) chain.push_back(capture);
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) chain.push_back(w);
    for (QWidget* w : chain)
        if (auto* dialog = dynamic_cast<Dialog*>(w); dialog && dialog->onCommandHelp(0)) return;
    onCommand(kDefaultHelpCommand, notify::Clicked);
}

bool Dialog::onCommand(int id, int code) {
    // The table answers first, so a handler for IdOk or IdCancel takes the place of onOK or
    // onCancel; unhandled commands go to the next target.
    if (handleCommand(id, code)) return true;
    if (code == notify::Clicked) {
        if (id == IdOk) {
            onOK();
            return true;
        }
        if (id == IdCancel) {
            onCancel();
            return true;
        }
    }
    return routeCommand(nextTarget(), id, code);
}

void Dialog::focusFirstTabStop() {
    for (const auto& [id, w] : controls_) {
        const auto style = w->property(kStyleProperty).toULongLong();
        // The first control in template order with the TabStop style that is enabled, not hidden
        // and focusable.
        if ((style & ws::TabStop) && w->isEnabled() && !w->isHidden() && w->focusPolicy() != Qt::NoFocus) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void Dialog::placeForShow(bool modal) {
    // A child dialog is placed by its parent. A modal dialog is centred over its owner's window; a
    // modeless one with the Center style is passed no owner; otherwise the template's x and y, in
    // dialog units, are taken from the owner's top-left corner.
    if (spec_.style & ws::Child) return;
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (modal || (spec_.style & ds::Center)) {
        CenterWindow(this, modal ? owner : nullptr);
    } else {
        QPoint origin = owner ? owner->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
        move(origin + QPoint(dluToPixelsX(spec_.x, units_), dluToPixelsY(spec_.y, units_)));
    }
}

int Dialog::doModal() {
    // -1 when no template was built.
    if (!built_) return -1;
    // modalRun_ makes endDialog call done(), which ends exec().
    modalRun_ = true;
    setModal(true);
    setWindowModality(Qt::ApplicationModal);
    // The window stands where it will show before its initialisation, which may measure or move it
    // (a box zooms open to its place), and is placed again for the size it has after it.
    placeForShow(true);
    if (onInitDialog()) focusFirstTabStop();
    placeForShow(true);
    const int result = exec();
    modalRun_ = false;
    return result;
}

bool Dialog::createModeless(bool shown) {
    if (!built_) return false;
    modalRun_ = false;
    // When placedByInit_ is set during onInitDialog, the second placement is skipped and the
    // position set there stands.
    placedByInit_ = false;
    placeForShow(false);
    if (onInitDialog()) focusFirstTabStop();
    if (!placedByInit_) placeForShow(false);
    if (shown) show();
    return true;
}

void Dialog::endDialog(int result) {
    // A modal run ends exec with the result; a modeless dialog stores the result and is only
    // hidden.
    if (modalRun_)
        done(result);
    else {
        setResult(result);
        hide();
    }
}

void Dialog::destroyWindow() {
    // A second call does nothing, so onDestroy runs once.
    if (destroyed_) return;
    destroyed_ = true;
    onDestroy();
    hide();
    if (autoDelete_) {
        // While an event is being handled (eventDepth_ above 0) the delete waits for the event
        // loop, so no running handler is left inside a deleted object.
        if (eventDepth_ > 0)
            deleteLater();
        else
            delete this;
    }
}

bool Dialog::event(QEvent* event) {
    // A deferred delete ends the object inside the base's handling: nothing of it may be touched
    // afterwards.
    if (event->type() == QEvent::DeferredDelete) return QDialog::event(event);
    // eventDepth_ counts nested event handling for destroyWindow.
    ++eventDepth_;
    const bool handled = QDialog::event(event);
    --eventDepth_;
    return handled;
}

bool Dialog::handleDialogKey(QKeyEvent* key) {
    // Keys with Ctrl, Alt or Meta are left to the controls.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    switch (key->key()) {
        case Qt::Key_Escape: onCommand(IdCancel, notify::Clicked); return true;
        case Qt::Key_F1: {
            // F1 goes to the top-level dialog when this dialog sits inside one.
            auto* top = dynamic_cast<Dialog*>(window());
            routeCommand(top ? top : this, kHelpCommand, notify::Clicked);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            QWidget* focus = focusWidget();
            if (auto* edit = dynamic_cast<QPlainTextEdit*>(focus)) {
                const auto style = edit->property(kStyleProperty).toULongLong();
                // A writable multi-line edit with WantReturn keeps Return for a new line.
                if (style & es::WantReturn && !edit->isReadOnly()) return false;
            }
            int id = 0;
            // A focused, enabled push button wins; then the default button, where a disabled one
            // swallows the key; then IdOk. With the focus in an edit and an enabled default button
            // of id 12, this sends onCommand(12, Clicked).
            if (focus && isPushButton(focus) && focus->isEnabled()) id = controlId(focus);
            if (id == 0) {
                id = defaultButtonId();
                if (id != 0) {
                    QWidget* button = control(id);
                    if (button && !button->isEnabled()) return true;
                }
            }
            if (id == 0) id = IdOk;
            onCommand(id, notify::Clicked);
            return true;
        }
        default: return false;
    }
}

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
    // The filter sits on every control, so these keys are seen before the focused control handles
    // them.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape ||
            key->key() == Qt::Key_F1) {
            if (handleDialogKey(key)) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool Dialog::pressMnemonicButton(QKeyEvent* key) {
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString typed = key->text();
    // Only a single letter or digit typed without modifiers can press a button.
    if (typed.size() != 1 || !typed.front().isLetterOrNumber()) return false;
    // A control that takes characters keeps them: only a button, a tab bar or no control at all
    // may have the focus.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != this && !qobject_cast<QAbstractButton*>(focus) && !qobject_cast<QTabBar*>(focus))
        return false;
    // The wanted mnemonic is Alt plus the key: S for a button labelled "&Save".
    const QKeySequence wanted(QKeyCombination(Qt::AltModifier, static_cast<Qt::Key>(key->key())));
    for (const auto& [id, w] : controls_) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        // The first visible, enabled match in template order is clicked, which also sends its
        // Clicked notification.
        if (!button || !button->isVisible() || !button->isEnabled()) continue;
        if (QKeySequence::mnemonic(button->text()) != wanted) continue;
        button->click();
        return true;
    }
    return false;
}

void Dialog::keyPressEvent(QKeyEvent* event) {
    // Dialog keys come first, then mnemonics, then the base's own handling.
    if (handleDialogKey(event)) return;
    if (pressMnemonicButton(event)) return;
    QDialog::keyPressEvent(event);
}

void Dialog::closeEvent(QCloseEvent* event) {
    // The close box is the Cancel command; the command decides whether the dialog ends.
    event->ignore();
    // A hidden dialog that is closed sends no Cancel command.
    if (isVisible()) onClose();
}

// Qt's reject and accept become OK and Cancel clicks through onCommand, so tables and overrides
// decide instead of the base ending the dialog.
void Dialog::reject() { onCommand(IdCancel, notify::Clicked); }

void Dialog::accept() { onCommand(IdOk, notify::Clicked); }

}  // namespace platform::ui
