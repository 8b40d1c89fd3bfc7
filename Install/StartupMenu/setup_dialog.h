// The launcher's dialog: the product picture on the left and five buttons (read-me, the
// configuration console on the first or second serial port, the installer, Exit).
#pragma once

#include <QImage>
#include <QRect>

#include <string>

#include "Install/StartupMenu/base_dialog.h"

// Resources of the launcher.
inline constexpr unsigned kSetupTitleString = 1;
inline constexpr const char* kSetupTitle = "Quorvane Discwright Installation";
inline constexpr int kSetupDialogTemplate = 103;
inline constexpr int kProductBitmap = 106;
inline constexpr int kReadmeButton = 1000;
inline constexpr int kCom1Button = 1001;
inline constexpr int kCom2Button = 1002;
inline constexpr int kInstallerButton = 1003;
inline constexpr int kPictureControl = 1004;

// Registers the launcher's template and string (once per process).
void RegisterSetupResources();

// The product picture, 69 x 200 pixels of 24 bits.
QImage LoadProductBitmap();

class SetupDialog : public BaseDialog {
public:
    SetupDialog(QWidget* parent, const char* title);

    QRect pictureRect() const { return pictureRect_; }
    // The directory the medium's paths are relative to: the launcher's own, unless set.
    void setLauncherDirectory(const std::string& dir) { launcherDir_ = dir; }
    const QImage& picture() const { return bitmap_; }

protected:
    bool OnInitDialog() override;
    void OnPaint(QPainter& painter) override;
    bool onCommand(int id, int code) override;
    // The bitmap of an id; a null image when there is none.
    virtual QImage LoadBitmap(int id);

private:
    void Launch(int button);

    QRect pictureRect_;
    QImage bitmap_;
    std::string launcherDir_;
};

// The launcher: a second start brings the running launcher to the front and ends; otherwise the
// dialog runs. Returns the program's exit code, 0.
int RunSetup();
