/*
 * Wraps a template-built platform dialog with a size grip, limits on how far it can be dragged,
 * and hooks for subclasses. The constructor copies the title and places the grip. onInitDialog
 * then sets the title, applies the size limits and calls the virtual OnInitDialog. Each resize
 * moves the grip into the new bottom-right corner, and each paint runs the base paint before the
 * OnPaint hook. OK ends the modal loop with 1 and Cancel with 0.
 */
#include "Install/StartupMenu/base_dialog.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>

#include "common/string_helpers.h"
#include "platform/ui/window_helpers.h"

BaseDialog::BaseDialog(QWidget* parent, int templateId, const char* title)
    : Dialog(templateId, parent), title_(StrDup(title)) {
    // The grip makes the dialog resizable whatever frame its template has.
    modifyStyle(0, platform::ui::ws::ThickFrame);
    grip_ = new QSizeGrip(this);
    grip_->setObjectName(QStringLiteral("sizeGrip"));
    // Places the grip at once, so it sits in the corner before any resize event arrives.
    BaseDialog::OnSize(size());
}

BaseDialog::~BaseDialog() { FreeString(title_); }

int BaseDialog::DoModal() {
    const int result = doModal();
    // A negative result from doModal is reported as 0, the same as Cancel.
    return result < 0 ? 0 : result;
}

QWidget* BaseDialog::Create() { return createModeless() ? this : nullptr; }

void BaseDialog::SetMinTrackSize(const QPoint& size) {
    minTrackSize_ = size;
    // Applies the new minimum at once, so a call after initialisation also takes effect.
    OnGetMinMaxInfo();
}

QRect BaseDialog::sizeGripRect(const QSize& clientSize) const {
    // The side is the style's scroll bar extent. With a side of 16 and a 300 x 200 client, the
    // square covers x 284 to 299 and y 184 to 199.
    const int side = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return QRect(clientSize.width() - side, clientSize.height() - side, side, side);
}

int BaseDialog::OnNcHitTest(const QPoint& clientPoint) const {
    return sizeGripRect(size()).contains(clientPoint) ? kHitBottomRight : 0;
}

bool BaseDialog::onInitDialog() {
    if (title_) platform::ui::setWindowTitleText(this, QString::fromUtf8(title_));
    OnGetMinMaxInfo();
    return OnInitDialog();
}

bool BaseDialog::OnInitDialog() {
    CenterWindow(this, nullptr);
    return true;
}

void BaseDialog::OnPaint(QPainter&) {}

void BaseDialog::OnSize(const QSize& clientSize) {
    if (!grip_) return;
    grip_->setGeometry(sizeGripRect(clientSize));
    grip_->raise();
}

void BaseDialog::OnGetMinMaxInfo() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) setMaximumSize(screen->size());
    setMinimumSize(minTrackSize_.x(), minTrackSize_.y());
}

void BaseDialog::onOK() { endDialog(1); }

void BaseDialog::onCancel() { endDialog(0); }

void BaseDialog::paintEvent(QPaintEvent* event) {
    Dialog::paintEvent(event);
    QPainter painter(this);
    OnPaint(painter);
}

void BaseDialog::resizeEvent(QResizeEvent* event) {
    Dialog::resizeEvent(event);
    OnSize(event->size());
}
