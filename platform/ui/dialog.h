// Dialogs built from templates (typed or binary) with absolute geometry: dialog units are turned
// into pixels with the dialog font's base units; controls are made in template order, which is the
// tab order; each control carries its id ("kitId") and its dialog-unit rectangle ("kitRect") as
// properties and is found by id.
//
// Keys as the kit's dialogs handle them: Enter sends the focused push button's id, else the default
// push button's id, else 1; Esc and the close box send 2. Qt's auto-default buttons are off.
// Commands and notifications go to onCommand(id, code): the dialog's command table first, then
// 1 -> onOK, 2 -> onCancel, then the next target (the application).
#pragma once

#include <QButtonGroup>
#include <QDialog>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/ui/command_target.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/text_metrics.h"

namespace platform::ui {

class Dialog : public QDialog, public CommandTarget {
public:
    explicit Dialog(const DialogSpec& spec, QWidget* parent = nullptr);
    // From the binary form; a template that does not parse gives a dialog with isBuilt() false.
    Dialog(const std::uint8_t* binaryTemplate, std::size_t size, QWidget* parent = nullptr);
    ~Dialog() override;

    bool isBuilt() const { return built_; }
    const DialogSpec& spec() const { return spec_; }

    // Runs the dialog modally over its parent: onInitDialog, centred over the parent (or the
    // screen), then the loop; returns the result given to endDialog, -1 when it was not built.
    int doModal();
    // Shows the dialog modeless: onInitDialog, then shown (centred with the centre style, else at
    // the template position). False when it was not built.
    bool createModeless();
    // Modal: ends the loop with result. Modeless: hides the window.
    void endDialog(int result);
    // Destroys a modeless dialog's window: onDestroy, hidden, and with auto-delete the object is
    // deleted (at once, or after the current event when called from inside its own handling).
    void destroyWindow();
    void setAutoDelete(bool on) { autoDelete_ = on; }
    bool autoDelete() const { return autoDelete_; }
    bool isModal() const { return modalRun_; }

    QWidget* control(int id) const;
    template <class T>
    T* controlAs(int id) const {
        return dynamic_cast<T*>(control(id));
    }
    const std::vector<std::pair<int, QWidget*>>& controls() const { return controls_; }
    static int controlId(const QWidget* widget);

    QString itemText(int id) const;
    void setItemText(int id, const QString& text);
    bool isChecked(int id) const;
    void setChecked(int id, bool on);
    void enableItem(int id, bool on);
    void showItem(int id, bool on);
    // The id of the first visible default push button, or 0 when there is none.
    int defaultButtonId() const;

    QFont dialogFont() const { return font_; }
    BaseUnits baseUnits() const { return units_; }
    // A dialog-unit rectangle (x, y, cx, cy) in pixels.
    QRect mapDialogRect(int x, int y, int cx, int cy) const;

    // Routes a command or notification as a control would.
    bool sendCommand(int id, int code = 0) { return onCommand(id, code); }

    void setNextTarget(CommandTarget* target) {
        next_ = target;
        hasNext_ = true;
    }
    CommandTarget* nextTarget() const override;

protected:
    // After the controls exist, before the dialog shows; true: the focus goes to the first control
    // in tab order; false: the dialog has set the focus itself.
    virtual bool onInitDialog();
    virtual void onOK();
    virtual void onCancel();
    virtual bool onCommand(int id, int code);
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
    bool handleDialogKey(QKeyEvent* key);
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
    CommandTarget* next_ = nullptr;
    bool hasNext_ = false;
};

}  // namespace platform::ui
