// Drag and drop of the user-file list: its drag data and picture, the drop source that gives the
// feedback while a drag runs and the drop target on the main window. A drag of the editor's own
// carries the dragged row's path in the private format "KVX DVD Editor" and as plain text; only
// drags from the list itself that carry the private format can be dropped, and a drop moves the
// list's own selection.
#pragma once

#include <QImage>
#include <QMimeData>
#include <QPoint>

#include <memory>

#include "platform/ui/drag_drop.h"

class UserFileList;

namespace flaydgui {

// The name under which the drag data's format is registered.
inline constexpr const char* kUserFileDragFormatName = "KVX DVD Editor";
// The drag picture's transparent colour and hot spot.
inline constexpr unsigned kDragMaskColour = 0xFF00FF;
inline constexpr int kDragHotSpot = 8;
// Pixels the list scrolls by while the cursor is above or below it during a drag.
inline constexpr int kDragScrollPixels = 10;

// The drag picture (bitmap 146): 48 by 48 pixels of 16 colours, magenta where it is transparent.
QImage UserFileDragBitmap();

// The drag data: the path, with its terminating zero, as plain text and in the private format.
std::unique_ptr<QMimeData> MakeUserFileDragData(unsigned privateFormat, const QString& path);

}  // namespace flaydgui

class UserFileListDropSource {
public:
    // Called by the drag loop as the cursor moves.
    void GiveFeedback(const QPoint& globalCursor);
    UserFileList* list = nullptr;
};

class UserFileListDropTarget : public platform::ui::DropTarget {
public:
    UserFileListDropTarget();
    // Move when the data offers the private format, else nothing; kept for the drag-over.
    Qt::DropAction onDragEnter(const QMimeData& data, const QPoint& pos) override;
    Qt::DropAction onDragOver(const QMimeData& data, const QPoint& pos) override;
    void onDragLeave() override;
    // A row under the point: the selection moves in front of it; the blank area below the rows:
    // to the end; anywhere else nothing moves. Success in every case.
    bool onDrop(const QMimeData& data, Qt::DropAction action, const QPoint& pos) override;

    unsigned format = 0;
    Qt::DropAction effect = Qt::IgnoreAction;
    UserFileList* list = nullptr;
    // The window the target is registered on (the list's main window).
    QWidget* window = nullptr;
};
