#include "Flayd/gui/user_file_drag.h"

#include <QPainter>
#include <QPolygon>

#include "Flayd/gui/user_file_list.h"

namespace flaydgui {

QImage UserFileDragBitmap() {
    // Two sheets of a document, one over the other, with the corner of the upper one folded: drawn
    // in colours of the 16-colour palette on magenta, which the drag makes transparent.
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(kDragMaskColour));
    QPainter painter(&image);
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    const QColor grey(192, 192, 192);
    const QColor darkGrey(128, 128, 128);
    const QColor navy(0, 0, 128);
    painter.setPen(black);
    painter.setBrush(grey);
    painter.drawRect(14, 12, 24, 30);
    const QPolygon sheet({QPoint(6, 4), QPoint(24, 4), QPoint(32, 12), QPoint(32, 36), QPoint(6, 36)});
    painter.setBrush(white);
    painter.drawPolygon(sheet);
    painter.setBrush(darkGrey);
    painter.drawPolygon(QPolygon({QPoint(24, 4), QPoint(24, 12), QPoint(32, 12)}));
    painter.setPen(navy);
    for (int y = 16; y <= 31; y += 5) painter.drawLine(10, y, 27, y);
    painter.end();
    return image;
}

std::unique_ptr<QMimeData> MakeUserFileDragData(unsigned privateFormat, const QString& path) {
    auto data = std::make_unique<QMimeData>();
    platform::ui::setFormatText(*data, platform::ui::kTextFormat, path);
    platform::ui::setFormatText(*data, privateFormat, path);
    return data;
}

}  // namespace flaydgui

void UserFileListDropSource::GiveFeedback(const QPoint& globalCursor) {
    if (list) list->GiveFeedback(globalCursor);
}

UserFileListDropTarget::UserFileListDropTarget()
    : format(platform::ui::registerClipboardFormat(flaydgui::kUserFileDragFormatName)) {}

Qt::DropAction UserFileListDropTarget::onDragEnter(const QMimeData& data, const QPoint&) {
    effect = platform::ui::hasFormat(data, format) ? Qt::MoveAction : Qt::IgnoreAction;
    return effect;
}

Qt::DropAction UserFileListDropTarget::onDragOver(const QMimeData&, const QPoint&) { return effect; }

void UserFileListDropTarget::onDragLeave() {}

bool UserFileListDropTarget::onDrop(const QMimeData&, Qt::DropAction, const QPoint& pos) {
    if (!list || !window) return true;
    // The point is in the coordinates of the window the target is registered on.
    const QPoint inList = list->viewport()->mapFrom(window, pos);
    const platform::ui::ReportHit hit = list->hitTest(inList);
    if (hit.row >= 0)
        list->DropAt(hit.row);
    else if (hit.flags == platform::ui::ReportHit::Nowhere)
        list->DropAt(list->rowCount());
    return true;
}
