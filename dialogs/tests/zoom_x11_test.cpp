// The zoom as it shows on a real X server (the test program's own Xvfb, the xcb platform): over a
// window of one colour, each outline changes exactly the pixels of its rectangle's one-pixel edge,
// to the outline's black and white, and the screen is as before once the zoom has ended.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/zoom.h"
#include "platform/testing/wait_until.h"

using platform::ui::Rect;

namespace {

constexpr QRgb kUnder = 0xffc03020;  // the window under the zoom

QImage screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

bool onEdge(const Rect& r, int x, int y) {
    const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    return inside && (x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1);
}

// What is wrong with `shot` as the picture of `before` with rectangle `r` drawn; "" when nothing.
std::string outlineFaults(const QImage& before, const QImage& shot, const Rect& r) {
    int changedOff = 0, edgeUnchanged = 0, edgeOtherColour = 0, black = 0, white = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb was = before.pixel(x, y) | 0xff000000, is = shot.pixel(x, y) | 0xff000000;
            if (!onEdge(r, x, y)) {
                changedOff += was != is;
                continue;
            }
            edgeUnchanged += is == kUnder;
            black += is == 0xff000000;
            white += is == 0xffffffff;
            edgeOtherColour += is != 0xff000000 && is != 0xffffffff && is != kUnder;
        }
    // The outline is a dotted line, white on black: an edge of one colour was not painted.
    const bool dotted = r.right <= r.left || (black > 0 && white > 0);
    if (changedOff == 0 && edgeUnchanged == 0 && edgeOtherColour == 0 && dotted) return std::string();
    return std::to_string(changedOff) + " pixels off the edge changed, " + std::to_string(edgeUnchanged) +
           " edge pixels not drawn, " + std::to_string(edgeOtherColour) + " edge pixels neither black nor white, " +
           std::to_string(black) + " black and " + std::to_string(white) + " white";
}

class ZoomX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "no X server here";
        under_ = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        QPalette palette = under_->palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(kUnder));
        under_->setPalette(palette);
        under_->setAutoFillBackground(true);
        under_->setGeometry(40, 30, 700, 600);
        under_->show();
        ASSERT_TRUE(kit_test::waitUntil([this] {
            QApplication::processEvents();
            return under_->windowHandle() && under_->windowHandle()->isExposed() && screen().pixel(100, 100) == kUnder;
        }));
    }
    void TearDown() override { under_.reset(); }

    std::unique_ptr<QWidget> under_;
};

TEST_F(ZoomX11Test, EachOutlineIsItsRectanglesEdgeAndTheScreenIsRestoredAfterTheZoom) {
    const Rect from{60, 50, 61, 51}, to{200, 150, 700, 600};
    const std::vector<Rect> rects = ZoomRectangles(from, to, ZoomSteps(0));
    const QImage before = screen();
    // What the screen shows once the window under has repainted what the last change uncovered.
    const auto settled = [&](const Rect& drawn) {
        std::string fault;
        kit_test::waitUntil(
            [&] {
                QApplication::processEvents();
                fault = outlineFaults(before, screen(), drawn);
                return fault.empty();
            },
            2000);
        return fault;
    };
    std::vector<std::string> faults;
    const int listener = AddZoomListener([&](int outline, int steps) {
        if (outline != 1 && outline != 2 && outline != steps / 2 && outline != steps) return;
        const std::string fault = settled(rects[static_cast<std::size_t>(outline - 1)]);
        if (!fault.empty()) faults.push_back("outline " + std::to_string(outline) + ": " + fault);
    });
    ZoomRect(from, to);
    RemoveZoomListener(listener);
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_EQ(settled(Rect{0, 0, 0, 0}), "");
}

}  // namespace
