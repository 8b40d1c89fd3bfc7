/*
 * Defines the launcher: its dialog template and title string, a product picture drawn in code, and
 * the dialog that paints that picture and maps button clicks to launches. RunSetup registers the
 * resources before any dialog is built from the template, then claims the single-instance lock. A
 * second start only triggers the first start's bring-to-front callback and returns 0. The dialog
 * reads the hidden picture control's geometry once at initialisation and paints the image into
 * that place.
 */
#include "Install/StartupMenu/setup_dialog.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "Install/StartupMenu/setup_actions.h"
#include "platform/module/module.h"
#include "platform/ui/message_box_service.h"
#include "platform/ui/resource_registry.h"
#include "platform/ui/single_instance.h"
#include "platform/ui/string_resources.h"
#include "platform/ui/window_helpers.h"

namespace ui = platform::ui;

void RegisterSetupResources() {
    using namespace platform::ui;
    ui::setStringResource(kSetupTitleString, QString::fromLatin1(kSetupTitle));
    DialogSpec spec;
    spec.style = ws::Popup | ws::Caption | ws::SysMenu | ds::ModalFrame | ds::SetFont;
    spec.cx = 208;
    spec.cy = 138;
    spec.caption = kSetupTitle;
    spec.fontFace = "MS Sans Serif";
    spec.fontPoints = 8;
    const std::uint32_t button = bs::PushButton | ws::TabStop;
    ControlSpec picture = makeControl(kPictureControl, ControlKind::Static, "", 0, 0, 53, 138);
    // The control is hidden and only marks the place that OnPaint fills.
    picture.style &= ~ws::Visible;
    picture.exStyle = 0x1;  // modal-frame border
    spec.controls = {
        makeControl(kReadmeButton, ControlKind::Button, "Open README.TXT", 62, 6, 139, 22, button),
        makeControl(kCom1Button, ControlKind::Button, "Open QXW Config Console on COM1", 62, 32, 139, 22, button),
        makeControl(kCom2Button, ControlKind::Button, "Open QXW Config Console on COM2", 62, 57, 139, 22, button),
        makeControl(kInstallerButton, ControlKind::Button, "Launch Discwright Setup", 62, 83, 139, 22, button),
        makeControl(IdOk, ControlKind::Button, "Exit", 62, 109, 139, 22, button),
        picture,
    };
    registerDialogTemplate(kSetupDialogTemplate, spec);
}

QImage LoadProductBitmap() {
    // A disc over a dark blue gradient, with the product's name read upwards.
    QImage image(69, 200, QImage::Format_RGB888);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 200);
    sky.setColorAt(0, QColor(12, 34, 84));
    sky.setColorAt(1, QColor(40, 96, 170));
    p.fillRect(image.rect(), sky);
    const QPointF centre(34.5, 150);
    QRadialGradient shine(centre, 28);
    shine.setColorAt(0, QColor(235, 240, 250));
    shine.setColorAt(0.7, QColor(170, 190, 220));
    shine.setColorAt(1, QColor(120, 140, 180));
    p.setBrush(shine);
    p.setPen(QPen(QColor(230, 236, 248), 1));
    p.drawEllipse(centre, 28, 28);
    p.setBrush(QColor(40, 96, 170));
    p.drawEllipse(centre, 6, 6);
    // Moves the origin into the lower part of the picture and turns the axes, so the text runs
    // upwards from there.
    p.translate(44, 112);
    p.rotate(-90);
    QFont font = p.font();
    font.setPixelSize(17);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(250, 250, 255));
    p.drawText(QPointF(0, 0), QStringLiteral("Discwright"));
    return image;
}

SetupDialog::SetupDialog(QWidget* parent, const char* title)
    : BaseDialog(parent, kSetupDialogTemplate, title), launcherDir_(platform::programDirectory()) {}

// Only kProductBitmap has an image; a subclass may replace this source.
QImage SetupDialog::LoadBitmap(int id) { return id == kProductBitmap ? LoadProductBitmap() : QImage(); }

bool SetupDialog::OnInitDialog() {
    // The base's return value is ignored, because this method decides the focus itself.
    BaseDialog::OnInitDialog();
    bitmap_ = LoadBitmap(kProductBitmap);
    if (bitmap_.isNull()) {
        ui::messageBoxes().show(nullptr, "hBitmap is NULL", "Debug", ui::mb::Ok);
        // After a failure the picture rect stays empty, so OnPaint draws nothing and the dialog
        // still shows.
        return true;
    }
    QWidget* picture = control(kPictureControl);
    if (!picture) {
        ui::messageBoxes().show(nullptr, "hImgCtrl is NULL", "Debug", ui::mb::Ok);
        return true;
    }
    // Read once in client coordinates; resizing the dialog does not move the picture's place.
    pictureRect_ = picture->geometry();
    // No button has the focus when the dialog shows: the dialog itself holds it.
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
    // The title comes from the string resource, so it is set even when the dialog was built with a
    // null title.
    ui::setWindowTitleText(this, ui::stringResource(kSetupTitleString));
    // False tells the dialog base that the focus has already been set here.
    return false;
}

void SetupDialog::OnPaint(QPainter& painter) {
    if (bitmap_.isNull() || pictureRect_.isEmpty()) return;
    // The picture at its own size, centred in its place and cut to it.
    const QPoint at(pictureRect_.left() + (pictureRect_.width() - bitmap_.width()) / 2,
                    pictureRect_.top() + (pictureRect_.height() - bitmap_.height()) / 2);
    // If the place maps to 80 x 224 pixels, the 69 x 200 image starts 5 and 12 pixels inside it. A
    // smaller place gives negative offsets, and the clip cuts off the overflow.
    painter.setClipRect(pictureRect_);
    painter.drawImage(at, bitmap_);
}

bool SetupDialog::onCommand(int id, int code) {
    // Handles only clicks on the four consecutive launch ids 1000 to 1003. Exit and every other
    // command go to the base.
    if (code == ui::notify::Clicked && id >= kReadmeButton && id <= kInstallerButton) {
        Launch(id);
        return true;
    }
    return BaseDialog::onCommand(id, code);
}

void SetupDialog::Launch(int button) {
    const std::string& dir = launcherDir_;
    setup::Launch launch;
    switch (button) {
        case kReadmeButton: launch = setup::readmeLaunch(dir); break;
        case kCom1Button: launch = setup::consoleLaunch(1); break;
        case kCom2Button: launch = setup::consoleLaunch(2); break;
        // kInstallerButton reaches this branch, because onCommand admits only ids 1000 to 1003.
        default: launch = setup::installerLaunch(dir); break;
    }
    const unsigned type = ui::mb::Ok | ui::mb::IconExclamation;
    // Either failure shows a box owned by the dialog and leaves the dialog open.
    if (launch.argv.empty())
        ui::messageBoxes().show(this, launch.notFound, "Error", type);
    else if (!setup::runProgram(launch.argv))
        ui::messageBoxes().show(this, launch.startFailed, "Error", type);
}

int RunSetup() {
    RegisterSetupResources();
    ui::SingleInstance instance(kSetupTitle);
    SetupDialog* shown = nullptr;
    // The callback captures shown by reference and runs in this process when a later start asks;
    // until the dialog exists, shown is null. A false claim means another launcher holds the lock.
    if (!instance.claim([&shown] { ui::bringToFront(shown); })) return 0;
    SetupDialog dialog(nullptr, nullptr);
    shown = &dialog;
    dialog.DoModal();
    // Cleared before the dialog goes out of scope, so a request arriving later cannot reach a
    // destroyed dialog.
    shown = nullptr;
    // The dialog's result is dropped; the exit code is 0 either way.
    return 0;
}
