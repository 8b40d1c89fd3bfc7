/*
 * Keeps a table of format names registered at run time, maps their numbers to MIME strings that
 * QMimeData carries, runs drags through a replaceable runner, shows a drag picture in a window of
 * its own and routes a widget's drag events to a DropTarget. runDrag sets two pieces of shared
 * state for the length of one drag, the source widget and the feedback hook, and puts the previous
 * ones back when the drag returns, so nested calls each restore the state around them. While the
 * Qt runner's loop runs, a timer calls giveDragFeedback with the cursor's position. DropFilter
 * falls back on the stored source when an event carries none, so that it can refuse drags that are
 * not from the widget it was given.
 */
#include "platform/ui/drag_drop.h"

#include <QBitmap>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace platform::ui {

namespace {

// The position of a name in this table fixes its number (0xC000 plus the index). Names are never
// removed, so a number stays valid for the rest of the process.
std::vector<QString>& formatNames() {
    static std::vector<QString> names;
    return names;
}

// The hook of the drag that runDrag is running; it is empty outside a drag.
DragFeedback g_feedback;

class QtDragRunner : public DragRunner {
public:
    // The timer is a local object and exec blocks in its own event loop, so the timer fires only
    // while the drag runs and stops when run returns.
    Qt::DropAction run(QWidget* source, QMimeData* data, Qt::DropActions allowed) override {
        auto* drag = new QDrag(source);
        drag->setMimeData(data);
        // The source shows its own picture (DragImage); the loop shows none.
        QPixmap none(1, 1);
        // A fully transparent 1 by 1 pixmap keeps Qt from drawing its default drag picture.
        none.fill(Qt::transparent);
        drag->setPixmap(none);
        // The loop has no feedback call: read the cursor while it runs.
        QTimer cursorReader;
        // At 50 milliseconds the hook is called about 20 times a second.
        cursorReader.setInterval(kDragFeedbackMilliseconds);
        QObject::connect(&cursorReader, &QTimer::timeout, [] { giveDragFeedback(QCursor::pos()); });
        cursorReader.start();
        return drag->exec(allowed);
    }
};

// Null means that the Qt runner is in effect.
DragRunner* g_runner = nullptr;
// A QPointer, so the stored source reads as null if the widget is destroyed during the drag.
QPointer<QWidget> g_dragSource;

// The window of a DragImage: the picture, shaped by its mask, above everything, taking no input.
// Input-transparent, the window is left out when the drag loop looks for the window under the
// pointer, so the drop goes to the window beneath the picture. The stays-on-top hint is one that a
// tooltip window gets on X11 anyway: given from the start, it spares the window being made anew
// when it is first shown, which would lose its empty input region.
class DragImageWindow : public QWidget {
public:
    explicit DragImageWindow(const QPixmap& picture)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                               Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint),
          picture_(picture) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // The window is exactly the size of the picture, so the mask and the pixmap line up at the
        // origin.
        setFixedSize(picture_.size());
        // The offscreen platform has no window shapes (and says so on every try).
        if (!picture_.mask().isNull() && QGuiApplication::platformName() != QLatin1String("offscreen"))
            setMask(picture_.mask());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
};

// Owned by the widget as its QObject parent, so it is deleted with the widget. Each call to
// attachDropTarget installs a new filter.
class DropFilter : public QObject {
public:
    DropFilter(QWidget* widget, DropTarget* target, QWidget* onlyFrom)
        : QObject(widget), widget_(widget), target_(target), onlyFrom_(onlyFrom) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only events of the attached widget are handled; events of any other object go on
        // unchanged.
        if (watched != widget_) return false;
        switch (event->type()) {
            case QEvent::DragEnter: {
                auto* e = static_cast<QDragEnterEvent*>(event);
                if (!fromAllowedSource(e)) {
                    e->ignore();
                    return true;
                }
                // When this enter is ignored, Qt sends the widget no moves and no drop for this
                // drag.
                Qt::DropAction action = target_->onDragEnter(*e->mimeData(), e->position().toPoint());
                accept(e, action);
                return true;
            }
            case QEvent::DragMove: {
                auto* e = static_cast<QDragMoveEvent*>(event);
                if (!fromAllowedSource(e)) {
                    e->ignore();
                    return true;
                }
                accept(e, target_->onDragOver(*e->mimeData(), e->position().toPoint()));
                return true;
            }
            case QEvent::DragLeave: target_->onDragLeave(); return true;
            case QEvent::Drop: {
                auto* e = static_cast<QDropEvent*>(event);
                if (!fromAllowedSource(e)) {
                    e->ignore();
                    return true;
                }
                // The target receives the action that the drag proposes; a true answer accepts
                // exactly that action.
                if (target_->onDrop(*e->mimeData(), e->dropAction(), e->position().toPoint()))
                    e->acceptProposedAction();
                else
                    e->ignore();
                return true;
            }
            default: return false;
        }
    }

private:
    // The event's source is null for a drag from another process or from a runner that does not
    // use QDrag; the widget that runDrag stored stands in for it then. With onlyFrom set, a drag
    // that has no source either way is refused.
    bool fromAllowedSource(QDropEvent* e) const {
        if (!onlyFrom_) return true;
        QObject* source = e->source();
        if (!source) source = g_dragSource.data();
        return source && (source == onlyFrom_.data());
    }
    static void accept(QDropEvent* e, Qt::DropAction action) {
        // Ignoring the event rather than accepting it with no action lets the pointer show that no
        // drop is possible here.
        if (action == Qt::IgnoreAction) {
            e->ignore();
            return;
        }
        e->setDropAction(action);
        e->accept();
    }

    QWidget* widget_;
    DropTarget* target_;
    QPointer<QWidget> onlyFrom_;
};

}  // namespace

// The search is linear and ignores case. For example, registering "Rows" gives 0xC000 and "Cols"
// gives 0xC001, and "ROWS" afterwards gives 0xC000 again. The table keeps the first spelling it
// was given.
unsigned registerClipboardFormat(std::string_view name) {
    if (name.empty()) return 0;
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    auto& names = formatNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].compare(wanted, Qt::CaseInsensitive) == 0) return 0xC000u + static_cast<unsigned>(i);
    names.push_back(wanted);
    return 0xC000u + static_cast<unsigned>(names.size() - 1);
}

QString clipboardFormatMime(unsigned format) {
    if (format == kTextFormat) return QStringLiteral("text/plain");
    auto& names = formatNames();
    // Numbers below 0xC000 (other than kTextFormat), and numbers past the end of the table, have
    // no MIME string. For example, 0xC000 with "Rows" registered gives
    // application/x-kit-format;name="Rows".
    if (format < 0xC000u || format - 0xC000u >= names.size()) return QString();
    return QStringLiteral("application/x-kit-format;name=\"%1\"").arg(names[format - 0xC000u]);
}

void setFormatText(QMimeData& data, unsigned format, const QString& text) {
    const QString mime = clipboardFormatMime(format);
    if (mime.isEmpty()) return;
    QByteArray bytes = text.toUtf8();
    // Only registered formats get the trailing zero; text/plain is stored exactly as given.
    if (format != kTextFormat) bytes.append('\0');
    data.setData(mime, bytes);
}

bool hasFormat(const QMimeData& data, unsigned format) {
    const QString mime = clipboardFormatMime(format);
    return !mime.isEmpty() && data.hasFormat(mime);
}

// The Qt runner is built on the first call and is used whenever no runner has been set.
DragRunner& dragRunner() {
    static QtDragRunner qtRunner;
    return g_runner ? *g_runner : qtRunner;
}

void setDragRunner(DragRunner* runner) { g_runner = runner; }

// The previous source and hook are saved first and restored after run returns, so a drag run from
// inside another's feedback leaves the outer drag's state as it was.
Qt::DropAction runDrag(QWidget* source, QMimeData* data, Qt::DropActions allowed, DragFeedback feedback) {
    QPointer<QWidget> previous = g_dragSource;
    DragFeedback previousFeedback = std::move(g_feedback);
    g_dragSource = source;
    g_feedback = std::move(feedback);
    const Qt::DropAction action = dragRunner().run(source, data, allowed);
    g_dragSource = previous;
    g_feedback = std::move(previousFeedback);
    return action;
}

void giveDragFeedback(const QPoint& globalCursor) {
    if (!g_feedback) return;
    // A copy: the hook may start or end things that replace the one in force.
    DragFeedback hook = g_feedback;
    hook(globalCursor);
}

QPixmap maskedPixmap(const QImage& image, QRgb maskColour) {
    // Converting to RGB32 drops any alpha channel, so the mask colour alone decides which pixels
    // are transparent; MaskInColor makes exactly the pixels of that colour transparent.
    QPixmap picture = QPixmap::fromImage(image.convertToFormat(QImage::Format_RGB32));
    picture.setMask(picture.createMaskFromColor(QColor::fromRgb(maskColour), Qt::MaskInColor));
    return picture;
}

// The window is a top-level widget with no parent, owned here and hidden until showAt is called.
DragImage::DragImage(const QPixmap& picture, const QPoint& hotSpot)
    : window_(std::make_unique<DragImageWindow>(picture)), hotSpot_(hotSpot) {}

DragImage::~DragImage() = default;

void DragImage::showAt(const QPoint& globalCursor) {
    // The window is moved before it is shown, so it first appears at the cursor rather than at its
    // old place.
    moveTo(globalCursor);
    window_->show();
    window_->raise();
}

// The hot spot is subtracted from the cursor position. For example, a hot spot of (10, 5) with the
// cursor at (100, 100) puts the window at (90, 95).
void DragImage::moveTo(const QPoint& globalCursor) { window_->move(globalCursor - hotSpot_); }

void DragImage::hide() { window_->hide(); }

bool DragImage::isShown() const { return window_->isVisible(); }

void attachDropTarget(QWidget* widget, DropTarget* target, QWidget* onlyFrom) {
    if (!widget || !target) return;
    // Without acceptDrops, Qt sends the widget no drag events for the filter to catch. A null
    // widget or target attaches nothing.
    widget->setAcceptDrops(true);
    widget->installEventFilter(new DropFilter(widget, target, onlyFrom));
}

}  // namespace platform::ui
