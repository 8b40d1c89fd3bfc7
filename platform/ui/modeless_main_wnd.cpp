/*
 * Implements a modeless, dialog-based main window with a status bar of indicator panes and a tool
 * bar of command buttons, along with the two bar classes. Create records the indicator and button
 * id arrays and the bitmap id, then builds the template and creates the window; onInitDialog makes
 * both bars from those records, moves the template's controls down by the tool bar's height and
 * grows the window by both bars. Menu selection sets trackingId, and onMenuIdle shows its prompt
 * in pane 0 when it differs from lastMessageId. Idle updates route every nonzero indicator and
 * button id through the window's command routing to enable them or blank them, and closing asks
 * the application to quit.
 */
#include "platform/ui/modeless_main_wnd.h"

#include <QAction>
#include <QCoreApplication>
#include <QPainter>
#include <QToolButton>

#include <cstdio>
#include <string>

#include "platform/ui/static_text.h"
#include "platform/ui/string_resources.h"
#include "platform/ui/window_helpers.h"

namespace platform::ui {

namespace {

// The longest status text: what a 256-byte buffer holds before its terminating zero.
constexpr std::size_t kStatusTextBytes = 255;
constexpr int kButtonImageWidth = 16;
constexpr int kToolBarBorder = 2;

}  // namespace

ModelessDialog::ModelessDialog() : Dialog(static_cast<QWidget*>(nullptr)) { setAutoDelete(true); }

// A template that cannot be built stops here and no window is created.
bool ModelessDialog::Create(int templateId) { return buildFromTemplate(templateId) && createModeless(); }

DlgStatusBar::DlgStatusBar(QWidget* parent) : StatusBar(parent) { setProperty("kitId", kStatusBarId); }

// Pane 0 is always the stretch pane, whatever id comes first; a null or empty list still gives
// that one pane with id 0. Ids {0, A, B} give three panes of widths 0, max(width of A's string +
// 8, 20) and the same for B.
void DlgStatusBar::setIndicators(const unsigned* ids, int count) {
    ids_.clear();
    if (ids && count > 0) ids_.assign(ids, ids + count);
    if (ids_.empty()) ids_.push_back(0);
    std::vector<int> widths;
    const QFontMetrics metrics(font());
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        if (i == 0) {
            widths.push_back(0);  // the stretch pane
            continue;
        }
        const QString text = ids_[i] ? stringResource(ids_[i]) : QString();
        widths.push_back(std::max(metrics.horizontalAdvance(text) + 8, 20));
    }
    setPanes(widths);
    // Pane 0 gets no text here; the status message fills it.
    for (std::size_t i = 1; i < ids_.size(); ++i)
        if (ids_[i]) setPaneText(static_cast<int>(i), stringResource(ids_[i]));
}

// Nothing happens while the bar is hidden or parentless. An update that goes unhandled leaves the
// enabled state to whether any route has the command; a disabled pane shows blank text, and a null
// update text falls back to the string resource while an empty one stays empty.
void DlgStatusBar::idleUpdate(CommandTarget* target, bool disableIfNoHandler) {
    if (!isVisible() || !parentWidget()) return;
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        const unsigned id = ids_[i];
        if (id == 0) continue;
        CommandUi ui(static_cast<int>(id));
        const bool handled = routeUpdate(target, ui);
        bool enabled = ui.enabled();
        if (!handled && disableIfNoHandler) enabled = hasCommandRoute(target, static_cast<int>(id));
        const QString text = !ui.text().isNull() ? ui.text() : stringResource(id);
        setPaneText(static_cast<int>(i), enabled ? text : QString());
    }
}

DlgToolBar::DlgToolBar(QWidget* parent) : QWidget(parent) { setProperty("kitId", kToolBarId); }

// Rebuilds the bar from scratch. A zero id is an 8-pixel gap and uses no image, so the Nth nonzero
// id takes the Nth 16-pixel slice of the strip; a strip too narrow for it leaves that button
// without an icon. A 15-pixel-high strip gives 24 by 22 buttons.
void DlgToolBar::setButtons(const unsigned* ids, int count, unsigned bitmapId, CommandTarget* target) {
    for (auto& [id, button] : buttons_) delete button;
    buttons_.clear();
    const QPixmap strip = bitmapByNumber(static_cast<int>(bitmapId));
    int image = 0;
    int x = kToolBarBorder + 4;
    for (int i = 0; ids && i < count; ++i) {
        const unsigned id = ids[i];
        if (id == 0) {
            x += 8;  // a gap
            continue;
        }
        auto* button = new QToolButton(this);
        auto* action = new QAction(button);
        action->setData(static_cast<int>(id));
        if (!strip.isNull() && (image + 1) * kButtonImageWidth <= strip.width())
            action->setIcon(QIcon(strip.copy(image * kButtonImageWidth, 0, kButtonImageWidth, strip.height())));
        ++image;
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        // Clicking routes the id to the target given here as a Clicked command.
        QObject::connect(action, &QAction::triggered, button,
                         [target, id] { routeCommand(target, static_cast<int>(id), notify::Clicked); });
        const QSize size(kButtonImageWidth + 8, std::max(strip.height(), 15) + 7);
        button->setGeometry(QRect(QPoint(x, kToolBarBorder), size));
        x += size.width();
        button->show();
        buttons_.emplace_back(id, button);
    }
}

QToolButton* DlgToolBar::button(int index) const {
    return index >= 0 && index < buttonCount() ? buttons_[static_cast<std::size_t>(index)].second : nullptr;
}

// An empty bar measures 2 * 2 = 4.
int DlgToolBar::preferredHeight() const {
    int height = 0;
    for (const auto& [id, button] : buttons_) height = std::max(height, button->height());
    // An empty bar still takes its borders.
    return height + 2 * kToolBarBorder;
}

void DlgToolBar::idleUpdate(CommandTarget* target, bool disableIfNoHandler) {
    if (!isVisible() || !parentWidget()) return;
    for (const auto& [id, button] : buttons_) {
        QAction* action = button->defaultAction();
        CommandUi ui(static_cast<int>(id), action);
        // The enabled state is only overridden when no handler updated the action and the flag
        // asks for it.
        if (!routeUpdate(target, ui) && disableIfNoHandler)
            action->setEnabled(hasCommandRoute(target, static_cast<int>(id)));
    }
}

ModelessMainWnd::ModelessMainWnd() = default;

ModelessMainWnd::~ModelessMainWnd() = default;

bool ModelessMainWnd::Create(int templateId, const unsigned* indicators, int indicatorCount, const unsigned* buttons,
                             int buttonCount, unsigned bitmapId, bool shown) {
    icon = iconByNumber(templateId);
    indicators_ = indicators;
    indicatorCount_ = indicatorCount;
    buttons_ = buttons;
    buttonCount_ = buttonCount;
    bitmapId_ = bitmapId;
    if (!buildFromTemplate(templateId)) return false;
    if (!icon.isNull()) setWindowIcon(icon);
    return createModeless(shown);
}

bool ModelessMainWnd::onInitDialog() {
    const bool result = ModelessDialog::onInitDialog();
    installStatusTipFilter(this);

    auto* bar = new DlgStatusBar(this);
    bar->setIndicators(indicators_, indicatorCount_);
    statusBar = bar;
    // Shows the idle prompt and records it as lastMessageId and trackingId.
    OnSetMessageString(kIdleMessageId);

    auto* tools = new DlgToolBar(this);
    // With no buttons the tool bar stays empty and takes only its 4-pixel borders.
    if (buttonCount_ > 0) tools->setButtons(buttons_, buttonCount_, bitmapId_, this);
    toolBar = tools;

    // The controls move below the room the tool bar takes; the window grows by both bars.
    const int top = tools->preferredHeight();
    const int bottom = bar->preferredHeight();
    // Controls move before the window grows, so that repositionBars places the bars at the top and
    // bottom of the grown size.
    for (QWidget* control : controlWidgets()) control->move(control->pos() + QPoint(0, top));
    setClientSize(size() + QSize(0, top + bottom));
    repositionBars();
    bar->show();
    tools->show();

    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    CenterWindow(this, owner);
    keepPlacement();
    return result;
}

void ModelessMainWnd::repositionBars() {
    if (toolBar) toolBar->setGeometry(0, 0, width(), toolBar->preferredHeight());
    if (statusBar) {
        const int h = statusBar->preferredHeight();
        statusBar->setGeometry(0, height() - h, width(), h);
    }
}

void ModelessMainWnd::resizeEvent(QResizeEvent* event) {
    ModelessDialog::resizeEvent(event);
    repositionBars();
}

// vsnprintf consumes its va_list, so measuring and writing each use their own copy. A formatting
// error or empty result gives an empty string. Text longer than 255 bytes is cut at a UTF-8
// character start: if byte 255 continues a three-byte character that begins at 253, the cut falls
// at 253 and the whole character goes.
std::string ModelessMainWnd::boundedStatusText(const char* format, va_list arguments) {
    if (!format) return std::string();
    va_list measure;
    va_copy(measure, arguments);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed <= 0) return std::string();
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    va_list copy;
    va_copy(copy, arguments);
    std::vsnprintf(text.data(), text.size(), format, copy);
    va_end(copy);
    text.resize(static_cast<std::size_t>(needed));
    if (text.size() > kStatusTextBytes) {
        std::size_t cut = kStatusTextBytes;
        // Not inside a character: back to the first byte of the one the bound falls in.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return text;
}

void ModelessMainWnd::SetStatusText(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    SetStatusTextV(format, arguments);
    va_end(arguments);
}

void ModelessMainWnd::SetStatusTextV(const char* format, va_list arguments) {
    // Does nothing before the window is built, after it is destroyed or without a status bar;
    // repaint shows the text at once instead of at the next paint.
    if (!isBuilt() || windowDestroyed() || !statusBar) return;
    statusBar->setPaneText(0, QString::fromUtf8(boundedStatusText(format, arguments)));
    statusBar->repaint();
}

// Leaves lastMessageId and trackingId unchanged, unlike OnSetMessageString.
void ModelessMainWnd::SetStatusTextId(unsigned stringId) {
    QString text;
    if (stringId == 0 || !statusBar || !loadStringResource(stringId, text)) return;
    statusBar->setPaneText(0, text);
}

// The id is recorded even when its string does not load and the pane keeps its text; the previous
// id is returned.
unsigned ModelessMainWnd::OnSetMessageString(unsigned id) {
    QString text;
    if (id != 0 && statusBar && loadStringResource(id, text)) statusBar->setPaneText(0, text);
    const unsigned previous = lastMessageId;
    lastMessageId = trackingId = id;
    return previous;
}

QString ModelessMainWnd::statusText() const { return statusBar ? statusBar->paneText(0) : QString(); }

void ModelessMainWnd::onMenuSelect(int itemId, unsigned flags) {
    if (flags == menu_select::Closed) {
        trackingId = kIdleMessageId;
        OnSetMessageString(kIdleMessageId);
        return;
    }
    const unsigned item = static_cast<unsigned>(itemId);
    const unsigned noPrompt =
        menu_select::Separator | menu_select::Popup | menu_select::MenuBreak | menu_select::MenuBarBreak;
    // Separators, popups, breaks and id 0 set trackingId to 0, which changes no text when shown.
    // System commands map in steps of 16 onto ids from 0xEF00: 0xF020 gives 0xEF02.
    if (item == 0 || (flags & noPrompt))
        trackingId = 0;
    else if (item >= 0xF000 && item < 0xF1F0)
        trackingId = ((item - 0xF000) >> 4) + 0xEF00;  // system commands have prompts of their own
    else
        trackingId = item;
}

void ModelessMainWnd::onMenuIdle() {
    // The prompt is reloaded only when the tracked id changed since it was last shown.
    if (trackingId != lastMessageId) OnSetMessageString(trackingId);
}

void ModelessMainWnd::onIdleUpdate() {
    if (statusBar) statusBar->idleUpdate(this, true);
    if (toolBar) toolBar->idleUpdate(this, true);
}

bool ModelessMainWnd::onCommand(int id, int code) {
    // The window's own handlers come first; the help commands answer only clicks.
    if (handleCommand(id, code)) return true;
    if (code == notify::Clicked) {
        if (id == kHelpCommand) {
            windowHelp();
            return true;
        }
        if (id == kHelpFinderCommand || id == kDefaultHelpCommand) {
            if (Application* app = Application::instance()) app->showHelp(HelpService::Command::Finder, 0);
            return true;
        }
    }
    return ModelessDialog::onCommand(id, code);
}

bool ModelessMainWnd::hasCommand(int id, int code) const {
    // Reports the help commands as handled, matching onCommand, so that routing and idle updates
    // treat them as available.
    if (code == notify::Clicked && (id == kHelpCommand || id == kHelpFinderCommand || id == kDefaultHelpCommand))
        return true;
    return ModelessDialog::hasCommand(id, code);
}

void ModelessMainWnd::onClose() {
    ModelessDialog::onClose();
    if (Application* app = Application::instance())
        app->requestQuit(0);
    else  // posted: it ends the loop that takes it
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace platform::ui
