/*
 * Draws dialog labels line by line from the plain-text layout, keeps process-wide registries of
 * numbered icons and bitmaps, and provides an icon control and a button painted by a callback. The
 * icon control looks its icon up on first use and keeps it.
 */
#include "platform/ui/static_text.h"

#include <QApplication>
#include <QMap>
#include <QPainter>
#include <QStyle>

#include "platform/ui/text_metrics.h"

namespace platform::ui {

StaticText::StaticText(const QString& text, Qt::Alignment alignment, bool prefix, bool wordWrap, QWidget* parent)
    : QWidget(parent), text_(text), alignment_(alignment), prefix_(prefix), wordWrap_(wordWrap) {}

void StaticText::setText(const QString& text) {
    // Unchanged text schedules no repaint.
    if (text == text_) return;
    text_ = text;
    update();
}

QStringList StaticText::displayLines() const {
    QFontMetrics metrics(font());
    // The lines depend on the current width when wrapping, so a resize can change them.
    return layoutPlainText(metrics, text_, wordWrap_ ? width() : 0);
}

void StaticText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A disabled label takes the Disabled colour group.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    QFontMetrics metrics(font());
    const QStringList lines = displayLines();
    int y = 0;
    for (const QString& line : lines) {
        QRect lineRect(0, y, width(), metrics.height());
        // Only the horizontal alignment bits are kept; each line is drawn top-aligned in its own
        // rect, one font height tall.
        int flags = static_cast<int>(alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine;
        // With TextShowMnemonic, "&x" is drawn with x underlined.
        if (prefix_)
            painter.drawText(lineRect, flags | Qt::TextShowMnemonic, line);
        else
            painter.drawText(lineRect, flags, line);
        y += metrics.height();
        // Lines that would start below the control's bottom are not drawn.
        if (y >= height()) break;
    }
}

// Created on first use and shared by the whole process.
static QMap<int, QIcon>& iconRegistry() {
    static QMap<int, QIcon> icons;
    return icons;
}

void registerIcon(int number, const QIcon& icon) { iconRegistry().insert(number, icon); }

QIcon iconByNumber(int number) {
    // A registered icon wins over the four style icons; any other unregistered number gives a null
    // icon.
    auto it = iconRegistry().constFind(number);
    if (it != iconRegistry().constEnd()) return *it;
    QStyle* style = QApplication::style();
    switch (number) {
        case 32513: return style->standardIcon(QStyle::SP_MessageBoxCritical);
        case 32514: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
        case 32515: return style->standardIcon(QStyle::SP_MessageBoxWarning);
        case 32516: return style->standardIcon(QStyle::SP_MessageBoxInformation);
        default: return QIcon();
    }
}

static QMap<int, QPixmap>& bitmapRegistry() {
    static QMap<int, QPixmap> bitmaps;
    return bitmaps;
}

void registerBitmap(int number, const QPixmap& bitmap) { bitmapRegistry().insert(number, bitmap); }

// value() gives a null pixmap for an unregistered number.
QPixmap bitmapByNumber(int number) { return bitmapRegistry().value(number); }

IconLabel::IconLabel(int iconNumber, QWidget* parent) : QWidget(parent), number_(iconNumber) {}

const QIcon& IconLabel::icon() const {
    // Looked up once and cached in the mutable field, so later paints skip the lookup.
    if (!icon_) icon_ = iconByNumber(number_);
    return *icon_;
}

int IconLabel::iconSide() const { return std::min(width(), height()); }

void IconLabel::prepare() const {
    const int side = iconSide();
    // The pixmap is requested at the painted size and device pixel ratio and then discarded, so
    // the lookup and rendering happen now rather than at first paint.
    if (!icon().isNull() && side > 0) static_cast<void>(icon().pixmap(QSize(side, side), devicePixelRatio()));
}

void IconLabel::paintEvent(QPaintEvent*) {
    if (icon().isNull()) return;
    QPainter painter(this);
    const int side = iconSide();
    icon().paint(&painter, QRect(0, 0, side, side), Qt::AlignLeft | Qt::AlignTop);
}

OwnerDrawButton::OwnerDrawButton(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {}

void OwnerDrawButton::paintEvent(QPaintEvent*) {
    // Without a painter nothing is drawn, not even the title.
    if (!painter_) return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
    painter_(painter, rect());
}

}  // namespace platform::ui
