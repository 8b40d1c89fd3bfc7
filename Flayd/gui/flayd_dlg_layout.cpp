// The main window's layout: the margins, the tab control sized for the largest header page, the
// user-file group, the DVD root row and the list following the window's size, the size grip, the
// minimum size and the window rectangle kept from the last run.
#include <QStyle>

#include "Flayd/gui/dvd_header_tab_ctrl.h"
#include "Flayd/gui/flayd_dlg.h"
#include "Flayd/gui/flayd_profile.h"
#include "Flayd/gui/flayd_resources.h"
#include "platform/ui/profile.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/window_helpers.h"

using namespace platform::ui;
using namespace flaydgui;

namespace {

// What a window's frame and caption add to its client area, as the layout rules count the
// window's size.
constexpr int kFrameWidth = 4;
constexpr int kCaptionHeight = 19;

constexpr const char* kRectSection = "MainDialog";

// The vertical layout unit: the height of the system's dialog base unit (16 pixels at 96 dots per
// inch) divided by 8.
int layoutUnitY() { return std::max(1, screenDpiY() * 16 / 96 / 8); }

}  // namespace

QSize FlaydDlg::OuterSize() const { return size() + QSize(2 * kFrameWidth, kCaptionHeight + 2 * kFrameWidth); }

QSize FlaydDlg::MinimumClientSize() const {
    return QSize(std::max(0, minTrackRect.width() - 2 * kFrameWidth),
                 std::max(0, minTrackRect.height() - kCaptionHeight - 2 * kFrameWidth));
}

QRect FlaydDlg::GripRect() const {
    const int cx = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int cy = cx;
    return QRect(width() - cx, height() - cy, cx, cy);
}

void FlaydDlg::InitLayout() {
    const int by = layoutUnitY();
    marginY = 4 * by;
    if (QWidget* frame = control(kMarginFrameId)) marginX = frame->x();
    Rect tab;
    GetHeaderTabSize(&tab);
    const int mx = marginX, my = marginY;
    if (headerTab) headerTab->setGeometry(mx, ClientTop() + my, tab.width() + mx, tab.height());
    minTrackRect = Rect{0, 0, tab.width() + 4 * mx, tab.height() + 10 * my};
}

void FlaydDlg::InitMinHeight() {
    LayoutControls();
    if (QWidget* list = control(kUserFileListId)) minTrackRect.bottom = list->y() - ClientTop() + 20 * marginY;
    setMinimumSize(MinimumClientSize());
    layoutReady_ = true;
}

void FlaydDlg::MakeResizable() {
    modifyStyle(0, ws::ThickFrame | ws::MaximizeBox);
    if (layoutReady_) setMinimumSize(MinimumClientSize());
}

void FlaydDlg::SizeHeaderTab() {
    if (!headerTab) return;
    headerTab->resize(OuterSize().width() - 4 * marginX, headerTab->height());
}

void FlaydDlg::LayoutControls() {
    const int by = layoutUnitY();
    const int mx = marginX, my = marginY;
    const int top = ClientTop();
    const QSize outer = OuterSize();
    const int W = outer.width(), H = outer.height();
    QWidget* group = control(kUserFilesGroupId);
    QWidget* label = control(kDvdRootLabelId);
    QWidget* update = control(kUpdateUserFilesId);
    QWidget* browse = control(kBrowseDvdRootId);
    QWidget* root = control(kDvdRootEditId);
    QWidget* list = control(kUserFileListId);
    if (!headerTab || !group || !label || !update || !browse || !root || !list) return;

    // Positions in the dialog's own area (below the menu bar), turned into the window's.
    const int G = headerTab->geometry().bottom() + 1 - top + by;
    userFilesTop = G;
    group->setGeometry(mx, top + G, W - 4 * mx, H - 9 * my - G);
    label->move(3 * mx, top + G + 3 * my);
    const int groupLeft = group->x(), groupRight = group->geometry().right() + 1;
    const int groupBottom = group->geometry().bottom() + 1 - top;
    const int labelBottom = label->geometry().bottom() + 1 - top;
    update->move(groupRight - 2 * mx - update->width(), top + labelBottom + 3 * by);
    browse->move(update->x() - browse->width(), update->y());
    root->setGeometry(3 * mx, update->y(), browse->x() - 4 * mx - groupLeft, root->height());
    const int rootBottom = root->geometry().bottom() + 1 - top;
    list->setGeometry(3 * mx, top + rootBottom + by, groupRight - 4 * mx - groupLeft,
                      groupBottom - 4 * by - rootBottom);
}

namespace {

// The window's client rectangle in screen coordinates: restored exactly, whatever frame the window
// manager adds.
Rect screenRect(const QWidget* window) {
    const QRect g = window->geometry();
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

}  // namespace

void FlaydDlg::SaveWindowRect() {
    const Rect r = screenRect(this);
    Profile& profile = EditorProfile();
    profile.writeInt(kRectSection, "DialogLeft", static_cast<std::uint32_t>(r.left));
    profile.writeInt(kRectSection, "DialogRight", static_cast<std::uint32_t>(r.right));
    profile.writeInt(kRectSection, "DialogTop", static_cast<std::uint32_t>(r.top));
    profile.writeInt(kRectSection, "DialogBottom", static_cast<std::uint32_t>(r.bottom));
}

void FlaydDlg::RestoreWindowRect() {
    const Rect now = screenRect(this);
    const Profile& profile = EditorProfile();
    auto read = [&profile](const char* entry, int current) {
        return static_cast<int>(profile.readInt(kRectSection, entry, static_cast<std::uint32_t>(current)));
    };
    Rect saved;
    saved.left = read("DialogLeft", now.left);
    saved.right = read("DialogRight", now.right);
    saved.top = read("DialogTop", now.top);
    saved.bottom = read("DialogBottom", now.bottom);
    if (saved.left < 0 || saved.top < 0 || saved.width() <= 0 || saved.height() <= 0) return;
    if (!canRestoreWindowRect(saved)) return;
    // The client size becomes the saved one (kept fixed in a window without the sizing frame).
    setClientSize(QSize(saved.width(), saved.height()));
    // The saved rectangle is the client area's: placed as such (not as the frame's place, which
    // would move the window by a window manager's frame on every start).
    setGeometry(QRect(QPoint(saved.left, saved.top), size()));
    keepPlacement();
}
