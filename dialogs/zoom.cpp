#include "dialogs/zoom.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QRegion>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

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

// A frameless, input-transparent window over the area of the zoom that draws one outline. The
// window is shaped to the outline's one-pixel edge, so that it hides nothing else of the screen
// (with or without a compositing window manager).
class ZoomOverlay : public QWidget {
public:
    explicit ZoomOverlay(const QRect& area)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                               Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint |
                               Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        // Only the edge shows, and paintEvent covers every pixel of it: the rest of the window is
        // never filled (its first paint filled the whole zoom area, at the first outline).
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(area);
    }
    // The outline drawn at once (in screen pixels); an empty one hides the window. Only the
    // outline's edge is painted: the rest of the window lies outside its shape.
    void setOutline(const QRect& r) {
        outline_ = r.translated(-geometry().topLeft());
        if (outline_.isEmpty()) {
            hide();
            return;
        }
        const QRegion edge = QRegion(outline_).subtracted(QRegion(outline_.adjusted(1, 1, -1, -1)));
        setMask(edge);
        repaint(edge);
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

constexpr qint64 kStepMs = 8;
// How long a window shown before a zoom may take to be exposed by the window system.
constexpr qint64 kExposeBoundMs = 2000;

struct Listeners {
    int nextId = 1;
    std::vector<std::pair<int, ZoomListener>> entries;
};

Listeners& listeners() {
    static Listeners all;
    return all;
}

void tellListeners(int rectangle, int steps) {
    // A copy: a listener may add or remove listeners.
    const auto entries = listeners().entries;
    for (const auto& [id, listener] : entries) listener(rectangle, steps);
}

bool unexposed(const QWidget* widget) {
    const QWindow* window = widget->windowHandle();
    return widget->isVisible() && window && !window->isExposed();
}

bool anyShownWindowUnexposed() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), unexposed);
}

// Dispatches what comes until `done` holds or the bound has passed.
template <typename Done>
void dispatchUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < kExposeBoundMs) {
        QThread::msleep(1);
        QCoreApplication::processEvents();
    }
}

// Every event waiting is dispatched, so that pending painting is done; a window shown but not yet
// exposed is waited for (bounded) and painted when its exposure comes.
void dispatchPendingPainting() {
    QCoreApplication::processEvents();
    dispatchUntil([] { return !anyShownWindowUnexposed(); });
    QCoreApplication::processEvents();
}

// Waits until `deadline` ms of the zoom's clock have passed, dispatching what comes meanwhile (the
// repainting of what an outline uncovered among them) and sleeping otherwise.
void waitUntil(const QElapsedTimer& clock, qint64 deadline) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const qint64 left = deadline - clock.elapsed();
    if (left <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(left), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

int AddZoomListener(ZoomListener listener) {
    Listeners& all = listeners();
    const int id = all.nextId++;
    all.entries.emplace_back(id, std::move(listener));
    return id;
}

void RemoveZoomListener(int id) {
    auto& entries = listeners().entries;
    std::erase_if(entries, [id](const auto& entry) { return entry.first == id; });
}

void ZoomRect(const Rect& from, const Rect& to) {
    if (!ZoomCanDraw()) {
        QCoreApplication::processEvents();
        return;
    }
    dispatchPendingPainting();
    const std::vector<Rect> rects = ZoomRectangles(from, to, ZoomSteps(CurrentMessageBoxSettings().animationSpeed));
    if (rects.empty()) return;
    QRect area;
    auto toQ = [](const Rect& r) {
        return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)).normalized();
    };
    area = toQ(from).united(toQ(to));
    for (const Rect& r : rects) area = area.united(toQ(r));
    ZoomOverlay overlay(area.adjusted(-1, -1, 1, 1));
    overlay.setOutline(toQ(rects.front()));
    overlay.show();
    dispatchUntil([&overlay] { return !unexposed(&overlay); });
    const int steps = static_cast<int>(rects.size());
    QElapsedTimer clock;
    clock.start();
    for (int k = 1; k <= steps; ++k) {
        overlay.setOutline(toQ(rects[static_cast<std::size_t>(k - 1)]));
        tellListeners(k, steps);
        waitUntil(clock, k * kStepMs);
    }
    overlay.setOutline(QRect());
}
