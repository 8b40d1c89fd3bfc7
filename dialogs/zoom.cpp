#include "dialogs/zoom.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <QWidget>

#include "dialogs/box_settings.h"

using platform::ui::Rect;

int ZoomSteps(int speed) {
    switch (speed) {
        case 0: return 32;
        case 1: return 24;
        default: return 16;
    }
}

bool ZoomEnabled(const Rect& start) {
    return start.left != 0 || start.top != 0 || start.right != 0 || start.bottom != 0;
}

std::vector<Rect> ZoomRectangles(const Rect& from, const Rect& to, int steps) {
    std::vector<Rect> out;
    if (steps <= 0) return out;
    const int dl = (to.left - from.left) / (steps + 1);
    const int dt = (to.top - from.top) / (steps + 1);
    const int dr = (to.right - from.right) / (steps + 1);
    const int db = (to.bottom - from.bottom) / (steps + 1);
    for (int k = 1; k <= steps; ++k)
        out.push_back(Rect{from.left + k * dl, from.top + k * dt, from.right + k * dr, from.bottom + k * db});
    return out;
}

bool ZoomCanDraw() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

namespace {

// A frameless, input-transparent window over the area of the zoom that draws one outline.
class ZoomOverlay : public QWidget {
public:
    explicit ZoomOverlay(const QRect& area)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                               Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint |
                               Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(area);
    }
    void setOutline(const QRect& r) {
        outline_ = r.translated(-geometry().topLeft());
        repaint();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (outline_.isNull()) return;
        QPainter painter(this);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(outline_.adjusted(0, 0, -1, -1));
        painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        painter.drawRect(outline_.adjusted(0, 0, -1, -1));
    }

private:
    QRect outline_;
};

void pause8ms() {
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const qint64 left = 8 - timer.elapsed();
    if (left > 0) QThread::msleep(static_cast<unsigned long>(left));
}

}  // namespace

void ZoomRect(const Rect& from, const Rect& to) {
    // Pending painting is done before the first rectangle.
    QCoreApplication::processEvents();
    if (!ZoomCanDraw()) return;
    const std::vector<Rect> rects = ZoomRectangles(from, to, ZoomSteps(CurrentMessageBoxSettings().animationSpeed));
    if (rects.empty()) return;
    QRect area;
    auto toQ = [](const Rect& r) {
        return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)).normalized();
    };
    area = toQ(from).united(toQ(to));
    for (const Rect& r : rects) area = area.united(toQ(r));
    ZoomOverlay overlay(area.adjusted(-1, -1, 1, 1));
    overlay.show();
    for (const Rect& r : rects) {
        overlay.setOutline(toQ(r));
        pause8ms();
    }
    overlay.setOutline(QRect());
}
