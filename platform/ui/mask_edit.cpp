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

namespace platform::ui {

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

bool MaskEdit::isMaskInput(QChar maskChar) {
    const char16_t u = maskChar.unicode();
    return u == '#' || u == 'A' || u == '?' || u == '&';
}

bool MaskEdit::acceptsBase(QChar maskChar, QChar ch) {
    const char16_t u = ch.unicode();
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
    if (pos < 0 || pos >= mask_.size()) return false;
    return acceptsBase(mask_[pos], ch);
}

void MaskEdit::setMask(const QString& mask) {
    mask_ = mask;
    data_ = mask;
    for (qsizetype i = 0; i < data_.size(); ++i)
        if (isMaskInput(mask_[i])) data_[i] = kPrompt;
    int first = nextInput(0);
    refresh(first < 0 ? static_cast<int>(data_.size()) : first);
}

void MaskEdit::setData(const QString& text, int firstPosition) {
    for (qsizetype i = 0; i < data_.size(); ++i)
        if (isMaskInput(mask_[i])) data_[i] = kPrompt;
    int pos = nextInput(std::max(0, firstPosition));
    for (QChar ch : text) {
        if (pos < 0) break;
        QChar c = ch;
        if (!checkChar(pos, c)) continue;
        data_[pos] = c;
        pos = nextInput(pos + 1);
    }
    refresh(pos < 0 ? static_cast<int>(data_.size()) : pos);
}

QString MaskEdit::getData(bool trim) const {
    QString out;
    for (qsizetype i = 0; i < data_.size(); ++i)
        if (isMaskInput(mask_[i])) out += data_[i];
    if (trim) {
        qsizetype end = out.size();
        while (end > 0 && out[end - 1] == kPrompt) --end;
        out.truncate(end);
    }
    return out;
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

void MaskEdit::deleteSelection() {
    if (!hasSelectedText()) return;
    const int start = selectionStart();
    const int end = start + static_cast<int>(selectedText().size());
    // From the right, so that each removal moves only characters not yet removed.
    for (int i = end - 1; i >= start; --i)
        if (i < mask_.size() && isMaskInput(mask_[i])) removeAt(i);
    refresh(start);
}

void MaskEdit::refresh(int caret) {
    const bool changedText = text() != data_;
    if (changedText) setText(data_);
    setCursorPosition(std::clamp(caret, 0, static_cast<int>(data_.size())));
    if (changedText && changed_) changed_();
}

void MaskEdit::handleChar(QChar ch) {
    if (isReadOnly()) return;
    if (ch == QChar(0x08)) {
        if (hasSelectedText()) {
            deleteSelection();
            return;
        }
        int pos = previousInput(cursorPosition());
        if (pos < 0) return;
        removeAt(pos);
        refresh(pos);
        return;
    }
    if (hasSelectedText()) deleteSelection();
    int pos = nextInput(cursorPosition());
    if (pos < 0 || !placeChar(pos, ch)) return;
    int next = nextInput(pos + 1);
    refresh(next < 0 ? static_cast<int>(data_.size()) : next);
}

void MaskEdit::handleKeyDown(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Delete:
            if (isReadOnly()) return;
            if (event->modifiers() & Qt::ShiftModifier) {
                handleCut();
                return;
            }
            if (hasSelectedText()) {
                deleteSelection();
                return;
            }
            {
                int caret = cursorPosition();
                int pos = nextInput(caret);
                if (pos < 0) return;
                removeAt(pos);
                refresh(caret);
            }
            return;
        case Qt::Key_Insert:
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
            return;
        default: event->ignore(); return;
    }
}

void MaskEdit::handlePaste(QClipboard::Mode mode) {
    if (isReadOnly()) return;
    const QString text = QApplication::clipboard()->text(mode);
    if (hasSelectedText()) deleteSelection();
    int pos = cursorPosition();
    for (QChar ch : text) {
        if (pos >= mask_.size()) break;
        if (!isMaskInput(mask_[pos]) && ch == mask_[pos]) {
            ++pos;
            continue;
        }
        int at = nextInput(pos);
        if (at < 0) break;
        QChar c = ch;
        if (!checkChar(at, c)) continue;
        data_[at] = c;
        pos = at + 1;
    }
    int next = nextInput(pos);
    refresh(next < 0 ? static_cast<int>(data_.size()) : next);
}

void MaskEdit::handleCopy() {
    if (hasSelectedText()) QApplication::clipboard()->setText(selectedText());
}

void MaskEdit::handleCut() {
    if (isReadOnly()) {
        handleCopy();
        return;
    }
    handleCopy();
    deleteSelection();
}

void MaskEdit::handleClear() {
    if (isReadOnly()) return;
    deleteSelection();
}

void MaskEdit::keyPressEvent(QKeyEvent* event) {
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
    if (text.size() == 1 && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        text[0].unicode() >= 0x20 && text[0].unicode() <= 0x7E) {
        handleChar(text[0]);
        return;
    }
    // Undo, redo, line kills and every other editing key of the base are not used.
    event->ignore();
}

void MaskEdit::inputMethodEvent(QInputMethodEvent* event) {
    for (QChar ch : event->commitString())
        if (ch.unicode() >= 0x20 && ch.unicode() <= 0x7E) handleChar(ch);
    event->accept();
}

void MaskEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void MaskEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        setCursorPosition(cursorPositionAt(event->position().toPoint()));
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
