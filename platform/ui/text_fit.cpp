/*
 * Works out how wide a control's text must be to show whole, widens labels into the free room on
 * their line, shifts labels out from under a control that grew, and lists the controls whose text
 * is still cut. Label measurement uses the same plain-text layout the labels draw with, with
 * mnemonic marks stripped where the label shows them as underlines. Neighbours are found by
 * comparing the geometries of the controls passed in.
 */
#include "platform/ui/text_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>

#include "platform/ui/static_text.h"
#include "platform/ui/text_metrics.h"

namespace platform::ui {

namespace {

// Whether the label's lines, laid out at width, fit its height and width.
bool labelFits(const StaticText& label, int width) {
    const QFontMetrics metrics(label.font());
    const QString shown = label.prefix() ? stripMnemonics(label.text()) : label.text();
    const QStringList lines = layoutPlainText(metrics, shown, label.wordWrap() ? width : 0);
    // More lines than the label's height holds fails at any width, since a narrower wrap only adds
    // lines.
    if (static_cast<int>(lines.size()) * metrics.height() > label.height()) return false;
    for (const QString& line : lines)
        if (metrics.horizontalAdvance(line) > width) return false;
    return true;
}

int labelNeededWidth(const StaticText& label) {
    // A label that already fits needs just its present width.
    if (labelFits(label, label.width())) return label.width();
    const QFontMetrics metrics(label.font());
    const QString shown = label.prefix() ? stripMnemonics(label.text()) : label.text();
    // One line per line break: the widest such line always fits (when the height allows).
    int widest = plainTextExtent(metrics, shown, false).cx;
    // Without wrapping, or when even one line per break is too tall for the label, no narrower
    // width can help, so the widest line is the answer.
    if (!label.wordWrap() || !labelFits(label, widest)) return widest;
    // The narrowest width at which the wrapped lines fit.
    int low = label.width() + 1;
    int high = widest;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (labelFits(label, mid))
            high = mid;
        else
            low = mid + 1;
    }
    return high;
}

int buttonNeededWidth(const QAbstractButton& button) {
    const QFontMetrics metrics(button.font());
    const int text = metrics.horizontalAdvance(stripMnemonics(button.text()));
    QStyle* style = button.style();
    if (qobject_cast<const QRadioButton*>(&button))
        return text + style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, &button) +
               style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, &button);
    if (qobject_cast<const QCheckBox*>(&button))
        return text + style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &button) +
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &button);
    // A push button's face keeps a frame on each side.
    return text + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button) + 2;
}

}  // namespace

int neededTextWidth(const QWidget* control) {
    if (auto* label = dynamic_cast<const StaticText*>(control)) return labelNeededWidth(*label);
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text().isEmpty() ? 0 : buttonNeededWidth(*button);
    if (auto* box = qobject_cast<const QGroupBox*>(control)) {
        if (box->title().isEmpty()) return 0;
        // The title sits inside the frame, indented from its corner on both sides.
        return QFontMetrics(box->font()).horizontalAdvance(stripMnemonics(box->title())) + 16;
    }
    // Any other control, an edit for instance, counts as needing 0.
    return 0;
}

void fitLabelTexts(const std::vector<QWidget*>& controls) {
    for (QWidget* control : controls) {
        auto* label = dynamic_cast<StaticText*>(control);
        // Only labels with a text are widened here; buttons and group boxes keep their size.
        if (!label || label->text().isEmpty()) continue;
        const int needed = labelNeededWidth(*label);
        const QRect r = label->geometry();
        if (needed <= r.width()) continue;
        // The free room on each side: up to the nearest control on the label's line, or the edge.
        int rightLimit = label->parentWidget() ? label->parentWidget()->width() : r.right() + 1 + needed;
        int leftLimit = 0;
        for (QWidget* other : controls) {
            if (other == label) continue;
            const QRect o = other->geometry();
            // Only controls whose rows overlap the label's rows count as neighbours; a control
            // wholly above or below is ignored.
            if (o.top() >= r.top() + r.height() || o.top() + o.height() <= r.top()) continue;
            if (o.left() >= r.left() + r.width()) rightLimit = std::min(rightLimit, o.left());
            if (o.left() + o.width() <= r.left()) leftLimit = std::max(leftLimit, o.left() + o.width());
        }
        const int more = needed - r.width();
        QRect grown = r;
        const Qt::Alignment align = label->alignment() & Qt::AlignHorizontal_Mask;
        // A right-aligned label grows to the left and keeps its right edge.
        if (align & Qt::AlignRight) {
            grown.setLeft(std::max(leftLimit, r.left() - more));
        } else if (align & Qt::AlignHCenter) {
            // A centred label gives half the extra to the left, and the right side takes the rest,
            // including whatever the left limit refused. For example, left 100, width 40 and
            // needed 60 give an extra of 20, so left 90 and right 150; with a left limit of 95
            // they give left 95 and right 155.
            const int left = std::max(leftLimit, r.left() - more / 2);
            const int right = std::min(rightLimit, r.left() + r.width() + (more - (r.left() - left)));
            grown = QRect(left, r.top(), right - left, r.height());
        } else {
            // A left-aligned label keeps its left edge and grows up to the nearest neighbour or
            // the parent's edge.
            grown.setWidth(std::min(needed, rightLimit - r.left()));
        }
        // The label is only ever widened; when the limits leave it no more room than it already
        // has, its geometry stays.
        if (grown.width() > r.width()) label->setGeometry(grown);
    }
}

void moveLabelsClearOf(QWidget* grown, int oldWidth, const std::vector<QWidget*>& controls) {
    const QRect g = grown->geometry();
    const int oldRight = g.left() + oldWidth;  // first pixel right of the control before it grew
    const int newRight = g.left() + g.width();
    // A control that did not grow to the right uncovers nothing.
    if (newRight <= oldRight) return;
    for (QWidget* control : controls) {
        auto* label = dynamic_cast<StaticText*>(control);
        if (!label || label == grown) continue;
        QRect r = label->geometry();
        if (r.top() >= g.top() + g.height() || r.top() + r.height() <= g.top()) continue;
        if (r.left() < oldRight || r.left() >= newRight) continue;  // not uncovered by the growth
        int limit = label->parentWidget() ? label->parentWidget()->width() : r.left() + r.width() + newRight;
        for (QWidget* other : controls) {
            if (other == label || other == grown) continue;
            const QRect o = other->geometry();
            if (o.top() >= r.top() + r.height() || o.top() + o.height() <= r.top()) continue;
            if (o.left() >= r.left() + r.width()) limit = std::min(limit, o.left());
        }
        // The label moves to one pixel past the grown control's right end, but only as far as its
        // right edge can go before reaching the nearest neighbour or the parent's edge. For
        // example, left 120, width 30, newRight 140 and limit 200 give min(21, 50) = 21, so the
        // new left is 141.
        const int shift = std::min(newRight + 1 - r.left(), limit - (r.left() + r.width()));
        // With no room to the right the shift is zero or negative, and the label stays where it
        // is.
        if (shift > 0) label->move(r.left() + shift, r.top());
    }
}

std::vector<ClippedText> clippedTexts(const std::vector<QWidget*>& controls) {
    std::vector<ClippedText> out;
    for (QWidget* control : controls) {
        const int needed = neededTextWidth(control);
        // Controls whose text fits, and those that count as needing 0, are left out.
        if (needed <= control->width()) continue;
        QString text;
        if (auto* label = dynamic_cast<StaticText*>(control))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            text = button->text();
        else if (auto* box = qobject_cast<QGroupBox*>(control))
            text = box->title();
        // A widget without the kitId property reports id 0, since an invalid QVariant converts to
        // 0.
        out.push_back(ClippedText{control->property("kitId").toInt(), text, needed, control->width()});
    }
    return out;
}

}  // namespace platform::ui
