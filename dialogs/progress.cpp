/*
 * Shows the progress of a long operation in one of two ways. The first is a modeless dialog, built
 * from the in-memory template below, whose Cancel sets the caller's flag and closes it. The second
 * is a progress bar laid over a status-bar pane, which Esc removes when it is seen during
 * PumpMessages. The dialog disables its parent while it is open and re-enables it in Close, then
 * asks the parent's top window to be activated again, both at once and after a delay. Each object
 * marks itself finished by a null pointer (window_ or statusBar_), after which its methods do
 * nothing.
 */
#include "dialogs/progress.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTimer>

#include "platform/ui/application.h"
#include "platform/ui/string_resources.h"

using namespace platform::ui;

namespace {

// How long after the dialog's end its parent's window is looked at once more.
constexpr int kReactivateMilliseconds = 300;

// Id 0 gives an empty string, which Init treats as "keep the template's caption or text" rather
// than setting it blank.
QString loadText(unsigned id) { return id == 0 ? QString() : stringResource(id); }

// The dialog window: Cancel and Esc go to the progress object.
class ProgressWindow : public Dialog {
public:
    ProgressWindow(CQvProgressDialog* owner, QWidget* parent)
        : Dialog(ProgressDialogTemplate(), parent), owner_(owner) {}
    void detach() { owner_ = nullptr; }

protected:
    // Goes through owner_, which Close clears with detach before the window is destroyed, so a
    // Cancel during teardown does not call back into the progress object.
    void onCancel() override {
        if (owner_) owner_->OnCancel();
    }
    // An OK command is ignored, so only Cancel ends the progress.
    void onOK() override {}

private:
    CQvProgressDialog* owner_;
};

}  // namespace

// Sizes are in dialog units; Cancel is centred because 75 + 50 / 2 = 100, half of the 200-unit
// width.
DialogSpec ProgressDialogTemplate() {
    DialogSpec spec;
    spec.style = ws::Popup | ws::Caption | ds::ModalFrame | ds::Center | ds::SetFont;
    spec.cx = 200;
    spec.cy = 73;
    spec.caption = "Processing Progress";
    spec.fontFace = "MS Sans Serif";
    spec.fontPoints = 8;
    spec.controls = {
        makeControl(kProgressTextId, ControlKind::Static, "Click Cancel to cancel the operation.", 7, 7, 186, 16,
                    ws::Group | ss::NoPrefix),
        makeControl(kProgressBarId, ControlKind::ProgressBar, "", 7, 31, 186, 12, ws::Border),
        makeControl(IdCancel, ControlKind::Button, "Cancel", 75, 52, 50, 14, ws::Group | ws::TabStop),
    };
    return spec;
}

CQvProgressDialog::CQvProgressDialog(int* cancelFlag, const char* text, const char* caption, QWidget* parent,
                                     int hideCancel)
    : cancelFlag_(cancelFlag) {
    Init(fromKitText(text), fromKitText(caption), parent, hideCancel != 0);
}

CQvProgressDialog::CQvProgressDialog(int* cancelFlag, unsigned textId, unsigned captionId, QWidget* parent,
                                     int hideCancel)
    : cancelFlag_(cancelFlag) {
    Init(loadText(textId), loadText(captionId), parent, hideCancel != 0);
}

// The flag is reset before anything else, so it reads 0 even when the window cannot be built.
// Without a parent the application's active owner is used.
void CQvProgressDialog::Init(const QString& text, const QString& caption, QWidget* parent, bool hideCancel) {
    if (cancelFlag_) *cancelFlag_ = 0;
    if (!parent && Application::instance()) parent = Application::instance()->activeOwner();
    parent_ = parent;
    if (parent) parent->setEnabled(false);
    auto* window = new ProgressWindow(this, parent);
    // On failure window_ stays null, so SetPos, SetText and Close all return at once.
    if (!window->isBuilt()) {
        delete window;
        return;
    }
    window_ = window;
    if (!caption.isEmpty()) window_->setWindowTitle(caption);
    if (!text.isEmpty()) window_->setItemText(kProgressTextId, text);
    if (hideCancel) window_->showItem(IdCancel, false);
    // Disabling the parent disabled this window too: enable it again, or Cancel would be dead.
    window_->setEnabled(true);
    window_->createModeless();
}

CQvProgressDialog::~CQvProgressDialog() { Close(); }

void CQvProgressDialog::SetPos(int percent) {
    if (!window_) return;
    auto* bar = window_->controlAs<ProgressBar>(kProgressBarId);
    if (!bar) return;
    // As unsigned, -1 becomes 4294967295, which is above 100 and shows 100.
    const unsigned value = static_cast<unsigned>(percent);
    bar->setPosition(value > 100u ? 100 : static_cast<int>(value));
}

void CQvProgressDialog::SetText(const char* text) {
    if (window_) window_->setItemText(kProgressTextId, fromKitText(text));
}

int CQvProgressDialog::PumpMessages() { return Application::pumpMessages() ? 1 : 0; }

// window_ is cleared before the window is destroyed, so a second Close from OnCancel or the
// destructor returns early. The window deletes itself once destroyed, so no pointer to it is kept.
// The parent is enabled first so that it can take the focus as this window goes.
void CQvProgressDialog::Close() {
    if (!window_) return;
    if (parent_) parent_->setEnabled(true);
    auto* window = static_cast<ProgressWindow*>(window_);
    window_ = nullptr;
    window->detach();
    window->setAutoDelete(true);
    window->destroyWindow();
    // Under a window manager the focus that comes back to the parent's window as this one goes can
    // be lost on the way (it may come while this window is still there, or just after): the window
    // looks active but takes no key until clicked. It is asked for again now and once the window
    // manager has had its moment.
    QWidget* top = parent_ ? parent_->window() : nullptr;
    if (!top) return;
    // The QPointer reads null if the top window is destroyed before the timer fires. Activation
    // happens only when no window of the application is active, so focus is never taken from a
    // window that already has it.
    const auto reactivate = [top = QPointer<QWidget>(top)] {
        if (top && top->isVisible() && !QApplication::activeWindow()) top->activateWindow();
    };
    reactivate();
    // The timer is tied to top, so it is dropped if that window goes first.
    QTimer::singleShot(kReactivateMilliseconds, top, reactivate);
}

void CQvProgressDialog::OnCancel() {
    if (cancelFlag_) *cancelFlag_ = 1;
    Close();
}

CQvProgressStatusBar::CQvProgressStatusBar(int* cancelFlag, StatusBar* statusBar, const char* text, int pane,
                                           int textPercent)
    : cancelFlag_(cancelFlag), statusBar_(statusBar), pane_(pane) {
    Create(fromKitText(text), textPercent);
}

CQvProgressStatusBar::CQvProgressStatusBar(int* cancelFlag, StatusBar* statusBar, unsigned textId, int pane,
                                           int textPercent)
    : cancelFlag_(cancelFlag), statusBar_(statusBar), pane_(pane) {
    Create(loadText(textId), textPercent);
}

// A non-negative textPercent places the bar's left edge at that share of the pane: a 200-pixel
// pane at 30 gives 60. A negative value leaves room for the text plus two average characters.
// Negative with empty text gives 0, so the bar fills the pane.
void CQvProgressStatusBar::Create(const QString& text, int textPercent) {
    if (cancelFlag_) *cancelFlag_ = 0;
    if (!statusBar_) return;
    const QRect pane = statusBar_->paneRect(pane_);
    int offset = 0;
    if (textPercent >= 0) {
        offset = pane.width() * textPercent / 100;
    } else if (!text.isEmpty()) {
        QFontMetrics metrics(statusBar_->font());
        offset = metrics.horizontalAdvance(text) + 2 * metrics.averageCharWidth();
    }
    if (!text.isEmpty()) statusBar_->setPaneText(pane_, text);
    progress_ = new ProgressBar(statusBar_);
    progress_->setProperty("kitId", 24576);
    progress_->setGeometry(pane.adjusted(offset, 0, 0, 0));
    progress_->show();
}

CQvProgressStatusBar::~CQvProgressStatusBar() { Remove(); }

void CQvProgressStatusBar::SetText(const char* text) {
    if (statusBar_) statusBar_->setPaneText(pane_, fromKitText(text));
}

// Esc is checked after the pump, and only while the bar still exists. The pump's result is
// returned whether or not the bar was removed.
int CQvProgressStatusBar::PumpMessages() {
    const int result = Application::pumpMessages() ? 1 : 0;
    Application* app = Application::instance();
    if (statusBar_ && app && app->isKeyDown(Qt::Key_Escape)) {
        if (cancelFlag_) *cancelFlag_ = 1;
        Remove();
    }
    return result;
}

// statusBar_ becoming null is the removed state, which also makes SetText and a later Remove do
// nothing. The idle message goes to the main window only when it is a StatusMessageTarget.
void CQvProgressStatusBar::Remove() {
    if (!statusBar_) return;
    delete progress_;
    progress_ = nullptr;
    statusBar_->setPaneText(pane_, QString());
    statusBar_ = nullptr;
    if (Application* app = Application::instance())
        if (auto* target = dynamic_cast<StatusMessageTarget*>(app->mainWindow()))
            target->setMessageString(kIdleMessageId);
}
