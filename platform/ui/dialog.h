// Dialogs built from templates (typed or binary) with absolute geometry: dialog units are turned
// into pixels with the dialog font's base units; controls are made in template order, which is the
// tab order; each control carries its id ("kitId") and its dialog-unit rectangle ("kitRect") as
// properties and is found by id.
//
// Keys as the kit's dialogs handle them: Enter sends the focused push button's id, else the default
// push button's id, else 1; Esc and the close box send 2; F1 sends the help command (57670) to the
// top-level dialog. A button's mnemonic works with Alt and, while the focus is on no control that
// takes characters (a button, a tab bar), also as the plain letter. Qt's auto-default buttons are off. Commands and
// notifications go to onCommand(id, code): the dialog's command table first, then 1 -> onOK, 2 -> onCancel, then the
// next target (the application).
//
// A derived control (a field or list class of the program) takes over a template's control by id
// with attachControl: it keeps the id, the rectangle, the tab order and the notifications, and the
// template's plain control goes. A control that is deleted leaves the dialog's list of controls.
//
// Labels whose text would not show whole at the template's rectangle are widened into the room
// beside them when the dialog is built (text_fit.h).
#pragma once

#include <QButtonGroup>
#include <QDialog>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/command_target.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/text_metrics.h"

namespace platform::ui {

// The help commands and the base of the help contexts of dialogs (0x20000 plus the help id).
inline constexpr int kHelpCommand = 57670;
inline constexpr int kHelpFinderCommand = 57667;
inline constexpr int kDefaultHelpCommand = 57671;
inline constexpr unsigned long kHelpContextBase = 0x20000;

class Dialog : public QDialog, public CommandTarget {
public:
    explicit Dialog(const DialogSpec& spec, QWidget* parent = nullptr);
    // From the binary form; a template that does not parse gives a dialog with isBuilt() false.
    Dialog(const std::uint8_t* binaryTemplate, std::size_t size, QWidget* parent = nullptr);
    // From the template registered under templateId (resource_registry.h), which is also the
    // dialog's help id; an id without a template gives a dialog with isBuilt() false.
    explicit Dialog(int templateId, QWidget* parent = nullptr);
    ~Dialog() override;

    bool isBuilt() const { return built_; }
    const DialogSpec& spec() const { return spec_; }

    // Removes, then adds window styles of a top-level dialog: with ThickFrame the dialog can be
    // resized (without, it is fixed at its present size), with MaximizeBox as well it gets the
    // maximise button. The window keeps its place and size. True when the style changed. A shown
    // window keeps its frame: a change that needs another one (the maximise button) answers false
    // and changes nothing until the window is hidden. On a dialog not built yet (built later from
    // a registered template) the change is kept and applied over the template's style: the window
    // has it from its first show.
    bool modifyStyle(std::uint32_t remove, std::uint32_t add);
    // The client size, kept fixed when the dialog cannot be resized.
    void setClientSize(const QSize& size);

    // Runs the dialog modally over its parent: onInitDialog, centred over the parent (or the
    // screen), then the loop; returns the result given to endDialog, -1 when it was not built.
    int doModal();
    // Shows the dialog modeless: onInitDialog, then shown (centred with the centre style, else at
    // the template position); with `shown` false it is placed but left hidden, for its owner to
    // show. False when it was not built.
    bool createModeless(bool shown = true);
    // Modal: ends the loop with result. Modeless: hides the window.
    void endDialog(int result);
    // Destroys a modeless dialog's window: onDestroy, hidden, and with auto-delete the object is
    // deleted (at once, or after the current event when called from inside its own handling).
    void destroyWindow();
    void setAutoDelete(bool on) { autoDelete_ = on; }
    bool autoDelete() const { return autoDelete_; }
    bool isModal() const { return modalRun_; }
    // The window has been destroyed (destroyWindow).
    bool windowDestroyed() const { return destroyed_; }

    QWidget* control(int id) const;
    template <class T>
    T* controlAs(int id) const {
        return dynamic_cast<T*>(control(id));
    }
    const std::vector<std::pair<int, QWidget*>>& controls() const { return controls_; }
    std::vector<QWidget*> controlWidgets() const;
    static int controlId(const QWidget* widget);
    // The template style of a control (0 when there is none of that id).
    std::uint32_t controlStyle(int id) const;

    // `control` takes the place of the control `id` (see above); the dialog becomes its parent.
    // False, and nothing changes, when the dialog has no control of that id.
    bool attachControl(int id, QWidget* control);

    QString itemText(int id) const;
    void setItemText(int id, const QString& text);
    bool isChecked(int id) const;
    void setChecked(int id, bool on);
    void enableItem(int id, bool on);
    void showItem(int id, bool on);
    // The id of the first visible default push button, or 0 when there is none.
    int defaultButtonId() const;

    BaseUnits baseUnits() const { return units_; }
    // A dialog-unit rectangle (x, y, cx, cy) in pixels.
    QRect mapDialogRect(int x, int y, int cx, int cy) const;

    // Routes a command or notification as a control would.
    bool sendCommand(int id, int code = 0) { return onCommand(id, code); }
    using CommandTarget::onCommand;  // the table's entries
    bool onCommand(int id, int code) override;

    // The help id (the template id of a registered template).
    int helpId() const { return helpId_; }
    // Command help: with context 0 the dialog's own, kHelpContextBase plus the help id; shows the
    // application's help on the context and answers true; false when there is no context.
    virtual bool onCommandHelp(unsigned long context);
    // The window help chain: command help is asked of the window with the mouse capture, then of
    // the window with the focus and each of its parents in turn; the first that answers shows
    // help. When none does, the default help command is sent to this dialog.
    void windowHelp();

protected:
    // A dialog that is built later, from a registered template (buildFromTemplate).
    explicit Dialog(QWidget* parent);
    bool buildFromTemplate(int templateId);

    // After the controls exist, before the dialog shows; true: the focus goes to the first control
    // in tab order; false: the dialog has set the focus itself.
    virtual bool onInitDialog();
    virtual void onOK();
    virtual void onCancel();
    // The close box; the base sends the Cancel command.
    virtual void onClose();
    // Called by an onInitDialog that has placed the window itself: createModeless then leaves it
    // where it is.
    void keepPlacement() { placedByInit_ = true; }
    // The window is being destroyed.
    virtual void onDestroy() {}

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void reject() override;
    void accept() override;

private:
    void build();
    QWidget* makeControl(const ControlSpec& c, QButtonGroup*& group);
    void wireNotifications(QWidget* control, int id);
    void watchControl(QWidget* control);
    void applyFrameStyle();
    bool handleDialogKey(QKeyEvent* key);
    // A letter or digit typed without Ctrl, Alt or Meta while no control that takes characters has
    // the focus presses the enabled, visible button whose mnemonic it is; false when none is.
    bool pressMnemonicButton(QKeyEvent* key);
    void focusFirstTabStop();
    void placeForShow(bool modal);

    DialogSpec spec_;
    bool built_ = false;
    QFont font_;
    BaseUnits units_;
    std::vector<std::pair<int, QWidget*>> controls_;
    bool autoDelete_ = false;
    bool modalRun_ = false;
    bool destroyed_ = false;
    int eventDepth_ = 0;
    int helpId_ = 0;
    bool placedByInit_ = false;
    // Style changes asked for before the dialog was built from its template.
    std::uint32_t styleRemoved_ = 0;
    std::uint32_t styleAdded_ = 0;
    // Context of the connections that follow the controls' lifetimes; it goes before the widgets.
    std::unique_ptr<QObject> guard_ = std::make_unique<QObject>();
};

}  // namespace platform::ui
