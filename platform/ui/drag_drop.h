// Drag and drop with a format registered by name. A registered format is a number (the same name,
// compared without regard to case, gives the same number) and a MIME format string that QMimeData
// carries; the number 1 is plain text.
//
// The drag loop runs through a DragRunner so that tests can replace it: on Qt's offscreen platform
// QDrag::exec returns at once. Drop targets are attached to a widget and get enter, over, leave and
// drop with the drag data and the position; attachDropTarget accepts drags only from the given
// source widget.
//
// While a drag runs, the source hears feedback: the loop has no call of its own for it, so a timer
// reads the cursor and hands its screen position to the source's feedback hook. The picture that
// follows the cursor is the source's own DragImage; the loop shows none.
#pragma once

#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <string_view>

class QWidget;

namespace platform::ui {

inline constexpr unsigned kTextFormat = 1;

// The number of a format registered by name (from 0xC000 up); 0 for an empty name.
unsigned registerClipboardFormat(std::string_view name);
// The MIME format string of a format number ("text/plain" for kTextFormat); empty when unknown.
QString clipboardFormatMime(unsigned format);

// Puts text (with its terminating zero, as the kit's drag data is) into data under a format.
void setFormatText(QMimeData& data, unsigned format, const QString& text);
bool hasFormat(const QMimeData& data, unsigned format);

class DragRunner {
public:
    virtual ~DragRunner() = default;
    // Runs the drag loop for data (owned by the loop) from source; returns the action performed.
    virtual Qt::DropAction run(QWidget* source, QMimeData* data, Qt::DropActions allowed) = 0;
};

// The runner in effect (the QDrag one unless replaced); null restores it.
DragRunner& dragRunner();
void setDragRunner(DragRunner* runner);

// Called while a drag runs with the cursor's screen position.
using DragFeedback = std::function<void(const QPoint& globalCursor)>;
// How often the drag loop reads the cursor for the feedback hook.
inline constexpr int kDragFeedbackMilliseconds = 50;

// Runs a drag from source through the runner in effect; while it runs, source is the drag source
// that drop targets see and feedback (when given) is called every kDragFeedbackMilliseconds.
Qt::DropAction runDrag(QWidget* source, QMimeData* data, Qt::DropActions allowed, DragFeedback feedback = {});
// Calls the feedback hook of the drag that runDrag is running (what the loop's timer does; a
// runner of tests calls it as its cursor moves). Nothing happens outside a drag.
void giveDragFeedback(const QPoint& globalCursor);

// A picture from an image whose pixels of maskColour are transparent.
QPixmap maskedPixmap(const QImage& image, QRgb maskColour);

// The picture that follows the cursor during a drag: a frameless window above the others that
// takes no input, so that the window under it gets the drag and the drop. Its hot spot lies on
// the cursor. It can be hidden and shown again while the drag runs.
class DragImage {
public:
    DragImage(const QPixmap& picture, const QPoint& hotSpot);
    ~DragImage();
    DragImage(const DragImage&) = delete;
    DragImage& operator=(const DragImage&) = delete;

    // Shows the picture with its hot spot at the cursor.
    void showAt(const QPoint& globalCursor);
    // Moves the picture (shown or not) to the cursor.
    void moveTo(const QPoint& globalCursor);
    void hide();
    bool isShown() const;
    QPoint hotSpot() const { return hotSpot_; }
    // The window that shows the picture.
    QWidget* window() const { return window_.get(); }

private:
    std::unique_ptr<QWidget> window_;
    QPoint hotSpot_;
};

class DropTarget {
public:
    virtual ~DropTarget() = default;
    virtual Qt::DropAction onDragEnter(const QMimeData& data, const QPoint& pos) = 0;
    virtual Qt::DropAction onDragOver(const QMimeData& data, const QPoint& pos) = 0;
    virtual void onDragLeave() {}
    virtual bool onDrop(const QMimeData& data, Qt::DropAction action, const QPoint& pos) = 0;
};

// Registers target for drops on widget (positions in the widget's coordinates). Drags whose source
// is not `onlyFrom` are refused (null: any source). The target must outlive the widget's use.
void attachDropTarget(QWidget* widget, DropTarget* target, QWidget* onlyFrom);

}  // namespace platform::ui
