/*
 * A line edit that keeps its input to a mask. Each mask character #, A, ? or & is an input
 * position that accepts, in turn, digits, letters and digits, letters, or any printable ASCII
 * character; every other mask character is a literal shown as it stands. data_ holds the whole
 * displayed text, literals included, with a space at each empty input position. Every edit changes
 * data_ first and then goes through commit, which copies it into the line edit, sets the modified
 * flag again and rests the caret where typing can go. Keys, the input method, the clipboard, the
 * middle button and the context menu all reach data_ through handleChar, handleKeyDown and the
 * clipboard handlers; the base's own editing keys and drag and drop are not used.
 */
#include "platform/ui/mask_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

#include "platform/text/ascii.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

// A space marks an empty input position in data_; getData(true) trims the trailing ones.
static const QChar kPrompt = QLatin1Char(' ');

static bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

static bool isAsciiDigit(QChar c) {
    const char16_t u = c.unicode();
    return u >= '0' && u <= '9';
}

MaskEdit::MaskEdit(QWidget* parent, std::uint32_t editStyle) : QLineEdit(parent), editStyle_(editStyle) {
    setAcceptDrops(false);
    setDragEnabled(false);
    setAttribute(Qt::WA_InputMethodEnabled, true);
}

bool MaskEdit::attachTo(Dialog* dialog, int id) {
    if (!dialog) return false;
    // The low 16 bits, the edit styles, are read before the control is taken over; they are
    // applied only when the takeover succeeds.
    const std::uint32_t low = dialog->controlStyle(id) & 0xFFFF;
    attached_ = dialog->attachControl(id, this);
    if (!attached_) {
        hide();
        return false;
    }
    editStyle_ = low;
    setReadOnly((low & es::ReadOnly) != 0);
    if (low & es::Right) setAlignment(Qt::AlignRight);
    return true;
}

bool MaskEdit::isMaskInput(QChar maskChar) {
    const char16_t u = maskChar.unicode();
    return u == '#' || u == 'A' || u == '?' || u == '&';
}

bool MaskEdit::acceptsBase(QChar maskChar, QChar ch) {
    const char16_t u = ch.unicode();
    // Characters outside printable ASCII are refused at every mask position.
    if (u < 0x20 || u > 0x7E) return false;
    switch (maskChar.unicode()) {
        case '#': return isAsciiDigit(ch);
        case 'A': return isAsciiDigit(ch) || isAsciiLetter(ch);
        case '?': return isAsciiLetter(ch);
        case '&': return true;
        default: return false;
    }
}

bool MaskEdit::checkChar(int pos, QChar& ch) {
    // Positions past the mask are refused, and so are literal positions, because acceptsBase
    // refuses every other mask character.
    if (pos < 0 || pos >= mask_.size()) return false;
    return acceptsBase(mask_[pos], ch);
}

void MaskEdit::setMask(const QString& mask) {
    mask_ = mask;
    // For example, the mask "##-##" gives data_ "  -  " and the caret at 0. A mask with no input
    // positions puts the caret at the end.
    data_ = mask;
    for (qsizetype i = 0; i < data_.size(); ++i)
        if (isMaskInput(mask_[i])) data_[i] = kPrompt;
    int first = nextInput(0);
    commit(first < 0 ? static_cast<int>(data_.size()) : first, false);
}

void MaskEdit::setData(const QString& text, int firstPosition) {
    for (qsizetype i = 0; i < data_.size(); ++i)
        if (isMaskInput(mask_[i])) data_[i] = kPrompt;
    int pos = nextInput(std::max(0, firstPosition));
    // Refused characters are skipped without using up a position. With the mask "##-##" and the
    // text "12x34", the 1 and 2 fill positions 0 and 1, x is dropped, and 3 and 4 fill positions 3
    // and 4. Unlike typing, no case style is applied here.
    for (QChar ch : text) {
        if (pos < 0) break;
        QChar c = ch;
        if (!checkChar(pos, c)) continue;
        data_[pos] = c;
        pos = nextInput(pos + 1);
    }
    commit(pos < 0 ? static_cast<int>(data_.size()) : pos, false);
}

QString MaskEdit::getData(bool trim) const {
    QString out;
    // Only input positions are read. For example, data_ "1 -3 " gives "1 3 ", which trims to "1
    // 3".
    for (qsizetype i = 0; i < data_.size(); ++i)
        if (isMaskInput(mask_[i])) out += data_[i];
    if (trim) {
        qsizetype end = out.size();
        while (end > 0 && out[end - 1] == kPrompt) --end;
        out.truncate(end);
    }
    return out;
}

void MaskEdit::setModified(bool on) {
    userModified_ = on;
    QLineEdit::setModified(on);
}

int MaskEdit::nextInput(int from) const {
    for (int i = std::max(0, from); i < mask_.size(); ++i)
        if (isMaskInput(mask_[i])) return i;
    return -1;
}

int MaskEdit::previousInput(int before) const {
    for (int i = std::min(before, static_cast<int>(mask_.size())) - 1; i >= 0; --i)
        if (isMaskInput(mask_[i])) return i;
    return -1;
}

void MaskEdit::removeAt(int pos) {
    if (pos < 0 || pos >= mask_.size() || !isMaskInput(mask_[pos])) return;
    int i = pos;
    // The field is the run of input positions up to the next literal.
    while (i + 1 < mask_.size() && isMaskInput(mask_[i + 1])) {
        QChar moved = data_[i + 1];
        data_[i] = (moved == kPrompt || acceptsBase(mask_[i], moved)) ? moved : kPrompt;
        ++i;
    }
    data_[i] = kPrompt;
}

bool MaskEdit::placeChar(int pos, QChar ch) {
    if (pos < 0 || !checkChar(pos, ch)) return false;
    if (!overwrite_) {
        // In insert mode the field shifts right and loses its last character. With the mask "###",
        // inserting 9 at 0 turns "123" into "912". The insert is refused if a shifted character
        // would not fit its new position.
        int end = pos;
        while (end + 1 < mask_.size() && isMaskInput(mask_[end + 1])) ++end;
        for (int i = end; i > pos; --i) {
            if (data_[i - 1] != kPrompt && !acceptsBase(mask_[i], data_[i - 1])) return false;
        }
        for (int i = end; i > pos; --i) data_[i] = data_[i - 1];
    }
    data_[pos] = ch;
    return true;
}

QChar MaskEdit::styledChar(QChar ch) const {
    // Uppercase wins when both case styles are set.
    if (editStyle_ & es::Uppercase) return QChar(ascii::toUpper(ch.unicode()));
    if (editStyle_ & es::Lowercase) return QChar(ascii::toLower(ch.unicode()));
    return ch;
}

bool MaskEdit::hasFreeInput() const {
    for (qsizetype i = 0; i < mask_.size(); ++i)
        if (isMaskInput(mask_[i]) && data_[i] == kPrompt) return true;
    return false;
}

int MaskEdit::restingCaret(int at) const {
    const int end = static_cast<int>(data_.size());
    at = std::clamp(at, 0, end);
    // On a literal, the caret goes to the nearer input position, and on a tie to the one after.
    // With the mask "##-##" and at = 2, the one before is 1 and the one after is 3; both are 1
    // away, so the caret goes to 3.
    if (at < end && isMaskInput(mask_[at])) return at;
    // Behind a full field the caret may stay: no input position is left for a typed character.
    if (at == end && !hasFreeInput()) return at;
    const int before = previousInput(at);
    const int after = nextInput(at);
    if (after < 0) return before < 0 ? at : before;
    if (before < 0) return after;
    return at - before < after - at ? before : after;
}

int MaskEdit::caretFor(int at) const {
    int lastEntered = -1;
    for (int i = static_cast<int>(mask_.size()) - 1; i >= 0 && lastEntered < 0; --i)
        if (isMaskInput(mask_[i]) && data_[i] != kPrompt) lastEntered = i;
    const int firstEmpty = nextInput(lastEntered + 1);
    // The caret may not go past the first empty position after the last entered one. With "##-##"
    // holding "1 -  ", a click at 4 rests at 1.
    if (firstEmpty >= 0 && at > firstEmpty) return firstEmpty;
    return restingCaret(at);
}

void MaskEdit::removeSelectedChars() {
    if (!hasSelectedText()) return;
    const int start = selectionStart();
    const int end = start + static_cast<int>(selectedText().size());
    // From the right, so that each removal moves only characters not yet removed.
    for (int i = end - 1; i >= start; --i)
        if (i < mask_.size() && isMaskInput(mask_[i])) removeAt(i);
}

void MaskEdit::commit(int caret, bool byUser) {
    const bool changedText = text() != data_;
    if (changedText && byUser) userModified_ = true;
    // Qt's own flag is set again from userModified_, so a change made by the program does not
    // clear an earlier change made by the user.
    if (changedText) setText(data_);  // Qt resets its own flag here
    QLineEdit::setModified(userModified_);
    setCursorPosition(restingCaret(caret));
}

void MaskEdit::handleChar(QChar ch) {
    if (isReadOnly()) return;
    // 0x08 stands for Backspace; it removes the input before the caret and pulls the rest of that
    // field left.
    if (ch == QChar(0x08)) {
        if (hasSelectedText()) {
            const int start = selectionStart();
            removeSelectedChars();
            commit(start, true);
            return;
        }
        int pos = previousInput(cursorPosition());
        if (pos < 0) return;
        removeAt(pos);
        commit(pos, true);
        return;
    }
    // Taken only when the character is accepted: a refused one leaves the text and the selection.
    const QString saved = modelText();
    const bool replacing = hasSelectedText();
    const int start = replacing ? selectionStart() : cursorPosition();
    removeSelectedChars();
    int pos = nextInput(start);
    // A character typed over a selection takes the selection's place: what followed it stays.
    const bool overwrite = overwrite_;
    // Insert mode is forced for the placement, then the user's mode is put back.
    if (replacing) overwrite_ = false;
    const bool placed = pos >= 0 && placeChar(pos, styledChar(ch));
    overwrite_ = overwrite;
    if (!placed) {
        restoreModel(saved);
        return;
    }
    int next = nextInput(pos + 1);
    commit(next < 0 ? static_cast<int>(data_.size()) : next, true);
}

void MaskEdit::handleKeyDown(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Delete:
            if (isReadOnly()) return;
            // Shift+Delete cuts. A plain Delete removes at the first input position at or after
            // the caret, and the caret stays where it was.
            if (event->modifiers() & Qt::ShiftModifier) {
                handleCut();
                return;
            }
            if (hasSelectedText()) {
                const int start = selectionStart();
                removeSelectedChars();
                commit(start, true);
                return;
            }
            {
                int caret = cursorPosition();
                int pos = nextInput(caret);
                if (pos < 0) return;
                removeAt(pos);
                commit(caret, true);
            }
            return;
        case Qt::Key_Insert:
            // Shift+Insert pastes, Ctrl+Insert copies, and a plain Insert toggles overwrite mode.
            if (event->modifiers() & Qt::ShiftModifier)
                handlePaste();
            else if (event->modifiers() & Qt::ControlModifier)
                handleCopy();
            else
                overwrite_ = !overwrite_;
            return;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            QLineEdit::keyPressEvent(event);  // movement and selection only
            // A selection ends where the keys took it; the caret alone rests where typing can go.
            if (!hasSelectedText())
                setCursorPosition(event->key() == Qt::Key_End ? caretFor(static_cast<int>(data_.size()))
                                                              : restingCaret(cursorPosition()));
            return;
        default: event->ignore(); return;
    }
}

void MaskEdit::handlePaste(QClipboard::Mode mode) {
    if (isReadOnly()) return;
    const QString text = QApplication::clipboard()->text(mode);
    const QString saved = modelText();
    int pos = hasSelectedText() ? selectionStart() : cursorPosition();
    removeSelectedChars();
    bool taken = false;
    for (QChar ch : text) {
        if (pos >= mask_.size()) break;
        // A pasted character equal to the literal at the current position steps over that literal,
        // so "12-34" and "1234" both fill the mask "##-##". Refused characters are skipped. If
        // nothing is taken, the text and the selection are restored.
        if (!isMaskInput(mask_[pos]) && ch == mask_[pos]) {
            ++pos;
            continue;
        }
        int at = nextInput(pos);
        if (at < 0) break;
        QChar c = styledChar(ch);
        if (!checkChar(at, c)) continue;
        data_[at] = c;
        taken = true;
        pos = at + 1;
    }
    if (!taken) {
        restoreModel(saved);
        return;
    }
    int next = nextInput(pos);
    commit(next < 0 ? static_cast<int>(data_.size()) : next, true);
}

void MaskEdit::handleCopy() {
    if (hasSelectedText()) QApplication::clipboard()->setText(selectedText());
}

void MaskEdit::handleCut() {
    // The copy happens even in a read-only edit; the clear that follows does nothing there.
    handleCopy();
    handleClear();
}

void MaskEdit::handleClear() {
    if (isReadOnly() || !hasSelectedText()) return;
    const int start = selectionStart();
    removeSelectedChars();
    commit(start, true);
}

void MaskEdit::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is dropped, so digits from the keypad type like the others.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event == QKeySequence::Copy) {
        handleCopy();
        return;
    }
    if (event == QKeySequence::Cut) {
        handleCut();
        return;
    }
    if (event == QKeySequence::Paste) {
        handlePaste();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            event->ignore();  // the dialog's keys
            return;
        case Qt::Key_Backspace: handleChar(QChar(0x08)); return;
        case Qt::Key_Delete:
        case Qt::Key_Insert:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End: handleKeyDown(event); return;
        default: break;
    }
    const QString text = event->text();
    // A single printable character typed without Ctrl, Alt or Meta is taken as typing.
    if (text.size() == 1 && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        text[0].unicode() >= 0x20 && text[0].unicode() <= 0x7E) {
        handleChar(text[0]);
        return;
    }
    // Undo, redo, line kills and every other editing key of the base are not used.
    event->ignore();
}

void MaskEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Only committed text is used, and only its printable ASCII characters; preedit text is never
    // shown.
    for (QChar ch : event->commitString())
        if (ch.unicode() >= 0x20 && ch.unicode() <= 0x7E) handleChar(ch);
    event->accept();
}

void MaskEdit::mousePressEvent(QMouseEvent* event) {
    // The press is swallowed so that the base does nothing; the release pastes the selection at
    // the clicked position.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
    // A plain left click rests the caret with caretFor, so it cannot sit past the first empty
    // position.
    if (event->button() == Qt::LeftButton && !hasSelectedText()) setCursorPosition(caretFor(cursorPosition()));
}

void MaskEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        setCursorPosition(caretFor(cursorPositionAt(event->position().toPoint())));
        handlePaste(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void MaskEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* cut = menu.addAction(QStringLiteral("Cu&t"));
    QAction* copy = menu.addAction(QStringLiteral("&Copy"));
    QAction* paste = menu.addAction(QStringLiteral("&Paste"));
    QAction* del = menu.addAction(QStringLiteral("&Delete"));
    menu.addSeparator();
    QAction* all = menu.addAction(QStringLiteral("Select &All"));
    cut->setEnabled(hasSelectedText() && !isReadOnly());
    copy->setEnabled(hasSelectedText());
    del->setEnabled(hasSelectedText() && !isReadOnly());
    // Paste is enabled from the clipboard's text, not from the selection that the middle button
    // uses.
    paste->setEnabled(!isReadOnly() && !QApplication::clipboard()->text().isEmpty());
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == cut)
        handleCut();
    else if (chosen == copy)
        handleCopy();
    else if (chosen == paste)
        handlePaste();
    else if (chosen == del)
        handleClear();
    else if (chosen == all)
        selectAll();
}

void MaskEdit::dragEnterEvent(QDragEnterEvent* event) { event->ignore(); }

void MaskEdit::dropEvent(QDropEvent* event) { event->ignore(); }

}  // namespace platform::ui
