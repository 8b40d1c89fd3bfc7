// A masked edit field of the layer's own: a mask of input positions and literals, a model of the
// characters, and its own handling of typing, deleting, the clipboard, drops (refused) and
// input-method commits. ASCII only.
//
// Mask characters: '#' a digit, 'A' a letter or a digit, '?' a letter, '&' any printable character;
// every other mask character is a literal that is shown unchanged and that the caret skips. An
// empty input position shows the prompt character, a blank.
//
// Typing inserts at the input position at or after the caret: the following characters of the
// field move right and those pushed past its last position are dropped (Insert switches to
// overwriting and back); typed over a selection, an accepted character takes the selection's place
// and what followed the selection stays. A character the position does not accept is refused and
// nothing changes, the selection included. Backspace and Delete take out a character and move the
// rest of its field left. Paste types the clipboard's characters in turn; refused ones are passed
// over, and a pasted character equal to the literal at the caret steps over that literal; a paste
// of which nothing is taken changes nothing. With the upper-case (lower-case) edit style, typed and
// pasted letters become capitals (small letters) before the check. Undo, redo, drops and Qt's own
// input mask are not used.
//
// The caret rests on an input position, where a typed character goes; behind the field's last
// position only when every input position holds a character. A click puts it on the input position
// nearest to the click, and a click right of the last character entered (or End) on the first
// empty input position after that character; Home and the arrow keys leave it on the nearest input
// position too.
//
// The user-modified flag (isModified) becomes true when the user changes the text (typing,
// deleting, paste, cut, clear); programs set and reset it with setModified. Programmatic changes
// (setMask, setData) leave it as it is. Every change of the text is one change of the line edit's
// text (one textChanged); a change that gives the same text is none.
#pragma once

#include <QClipboard>
#include <QLineEdit>

#include <cstdint>

namespace platform::ui {

class Dialog;

class MaskEdit : public QLineEdit {
public:
    explicit MaskEdit(QWidget* parent = nullptr, std::uint32_t editStyle = 0);

    // The text becomes the literals with empty input positions; the caret goes to the first input.
    void setMask(const QString& mask);
    QString mask() const { return mask_; }

    // Empties the input positions, then puts the characters of text into the input positions from
    // the input position at or after firstPosition on; a character that its position does not
    // accept takes no position (the next character is tried there); the rest is dropped.
    void setData(const QString& text, int firstPosition = 0);
    // The characters of the input positions in order, an empty position as a blank; with trim the
    // trailing blanks are removed.
    QString getData(bool trim = true) const;

    // The edit styles the field was made with (upper-case, lower-case bits).
    std::uint32_t editStyle() const { return editStyle_; }

    // The user-modified flag (see above). QLineEdit's own flag is kept equal to it between changes.
    bool isModified() const { return userModified_; }
    void setModified(bool on);

    static bool isMaskInput(QChar maskChar);
    // The base check of a mask character alone.
    static bool acceptsBase(QChar maskChar, QChar ch);

    // The operations behind the keys and the clipboard commands; derived fields chain to them.
    virtual void handleChar(QChar ch);             // a printable character or a backspace (0x08)
    virtual void handleKeyDown(QKeyEvent* event);  // Delete, Insert, movement
    virtual void handlePaste(QClipboard::Mode mode = QClipboard::Clipboard);
    virtual void handleCut();
    virtual void handleCopy();
    virtual void handleClear();

    // Whether the field took a template control's place (attachTo).
    bool isAttached() const { return attached_; }

protected:
    // Takes the place of the dialog's edit control `id` with its edit styles (case, read-only,
    // right alignment); when there is none the field stays a hidden child of the dialog.
    bool attachTo(Dialog* dialog, int id);

    // Per-character check: accepts or refuses ch at mask position pos and may change it (its case).
    virtual bool checkChar(int pos, QChar& ch);

    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    int nextInput(int from) const;        // first input position >= from, or -1
    int previousInput(int before) const;  // last input position < before, or -1
    bool hasFreeInput() const;            // whether an input position shows the prompt
    // Where the caret rests for text position `at`: there when it is an input position, behind a
    // full field at its end, else on the nearest input position (the following one on a tie).
    int restingCaret(int at) const;
    // Where a click at text position `at` puts the caret (End: `at` is the text's end): at most the
    // first empty input position after the last character entered, else restingCaret.
    int caretFor(int at) const;
    void removeAt(int pos);             // takes the character out and moves its field left
    bool placeChar(int pos, QChar ch);  // checks and puts ch at pos (overwrite or insert)
    // The character as the case styles make it.
    QChar styledChar(QChar ch) const;

    // The model of the text is changed first and shown by commit, which sets the line edit's text
    // once (when it differs), the caret, and for a user's change the user-modified flag.
    void removeSelectedChars();  // from the model; the selection's start is where typing goes
    void commit(int caret, bool byUser);
    // Undoes model changes that are not to be shown (a refused key).
    const QString& modelText() const { return data_; }
    void restoreModel(const QString& saved) { data_ = saved; }

private:
    QString mask_;
    QString data_;
    std::uint32_t editStyle_;
    bool overwrite_ = false;
    bool userModified_ = false;
    bool attached_ = false;
};

}  // namespace platform::ui
