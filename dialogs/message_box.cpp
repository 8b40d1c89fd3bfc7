/*
 * Shows message boxes built from a request: each entry point fills a BoxRequest, lays it out with
 * LayoutMessageBox, builds a dialog template, and constructs a CQvMessageBox from those bytes. The
 * box receives the formatted runs and lines, which its owner-drawn controls paint, and is widened
 * by FitText before it is shown modally or modelessly. While open, it handles help, a check box
 * and a details toggle, and ends on any other button with that button's id, or with kTimeoutResult
 * when its timer fires. Opening and closing zoom from and to the settings' animation rectangle,
 * and a ticked check box adds kCheckedResultBit to the modal result.
 */
#include "dialogs/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimerEvent>

#include <new>

#include "dialogs/zoom.h"
#include "platform/ui/application.h"
#include "platform/ui/static_text.h"
#include "platform/ui/string_resources.h"
#include "platform/ui/window_helpers.h"

using platform::ui::Application;

namespace {

std::string resolveCaption(const char* caption) {
    // A null or empty caption falls back to the application's title, or to the Qt application name
    // when no Application instance exists.
    if (caption && *caption) return caption;
    if (Application* app = Application::instance()) return app->title().toStdString();
    return QCoreApplication::applicationName().toStdString();
}

QWidget* modalOwner() {
    // The owner is the Application's active owner, or Qt's active modal widget when there is no
    // instance.
    if (Application* app = Application::instance()) return app->activeOwner();
    return QApplication::activeModalWidget();
}

std::string loadText(unsigned id) {
    // Id 0 means no string and gives an empty one without a resource lookup.
    if (id == 0) return std::string();
    return platform::ui::stringResource(id).toStdString();
}

// An empty loaded caption becomes null, so resolveCaption supplies the default caption.
const char* orNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// The width the laid-out lines need in the library's fonts.
int formattedWidth(const TextRunList& runs, const TextLineList& lines) {
    // Measures with the library's fonts, deriving the base font from the run's style as the
    // formatted-text layout does. Lines whose run index is out of range are skipped.
    FontTextMeasurer measurer;
    int widest = 0;
    for (const TextLine& line : lines) {
        if (line.run < 0 || static_cast<std::size_t>(line.run) >= runs.size()) continue;
        int endFont = 0, width = 0;
        const TextRun& run = runs[line.run];
        RenderTextPiece(measurer, 0, 0, run.text, line.start, line.length, run.style >= 2 ? run.style - 2 : run.style,
                        line.startFont, endFont, width, false);
        widest = std::max(widest, width);
    }
    return widest;
}

// Returns -1 when the dialog could not be built and 0 when allocation fails. Otherwise it returns
// the box's result, plus kCheckedResultBit when a check box was requested and ended ticked.
int runModal(const BoxRequest& request, const std::string& detailsText, int* detailsShown, int timeoutSeconds) {
    try {
        ScreenBoxMeasurer measurer;
        BoxLayout layout = LayoutMessageBox(request, measurer);
        std::vector<std::uint8_t> bytes = BuildDialogTemplate(request.caption, layout);
        CQvMessageBox box(bytes, modalOwner());
        if (!box.isBuilt()) return -1;
        int checkState = 0;
        int ownDetails = 0;
        // These point at locals, which stay valid because doModal returns before they leave scope.
        box.checkBoxState = &checkState;
        // Without a caller's pointer, toggling details changes only the local value.
        box.detailsShown = detailsShown ? detailsShown : &ownDetails;
        box.detailsText = detailsText;
        box.timeoutSeconds = timeoutSeconds;
        box.helpContext = request.helpContext;
        // The owner-draw painters read runs and lines at paint time, so both must be in place
        // before doModal shows the box.
        box.runs = std::move(layout.runs);
        box.lines = std::move(layout.lines);
        // Widening happens before the box is shown, so it opens at its final size.
        box.FitText(formattedWidth(box.runs, box.lines));
        int result = box.doModal();
        if (!request.checkBoxText.empty() && checkState) result += kCheckedResultBit;
        return result;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// The parts of a request that every entry point fills alike.
BoxRequest makeRequest(const char* text, const char* caption, unsigned type, const char* checkBoxText, int iconId,
                       std::uint32_t helpContext) {
    BoxRequest request;
    // Null text and null check-box text become empty strings.
    request.text = text ? text : "";
    request.caption = resolveCaption(caption);
    request.type = type;
    request.checkBoxText = checkBoxText ? checkBoxText : "";
    request.helpContext = helpContext;
    request.iconId = iconId;
    return request;
}

}  // namespace

// Every owner-drawn button gets a painter that draws the box's runs and lines from the rectangle's
// top-left through a FontTextMeasurer on that painter. The lambda captures this and reads the
// members when it paints. The details pane gets black text on a white base.
CQvMessageBox::CQvMessageBox(const std::vector<std::uint8_t>& templateBytes, QWidget* owner)
    : platform::ui::Dialog(templateBytes.data(), templateBytes.size(), owner) {
    for (const auto& [id, widget] : controls()) {
        if (auto* face = dynamic_cast<platform::ui::OwnerDrawButton*>(widget)) {
            face->setPainter([this](QPainter& painter, const QRect& rect) {
                FontTextMeasurer measurer(&painter);
                DrawFormattedText(measurer, rect.left(), rect.top(), runs, lines);
            });
        }
    }
    if (auto* pane = controlAs<QPlainTextEdit>(kDetailsPaneId)) {
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        pane->setPalette(palette);
    }
}

CQvMessageBox::~CQvMessageBox() = default;

// The last StaticText or OwnerDrawButton found is treated as the text control. Its needed width is
// the plain-text extent or the formatted width. When that exceeds the current width, the box grows
// by the difference. For example, a 200-wide text needing 260 grows by 60: centred buttons in a
// box without details move 30, other button layouts move 60, and the dialog becomes 60 wider.
void CQvMessageBox::FitText(int formattedWidth) {
    QWidget* text = nullptr;
    int needed = 0;
    for (const auto& [id, widget] : controls()) {
        if (auto* label = dynamic_cast<platform::ui::StaticText*>(widget)) {
            text = label;
            needed = platform::ui::plainTextExtent(QFontMetrics(label->font()), label->text(), false).cx;
        } else if (dynamic_cast<platform::ui::OwnerDrawButton*>(widget)) {
            text = widget;
            needed = formattedWidth;
        }
    }
    const int grow = text ? needed - text->width() : 0;
    if (grow <= 0) return;
    const bool details = control(kDetailsPaneId) != nullptr;
    const bool centred = CurrentMessageBoxSettings().centredButtons != 0;
    text->resize(text->width() + grow, text->height());
    for (const auto& [id, widget] : controls()) {
        if (qobject_cast<QPushButton*>(widget))
            widget->move(widget->x() + (details || !centred ? grow : grow / 2), widget->y());
        else if (id == kCheckBoxId || id == kDetailsPaneId || id == kDetailsSeparatorId)
            widget->resize(widget->width() + grow, widget->height());
    }
    setFixedWidth(width() + grow);
}

void CQvMessageBox::ShowDetails() {
    QWidget* pane = control(kDetailsPaneId);
    QWidget* separator = control(kDetailsSeparatorId);
    // Needs the pane, its separator and a state pointer; otherwise nothing changes.
    if (!pane || !separator || !detailsShown) return;
    const bool shown = *detailsShown != 0;
    setItemText(kDetailsToggleId, QString::fromStdString(DialogString(shown ? kStrHideDetails : kStrShowDetails)));
    if (shown) {
        // fullHeight was recorded in onInitDialog before any collapse, so this restores the box's
        // full height.
        setFixedHeight(fullHeight);
        pane->setEnabled(true);
    } else {
        // Cutting the box at the separator's top hides both the separator and the pane below it.
        setFixedHeight(separator->geometry().top());
        // The cut-off pane is disabled so it cannot take focus or input.
        pane->setEnabled(false);
    }
}

bool CQvMessageBox::onInitDialog() {
    platform::ui::Dialog::onInitDialog();
    // Recorded before ShowDetails, which may shrink the box.
    fullHeight = height();
    // The modal path sets both pointers before this runs. These fallbacks keep later dereferences
    // valid in any other case.
    if (!detailsShown) detailsShown = &ownDetailsShown;
    if (!checkBoxState) checkBoxState = &ownCheckBoxState;
    if (control(kDetailsPaneId)) {
        setItemText(kDetailsPaneId, QString::fromStdString(detailsText));
        ShowDetails();
    }
    bool focused = false;
    for (const auto& [id, widget] : controls()) {
        auto* button = qobject_cast<QPushButton*>(widget);
        // The default push button takes the focus.
        if (button && button->isDefault()) {
            button->setFocus(Qt::OtherFocusReason);
            focused = true;
            break;
        }
    }
    if (!focused) {
        // No control gets the focus: the box keeps it itself.
        setFocusPolicy(Qt::StrongFocus);
        setFocus(Qt::OtherFocusReason);
    }
    const platform::ui::Rect start = CurrentMessageBoxSettings().animationRect;
    // The box's icon is looked up in the icon theme and drawn once the opening zoom has drawn its
    // first outline, while the zoom waits for the next one: the box's first paint, after the zoom,
    // finds it ready.
    const int preparing = AddZoomListener([this](int rectangle, int) {
        if (rectangle != 1) return;
        for (const auto& [id, widget] : controls()) {
            if (const auto* label = dynamic_cast<const platform::ui::IconLabel*>(widget)) label->prepare();
        }
    });
    // The zoom runs from the settings rectangle to the box's window rectangle, only when
    // ZoomEnabled allows it.
    if (ZoomEnabled(start)) ZoomRect(start, platform::ui::windowRect(this));
    RemoveZoomListener(preparing);
    // A timeout below one second starts no timer. Seconds become milliseconds, so 5 gives 5000.
    if (timeoutSeconds >= 1) timerId_ = startTimer(timeoutSeconds * 1000);
    return false;
}

bool CQvMessageBox::onCommand(int id, int code) {
    // Notifications other than clicks, and ids outside 0..32767, go to the base dialog.
    if (code != platform::ui::notify::Clicked || id < 0 || id > 32767) return platform::ui::Dialog::onCommand(id, code);
    switch (id) {
        case kHelpButtonId:
            // Shows context help with the request's help context and keeps the box open.
            if (Application* app = Application::instance())
                app->showHelp(platform::ui::HelpService::Command::Context, helpContext);
            return true;
        case kCheckBoxId:
            // Toggles the stored state between 0 and 1 without closing the box.
            if (checkBoxState) *checkBoxState = *checkBoxState ? 0 : 1;
            return true;
        case kDetailsToggleId:
            if (detailsShown && control(kDetailsPaneId)) {
                *detailsShown = *detailsShown ? 0 : 1;
                ShowDetails();
                return true;
            }
            // Without a details pane, the toggle ends the box with its own id, like any other
            // button.
            break;
        default: break;
    }
    // Any other clicked id becomes the box's result.
    endBox(id);
    return true;
}

void CQvMessageBox::endBox(int result) {
    // The timer is killed before the box ends, so no timeout arrives after the result is set.
    if (timerId_) {
        killTimer(timerId_);
        timerId_ = 0;
    }
    endDialog(result);
}

void CQvMessageBox::timerEvent(QTimerEvent* event) {
    // Only this box's own timeout ends it; other timers go to the base dialog.
    if (timerId_ != 0 && event->timerId() == timerId_) {
        endBox(kTimeoutResult);
        return;
    }
    platform::ui::Dialog::timerEvent(event);
}

// Both done and onDestroy call this, and the flag makes the closing zoom run only once. It zooms
// from the window back to the settings rectangle, and only while the box is visible.
void CQvMessageBox::closingZoom() {
    if (closingZoomDone_) return;
    closingZoomDone_ = true;
    const platform::ui::Rect start = CurrentMessageBoxSettings().animationRect;
    if (ZoomEnabled(start) && isVisible()) ZoomRect(platform::ui::windowRect(this), start);
}

void CQvMessageBox::done(int result) {
    // The zoom runs before the base dialog ends, while the box is still visible, as closingZoom
    // requires.
    closingZoom();
    platform::ui::Dialog::done(result);
}

void CQvMessageBox::onDestroy() {
    // This path covers destruction without a prior done: the timer is stopped and the closing zoom
    // still runs once.
    if (timerId_) {
        killTimer(timerId_);
        timerId_ = 0;
    }
    closingZoom();
}

int ShowMessageBox(const char* text, const char* caption, unsigned type, const char* checkBoxText,
                   const MessageBoxButton* buttons, int timeoutSeconds, int iconId, std::uint32_t helpContext) {
    // The kNoButtons sentinel removes the button row; any other table is passed through as the
    // request's buttons.
    BoxRequest request = makeRequest(text, caption, type, checkBoxText, iconId, helpContext);
    if (buttons == kNoButtonsModeless) {
        // A modeless box is returned as a pointer, which an int cannot carry: that form is
        // ShowModelessMessageBox (and ShowWaitBox).
        return 0;
    }
    if (buttons == kNoButtons)
        request.buttonRow = false;
    else
        request.table = buttons;
    // No details text or state pointer is passed, so runModal uses its own local details state.
    return runModal(request, std::string(), nullptr, timeoutSeconds);
}

int ShowMessageBox(unsigned textId, unsigned captionId, unsigned type, const char* checkBoxText,
                   const MessageBoxButton* buttons, int timeoutSeconds, int iconId, std::uint32_t helpContext) {
    // Caption id 0 or an empty string becomes null, so the default caption applies; text id 0
    // gives empty text.
    const std::string text = loadText(textId);
    const std::string caption = loadText(captionId);
    return ShowMessageBox(text.c_str(), orNull(caption), type, checkBoxText, buttons, timeoutSeconds, iconId,
                          helpContext);
}

int ShowTimedMessageBox(const char* text, const char* caption, int timeoutSeconds, unsigned type,
                        const char* checkBoxText, int iconId) {
    // A timed box has no button row and no help context.
    return ShowMessageBox(text, caption, type, checkBoxText, kNoButtons, timeoutSeconds, iconId, 0);
}

int ShowTimedMessageBox(unsigned textId, unsigned captionId, int timeoutSeconds, unsigned type,
                        const char* checkBoxText, int iconId) {
    const std::string text = loadText(textId);
    const std::string caption = loadText(captionId);
    return ShowTimedMessageBox(text.c_str(), orNull(caption), timeoutSeconds, type, checkBoxText, iconId);
}

// The box has no button row and no owner, and is marked to delete itself. It points at its own
// details and check-box fields, and returns nullptr when the dialog could not be built or
// allocation failed.
CQvMessageBox* ShowModelessMessageBox(const char* text, const char* caption, unsigned type, const char* checkBoxText,
                                      int iconId) {
    try {
        BoxRequest request = makeRequest(text, caption, type, checkBoxText, iconId, 0);
        request.buttonRow = false;
        request.modeless = true;
        ScreenBoxMeasurer measurer;
        BoxLayout layout = LayoutMessageBox(request, measurer);
        std::vector<std::uint8_t> bytes = BuildDialogTemplate(request.caption, layout);
        auto* box = new CQvMessageBox(bytes, nullptr);
        if (!box->isBuilt()) {
            delete box;
            return nullptr;
        }
        box->setAutoDelete(true);
        // Clearing this Qt attribute lets the box activate when it is shown.
        box->setAttribute(Qt::WA_ShowWithoutActivating, false);
        box->detailsShown = &box->ownDetailsShown;
        box->checkBoxState = &box->ownCheckBoxState;
        box->runs = std::move(layout.runs);
        box->lines = std::move(layout.lines);
        box->FitText(formattedWidth(box->runs, box->lines));
        box->createModeless();
        return box;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CQvMessageBox* ShowWaitBox(const char* text, const char* caption, unsigned type, int iconId) {
    // A wait box is a modeless box without a check box.
    return ShowModelessMessageBox(text, caption, type, nullptr, iconId);
}

CQvMessageBox* ShowWaitBox(unsigned textId, unsigned captionId, unsigned type, int iconId) {
    const std::string text = loadText(textId);
    const std::string caption = loadText(captionId);
    return ShowWaitBox(text.c_str(), orNull(caption), type, iconId);
}

int ShowDetailsMessageBox(const char* text, const char* caption, const char* detailsText, int detailsWidth,
                          int detailsHeight, int* detailsShown, unsigned type, const char* checkBoxText,
                          const MessageBoxButton* buttons, int timeoutSeconds, int iconId, std::uint32_t helpContext) {
    BoxRequest request = makeRequest(text, caption, type, checkBoxText, iconId, helpContext);
    // detailsShown is read when the box opens and written on each toggle. A null pointer leaves
    // the state local to runModal.
    request.details = true;
    request.detailsWidth = detailsWidth;
    request.detailsHeight = detailsHeight;
    // The no-button forms are not accepted here: they give the standard set.
    request.table = (buttons == kNoButtons || buttons == kNoButtonsModeless) ? nullptr : buttons;
    // Null details text shows an empty pane.
    return runModal(request, detailsText ? detailsText : "", detailsShown, timeoutSeconds);
}

int ShowDetailsMessageBox(unsigned textId, unsigned captionId, const char* detailsText, int detailsWidth,
                          int detailsHeight, int* detailsShown, unsigned type, const char* checkBoxText,
                          const MessageBoxButton* buttons, int timeoutSeconds, int iconId, std::uint32_t helpContext) {
    // Resource ids become strings as in the other id forms; the details text is passed through
    // unchanged.
    const std::string text = loadText(textId);
    const std::string caption = loadText(captionId);
    return ShowDetailsMessageBox(text.c_str(), orNull(caption), detailsText, detailsWidth, detailsHeight, detailsShown,
                                 type, checkBoxText, buttons, timeoutSeconds, iconId, helpContext);
}
