/*
 * Implements the number field and its arrows. NumEdit keeps the number only as masked text,
 * reading it with parseNumber and writing it with formatNumber, while NumSpinCtrl holds its own
 * copy of the value together with the limits it was made with. An arrow press steps that copy and
 * writes it into the field. Every edit of the field runs the range step, which clamps the text and
 * then writes the field's value back into the arrows' copy. The mask is rebuilt from the maximum
 * and the radix whenever either changes, with the parent page's user value set to StoreBlockedMark
 * while it happens.
 */
#include "platform/ui/num_edit.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>

#include <algorithm>
#include <cstdio>

#include "platform/text/ascii.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resource_registry.h"
#include "platform/ui/text_fit.h"
#include "platform/ui/ui_types.h"
#include "platform/ui/window_helpers.h"

namespace platform::ui {

namespace {

// Largest 32-bit value; parseNumber saturates at one above it, so the callers can tell an overflow
// from the exact maximum.
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;

bool isHexMode(int mode) { return mode == kDisplayHex; }

// The number a text shows: leading blanks skipped, digits up to the first other character;
// nothing is 0; values above 32 bits saturate just above them.
std::uint64_t parseNumber(const QString& text, bool hex) {
    std::uint64_t value = 0;
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
    // Each digit is folded in and the total is capped at kMax32 + 1 at once, so the 64-bit sum
    // never overflows however many digits follow: decimal "99999999999" ends as 0x100000000, which
    // GetValue then clamps to 0xFFFFFFFF.
    for (; i < text.size(); ++i) {
        // The character is upper-cased first, so lower-case hex letters count as digits; in
        // decimal any letter ends the scan, so "12a" reads as 12.
        const char16_t c = ascii::toUpper(text[i].unicode());
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        if (value > kMax32) value = kMax32 + 1;
    }
    return value;
}

// Upper-case hex without a prefix, or plain decimal; 16 bytes hold the ten digits of the largest
// value plus the terminator.
QString formatNumber(std::uint32_t value, bool hex) {
    char text[16];
    std::snprintf(text, sizeof text, hex ? "%X" : "%u", value);
    return QString::fromLatin1(text);
}

// Registers the radix popup under kNumEditMenuId, the id contextMenuEvent reads it back by.
void addNumEditMenu() {
    addDefaultMenuResource(kNumEditMenuId,
                           {MenuItem{0,
                                     QStringLiteral("NumEdit Popup"),
                                     {MenuItem{kDisplayInHexCommand, QStringLiteral("Display in Hex"), {}},
                                      MenuItem{kDisplayInDecimalCommand, QStringLiteral("Display in Decimal"), {}}}}});
}

}  // namespace

// Stays hidden until CreateInBuddy sizes, places and shows it.
NumSpinCtrl::NumSpinCtrl(NumEdit* buddy, std::uint32_t value, std::uint32_t minimum, std::uint32_t maximum,
                         std::uint32_t step)
    : SpinButton(buddy), buddy_(buddy), value_(value), minimum_(minimum), maximum_(maximum), step_(step) {
    setProperty("kitId", kNumSpinId);
    hide();
}

// The frame width comes from the buddy's style, so the arrows sit inside the border. Example: a
// field 100 wide with a 2-pixel frame grows to 130, its client width is then 126, and the arrows
// move to x = 2 + 126 - 30 = 98, filling the added width.
void NumSpinCtrl::CreateInBuddy() {
    const int frame = buddy_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, buddy_);
    const int clientHeight = std::max(0, buddy_->height() - 2 * frame);
    // A range of 0..2 with the position parked at 1 lets either arrow move the position, which
    // mousePressEvent reads to tell up from down.
    setRange(0, 2);
    setPosition(1);
    setGeometry(frame, frame, kWidth, clientHeight);
    show();
    const int oldWidth = buddy_->width();
    buddy_->resize(oldWidth + kWidth, buddy_->height());
    // The field grew over what stood beside it: a label there moves out from under it.
    if (auto* dialog = dynamic_cast<Dialog*>(buddy_->parentWidget()))
        moveLabelsClearOf(buddy_, oldWidth, dialog->controlWidgets());
    const int clientWidth = buddy_->width() - 2 * frame;
    move(frame + clientWidth - kWidth, frame);
    raise();
    // The text stops where the arrows begin.
    buddy_->setTextMargins(0, 0, kWidth, 0);
}

// Saturates instead of wrapping. Up from 95 with maximum 100 and step 10 gives 100, because 100 -
// 95 < 10, and a copy already above the maximum also becomes the maximum. Down from 3 with minimum
// 0 and step 5 gives 0. The field is marked modified only when its text really changed, so a step
// that stays at a limit is not reported as an edit.
void NumSpinCtrl::stepValue(bool up) {
    std::uint32_t next;
    if (up)
        next = (value_ > maximum_ || maximum_ - value_ < step_) ? maximum_ : value_ + step_;
    else
        next = (value_ < minimum_ || value_ - minimum_ < step_) ? minimum_ : value_ - step_;
    value_ = next;
    const QString before = buddy_->text();
    buddy_->SetValue(next);
    if (buddy_->text() != before) buddy_->setModified(true);
}

// A press in the top half sets position 2 and one in the bottom half sets 0. The position is read
// back and 1 restored, ready for the next press; a reading of 2 steps up.
void NumSpinCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    // The arrows move their position from 1 to 2 (up) or 0 (down); it is read and set back.
    setPosition(event->position().y() < height() / 2.0 ? 2 : 0);
    const int position = this->position();
    setPosition(1);
    stepValue(position >= 1);
    update();
}

NumEdit::NumEdit(int controlId, Dialog* parent, std::uint32_t value, std::uint32_t minimum, std::uint32_t maximum,
                 int displayMode, std::uint32_t step)
    : MaskEdit(parent) {
    addNumEditMenu();
    attachTo(parent, controlId);
    // Forced to hex before the range is set, so SetRange builds a hex mask. SetDisplayMode then
    // switches only if the requested mode differs, and because the rebuild left the field empty
    // there is nothing to convert. A mode of 0 leaves the field in hex.
    displayMode_ = kDisplayHex;
    spin_ = new NumSpinCtrl(this, value, minimum, maximum, step);
    spin_->CreateInBuddy();
    // The qualified call runs this class's SetRange, never an override.
    NumEdit::SetRange(minimum, maximum);
    SetDisplayMode(displayMode);
    SetValue(value);
    // The two popup commands switch the radix.
    onCommand(kDisplayInHexCommand, [this](int) { SetDisplayMode(kDisplayHex); });
    onCommand(kDisplayInDecimalCommand, [this](int) { SetDisplayMode(kDisplayDecimal); });
}

// Hex gives one 'A' position per hex digit of the maximum, at least one: 0xFFFF gives "0xAAAA" and
// 0 gives "0xA". Decimal gives one '#' per decimal digit, counted by printing the maximum padded
// to 12 characters and trimming: 65535 gives "#####".
QString NumEdit::maskFor(std::uint32_t maximum, int displayMode) {
    if (isHexMode(displayMode)) {
        int digits = 1;
        for (std::uint32_t rest = maximum >> 4; rest != 0; rest >>= 4) ++digits;
        return QStringLiteral("0x") + QString(digits, QLatin1Char('A'));
    }
    char text[16];
    std::snprintf(text, sizeof text, "%12u", maximum);
    return QString(QString::fromLatin1(text).trimmed().size(), QLatin1Char('#'));
}

// The page's user value is StoreBlockedMark only while setMask runs and is reset to 0 afterwards,
// so a store reacting to the change notices of the rebuild sees the mark.
void NumEdit::rebuildMask() {
    QWidget* page = parentWidget();
    setWindowUserData(page, StoreBlockedMark);
    setMask(maskFor(maximum_, displayMode_));
    setWindowUserData(page, 0);
}

void NumEdit::SetRange(std::uint32_t minimum, std::uint32_t maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    rebuildMask();
}

int NumEdit::SetDisplayMode(int mode) {
    if (mode == 0 || mode == displayMode_) return displayMode_;
    const bool wasHex = isHexMode(displayMode_);
    const bool nowHex = isHexMode(mode);
    displayMode_ = mode;
    // Two modes that both show decimal need no new mask and no conversion.
    if (wasHex == nowHex) return displayMode_;
    // The text is read before rebuildMask, which empties the field. It is parsed in the old radix
    // and written in the new one, so hex "1F" becomes decimal "31", and a number above 32 bits is
    // cut to 0xFFFFFFFF.
    const QString text = getData(true);
    rebuildMask();
    if (text.isEmpty()) return displayMode_;
    const auto value = static_cast<std::uint32_t>(std::min(parseNumber(text, wasHex), kMax32));
    setData(formatNumber(value, nowHex));
    return displayMode_;
}

// Not clamped to the range; only the range step clamps.
void NumEdit::SetValue(std::uint32_t value) {
    setData(formatNumber(value, isHex()));
    if (spin_) spin_->SetValue(value);
}

// Kept in 64 bits so that rangeStep sees a value past 32 bits as above the maximum.
std::uint64_t NumEdit::fieldValue() const { return parseNumber(getData(true), isHex()); }

std::uint32_t NumEdit::GetValue() const { return static_cast<std::uint32_t>(std::min(fieldValue(), kMax32)); }

// Hex positions are found by an 'A' in the mask. There 'a' becomes 'A' unless the field has the
// lower-case style, characters above 'F' such as 'g' are refused, and digits go on to the base
// check.
bool NumEdit::checkChar(int pos, QChar& ch) {
    ch = styledChar(ch);
    if (pos >= 0 && pos < mask().size() && mask()[pos] == QLatin1Char('A')) {
        const char16_t c = ch.unicode();
        const char16_t upper = ascii::toUpper(c);
        if (upper >= 'A' && upper <= 'F') {
            if (!(editStyle() & es::Lowercase)) ch = QChar(upper);
            return true;
        }
        if (c > 'F') return false;
        // Digits and the characters below 'A': the base check admits the digits.
    }
    return MaskEdit::checkChar(pos, ch);
}

// Compares the unclamped value, so a typed decimal above 32 bits still counts as above the
// maximum. Afterwards the arrows' copy takes the field's value, so the next arrow press steps from
// what the field shows.
void NumEdit::rangeStep() {
    const std::uint64_t value = fieldValue();
    if (value > maximum_)
        SetValue(maximum_);
    else if (value < minimum_)
        SetValue(minimum_);
    if (spin_) spin_->SetValue(GetValue());
}

// Each edit path lets the masked edit change the text first and only then runs the range step, so
// the clamp sees the finished text.
void NumEdit::handleChar(QChar ch) {
    MaskEdit::handleChar(ch);
    rangeStep();
}

void NumEdit::handleKeyDown(QKeyEvent* event) {
    MaskEdit::handleKeyDown(event);
    rangeStep();
}

void NumEdit::handlePaste(QClipboard::Mode mode) {
    MaskEdit::handlePaste(mode);
    rangeStep();
}

void NumEdit::handleCut() {
    MaskEdit::handleCut();
    rangeStep();
}

void NumEdit::handleClear() {
    MaskEdit::handleClear();
    rangeStep();
}

void NumEdit::mousePressEvent(QMouseEvent* event) {
    // A left click first shows the arrows' copy again, then the base handling runs.
    if (event->button() == Qt::LeftButton && spin_) SetValue(spin_->GetValue());
    MaskEdit::mousePressEvent(event);
}

void NumEdit::focusInEvent(QFocusEvent* event) {
    MaskEdit::focusInEvent(event);
    if (spin_) spin_->update();
}

void NumEdit::contextMenuEvent(QContextMenuEvent* event) {
    const std::vector<MenuItem> items = menuResourcePopup(kNumEditMenuId, 0);
    // With no menu registered under the id, nothing is shown and the event is left unaccepted.
    if (items.empty()) return;
    popupContextMenu(items, this, event->globalPos(), this);
    event->accept();
}

}  // namespace platform::ui
