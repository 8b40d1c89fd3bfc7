// Drag and drop with a format registered by name. A registered format is a number (the same name,
// compared without regard to case, gives the same number) and a MIME format string that QMimeData
// carries; the number 1 is plain text.
//
// The drag loop runs through a DragRunner so that tests can replace it: on Qt's offscreen platform
// QDrag::exec returns at once. Drop targets are attached to a widget and get enter, over, leave and
// drop with the drag data and the position; attachDropTarget accepts drags only from the given
// source widget.
#pragma once

#include <QMimeData>
#include <QPoint>
#include <QString>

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

// Runs a drag from source through the runner in effect; while it runs, source is the drag source
// that drop targets see.
Qt::DropAction runDrag(QWidget* source, QMimeData* data, Qt::DropActions allowed);
// The source of the drag that runDrag is running (null when none).
QWidget* currentDragSource();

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
