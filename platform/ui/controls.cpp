/*
 * Implements the layer's small controls: a spin button painted as two arrow halves that moves a
 * clamped position and reports the direction through its notify sink, from clicks or from its
 * buddy's Up and Down keys; a progress bar that clamps before setting; a tab host that lays a
 * QTabBar over a pane and paints a tab-widget frame around both; and a status bar of label panes
 * laid out from fixed and stretching widths. A last event filter swallows the status tips sent to
 * a window.
 */
#include "platform/ui/controls.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionTabWidgetFrame>

#include "platform/ui/ui_types.h"

namespace platform::ui {

// NoFocus keeps the keyboard focus in the buddy when an arrow is clicked.
SpinButton::SpinButton(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void SpinButton::setRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
    // Taking the min and max of the bounds lets a reversed range still clamp: with range 10..0, a
    // position of 15 becomes 10.
    position_ = std::clamp(position_, std::min(lower, upper), std::max(lower, upper));
}

void SpinButton::setPosition(int position) {
    position_ = std::clamp(position, std::min(lower_, upper_), std::max(lower_, upper_));
}

void SpinButton::setBuddy(QWidget* buddy) {
    // The filter moves from the old buddy to the new one, so only one widget's keys are watched; a
    // null buddy just detaches.
    if (buddy_) buddy_->removeEventFilter(this);
    buddy_ = buddy;
    if (buddy_) buddy_->installEventFilter(this);
}

void SpinButton::step(bool up) {
    // The sink hears the direction even when the position sits at an end and does not move: at 100
    // in 0..100, Up keeps 100 and still sends SpinUp.
    setPosition(position_ + (up ? 1 : -1));
    if (notify_) notify_(up ? notify::SpinUp : notify::SpinDown);
    update();
}

void SpinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // For an odd height the lower half gets the extra pixel: height 21 gives an upper half of 10
    // and a lower half of 11.
    const int half = height() / 2;
    const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
    for (int i = 0; i < 2; ++i) {
        QStyleOption option;
        option.initFrom(this);
        option.rect = halves[i];
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
        // The arrow is inset 2 pixels at the sides and 1 at top and bottom inside its bevel.
        option.rect = halves[i].adjusted(2, 1, -2, -1);
        style()->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &option, &painter,
                               this);
    }
}

void SpinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    // The press is compared with the exact midpoint as a double, so on a height of 21 any y below
    // 10.5 steps up.
    step(event->position().y() < height() / 2.0);
}

bool SpinButton::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses in the buddy count, and only while arrow keys are on and the spin is
    // enabled; returning true keeps the key from the buddy.
    if (watched == buddy_ && arrowKeys_ && event->type() == QEvent::KeyPress && isEnabled()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            step(key->key() == Qt::Key_Up);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

// Clamping first turns an out-of-range value into the nearest end: 150 on 0..100 sets 100.
void ProgressBar::setPosition(int position) { setValue(std::clamp(position, minimum(), maximum())); }

TabHost::TabHost(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)), pane_(new QWidget(this)) {
    bar_->setDrawBase(false);  // the frame around the pane is the base
    bar_->setExpanding(false);
    QObject::connect(bar_, &QTabBar::currentChanged, this, [this](int) {
        // inserting_ silences the currentChanged that the first tab inserted into an empty bar
        // raises.
        if (notify_ && !inserting_) notify_(notify::TabChanged);
    });
}

int TabHost::addTab(const QString& title) { return insertTab(bar_->count(), title); }

int TabHost::insertTab(int index, const QString& title) {
    inserting_ = true;
    const int at = bar_->insertTab(index, title);
    inserting_ = false;
    // The bar's height can change with its first tab, so the bar and pane are laid out again;
    // resizeEvent does not read its argument.
    resizeEvent(nullptr);
    return at;
}

void TabHost::setCurrentIndex(int index) { bar_->setCurrentIndex(index); }

QRect TabHost::adjustRect(bool larger, const QRect& rect) const {
    // top is the bar's height plus a 2-pixel border. With a bar 24 high, a 200x150 host gives a
    // page at (2, 26) of 196x122; larger true undoes the same margins.
    const int top = bar_->sizeHint().height() + 2;
    if (larger) return rect.adjusted(-2, -top, 2, 2);
    const QRect inner = rect.adjusted(2, top, -2, -2);
    // A host smaller than its borders yields an empty page rather than a negative size.
    return QRect(inner.topLeft(), QSize(std::max(0, inner.width()), std::max(0, inner.height())));
}

QRect TabHost::pageRect() const { return adjustRect(false, QRect(0, 0, width(), height())); }

void TabHost::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    const int barHeight = bar_->sizeHint().height();
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    // The frame starts where the bar overlaps it by the style's base overlap, so its top edge
    // meets the tabs.
    frame.rect = QRect(0, barHeight - overlap, width(), height() - barHeight + overlap);
    frame.shape = bar_->shape();
    frame.tabBarSize = bar_->sizeHint();
    frame.tabBarRect = bar_->geometry();
    // The current tab's rectangle lets the style open the frame beneath that tab.
    frame.selectedTabRect = bar_->tabRect(bar_->currentIndex());
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

void TabHost::resizeEvent(QResizeEvent*) {
    // The bar spans the full width at its hinted height; the pane takes pageRect().
    bar_->setGeometry(0, 0, width(), bar_->sizeHint().height());
    pane_->setGeometry(pageRect());
}

// By default there is a single pane that stretches over the whole width.
StatusBar::StatusBar(QWidget* parent) : QWidget(parent) { setPanes({0}); }

void StatusBar::setPanes(const std::vector<int>& widths) {
    // Every old label is deleted, so all pane texts are lost when the panes change.
    for (QLabel* label : panes_) delete label;
    panes_.clear();
    widths_ = widths;
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setIndent(2);
        label->show();
        panes_.push_back(label);
    }
    layoutPanes();
}

void StatusBar::setPaneText(int pane, const QString& text) {
    // A pane index out of range is ignored.
    if (pane < 0 || pane >= paneCount()) return;
    panes_[pane]->setText(text);
    // repaint() paints at once rather than on a later event loop pass, so the text shows even
    // while the program is busy.
    panes_[pane]->repaint();
}

QString StatusBar::paneText(int pane) const {
    if (pane < 0 || pane >= paneCount()) return QString();
    return panes_[pane]->text();
}

QRect StatusBar::paneRect(int pane) const {
    if (pane < 0 || pane >= paneCount()) return QRect();
    return panes_[pane]->geometry();
}

// Font height plus 8 pixels; layoutPanes keeps 2 of them above and 2 below each pane.
int StatusBar::preferredHeight() const { return fontMetrics().height() + 8; }

void StatusBar::resizeEvent(QResizeEvent*) { layoutPanes(); }

void StatusBar::layoutPanes() {
    const int gap = 2;
    int fixed = 0;
    int stretch = 0;
    for (int w : widths_) {
        if (w > 0)
            fixed += w;
        else
            ++stretch;
    }
    // Gaps sit before, between and after the panes. Width 400 with widths {100, 0, 0}: total 392,
    // fixed 100, two stretching panes of 146 each, at x 2, 104 and 252, ending at 398.
    const int total = width() - gap * static_cast<int>(widths_.size() + 1);
    // Widths of 0 or below count as stretching; when the fixed widths exceed the total, stretching
    // panes get width 0.
    const int each = stretch ? std::max(0, (total - fixed) / stretch) : 0;
    int x = gap;
    for (std::size_t i = 0; i < panes_.size(); ++i) {
        int w = widths_[i] > 0 ? widths_[i] : each;
        panes_[i]->setGeometry(x, 2, w, std::max(0, height() - 4));
        x += w + gap;
    }
}

namespace {
class StatusTipFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true stops each StatusTip event sent to the watched window; every other event
        // type goes to the base.
        if (event->type() == QEvent::StatusTip) return true;
        return QObject::eventFilter(watched, event);
    }
};
}  // namespace

void installStatusTipFilter(QWidget* window) {
    // The filter is parented to the window, so it is deleted with it; a null window is ignored.
    if (window) window->installEventFilter(new StatusTipFilter(window));
}

}  // namespace platform::ui
