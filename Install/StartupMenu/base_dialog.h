// BaseDialog: a small dialog class that runs a dialog template of the program's resources and
// draws a size grip in its bottom-right corner, by which it can be resized up to the size of the
// screen. The launcher's dialog is one.
#pragma once

#include <QPoint>
#include <QRect>

#include "platform/ui/dialog.h"

class QPainter;
class QSizeGrip;

// What OnNcHitTest answers for a point inside the size grip: the bottom-right sizing border.
inline constexpr int kHitBottomRight = 17;

class BaseDialog : public platform::ui::Dialog {
public:
    // The template registered under templateId; a title (null: none) becomes the window text.
    BaseDialog(QWidget* parent, int templateId, const char* title);
    ~BaseDialog() override;

    // Runs the dialog modally: 1 after OK (id 1), 0 after Cancel (id 2, Esc or the close box).
    int DoModal();
    // Shows the dialog modeless; null when the template could not be built.
    QWidget* Create();

    void SetMinTrackSize(const QPoint& size);
    QPoint minTrackSize() const { return minTrackSize_; }

    // The size grip's square at a client size: one vertical scroll bar wide, one horizontal scroll
    // bar high, in the bottom-right corner.
    QRect sizeGripRect(const QSize& clientSize) const;
    // kHitBottomRight for a client point inside the size grip, else 0.
    int OnNcHitTest(const QPoint& clientPoint) const;

protected:
    // After the controls exist: the title, then OnInitDialog.
    bool onInitDialog() final;
    // Centres the dialog on the work area of the screen. False: the handler has set the focus.
    virtual bool OnInitDialog();
    // Paints the client area below the controls.
    virtual void OnPaint(QPainter& painter);
    // The client size changed: the size grip moves into the new corner.
    virtual void OnSize(const QSize& clientSize);
    // The largest size the dialog can be dragged to is the screen's; the smallest minTrackSize.
    virtual void OnGetMinMaxInfo();

    void onOK() override;
    void onCancel() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    char* title_ = nullptr;
    QPoint minTrackSize_{0, 0};
    QSizeGrip* grip_ = nullptr;
};
