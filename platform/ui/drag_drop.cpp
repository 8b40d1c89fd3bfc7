#include "platform/ui/drag_drop.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace platform::ui {

namespace {

std::vector<QString>& formatNames() {
    static std::vector<QString> names;
    return names;
}

class QtDragRunner : public DragRunner {
public:
    Qt::DropAction run(QWidget* source, QMimeData* data, Qt::DropActions allowed) override {
        auto* drag = new QDrag(source);
        drag->setMimeData(data);
        return drag->exec(allowed);
    }
};

DragRunner* g_runner = nullptr;
QPointer<QWidget> g_dragSource;

class DropFilter : public QObject {
public:
    DropFilter(QWidget* widget, DropTarget* target, QWidget* onlyFrom)
        : QObject(widget), widget_(widget), target_(target), onlyFrom_(onlyFrom) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != widget_) return false;
        switch (event->type()) {
            case QEvent::DragEnter: {
                auto* e = static_cast<QDragEnterEvent*>(event);
                if (!fromAllowedSource(e)) {
                    e->ignore();
                    return true;
                }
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
    bool fromAllowedSource(QDropEvent* e) const {
        if (!onlyFrom_) return true;
        QObject* source = e->source();
        if (!source) source = g_dragSource.data();
        return source && (source == onlyFrom_.data());
    }
    static void accept(QDropEvent* e, Qt::DropAction action) {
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
    if (format < 0xC000u || format - 0xC000u >= names.size()) return QString();
    return QStringLiteral("application/x-kit-format;name=\"%1\"").arg(names[format - 0xC000u]);
}

void setFormatText(QMimeData& data, unsigned format, const QString& text) {
    const QString mime = clipboardFormatMime(format);
    if (mime.isEmpty()) return;
    QByteArray bytes = text.toUtf8();
    if (format != kTextFormat) bytes.append('\0');
    data.setData(mime, bytes);
}

bool hasFormat(const QMimeData& data, unsigned format) {
    const QString mime = clipboardFormatMime(format);
    return !mime.isEmpty() && data.hasFormat(mime);
}

DragRunner& dragRunner() {
    static QtDragRunner qtRunner;
    return g_runner ? *g_runner : qtRunner;
}

void setDragRunner(DragRunner* runner) { g_runner = runner; }

Qt::DropAction runDrag(QWidget* source, QMimeData* data, Qt::DropActions allowed) {
    QPointer<QWidget> previous = g_dragSource;
    g_dragSource = source;
    const Qt::DropAction action = dragRunner().run(source, data, allowed);
    g_dragSource = previous;
    return action;
}

QWidget* currentDragSource() { return g_dragSource.data(); }

void attachDropTarget(QWidget* widget, DropTarget* target, QWidget* onlyFrom) {
    if (!widget || !target) return;
    widget->setAcceptDrops(true);
    widget->installEventFilter(new DropFilter(widget, target, onlyFrom));
}

}  // namespace platform::ui
