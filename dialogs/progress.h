// Progress of a long operation on the user-interface thread, with a cancel flag that belongs to the
// caller and a message pump that the operation calls between its steps: a small modeless dialog
// (CQvProgressDialog) that disables its parent while it exists, and a progress bar inside a pane of
// a status bar (CQvProgressStatusBar) that Esc cancels.
#pragma once

#include <QPointer>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

inline constexpr int kProgressTemplateId = 24576;
inline constexpr int kProgressTextId = 24577;
inline constexpr int kProgressBarId = 24578;

// The dialog's template (resource 24576).
platform::ui::DialogSpec ProgressDialogTemplate();

class CQvProgressDialog {
public:
    CQvProgressDialog(int* cancelFlag, const char* text, const char* caption, QWidget* parent, int hideCancel);
    CQvProgressDialog(int* cancelFlag, unsigned textId, unsigned captionId, QWidget* parent, int hideCancel);
    virtual ~CQvProgressDialog();
    CQvProgressDialog(const CQvProgressDialog&) = delete;
    CQvProgressDialog& operator=(const CQvProgressDialog&) = delete;

    // Values above 100, and negative values (taken as unsigned), show 100.
    void SetPos(int percent);
    void SetText(const char* text);
    // Dispatches what is waiting, then the idle passes; FALSE when the application is to quit.
    static int PumpMessages();
    // Re-enables the parent and destroys the window, when it exists.
    void Close();
    // The Cancel button and Esc: the caller's flag becomes 1, then Close.
    virtual void OnCancel();

    bool windowExists() const { return window_ != nullptr; }
    platform::ui::Dialog* window() const { return window_; }
    QWidget* parent() const { return parent_; }

private:
    void Init(const QString& text, const QString& caption, QWidget* parent, bool hideCancel);
    int* cancelFlag_;
    QPointer<QWidget> parent_;
    platform::ui::Dialog* window_ = nullptr;
};

class CQvProgressStatusBar {
public:
    CQvProgressStatusBar(int* cancelFlag, platform::ui::StatusBar* statusBar, const char* text, int pane,
                         int textPercent);
    CQvProgressStatusBar(int* cancelFlag, platform::ui::StatusBar* statusBar, unsigned textId, int pane,
                         int textPercent);
    virtual ~CQvProgressStatusBar();
    CQvProgressStatusBar(const CQvProgressStatusBar&) = delete;
    CQvProgressStatusBar& operator=(const CQvProgressStatusBar&) = delete;

    void SetText(const char* text);
    // As the dialog's pump; then, while Esc is held down, the flag becomes 1 and the bar goes.
    int PumpMessages();
    void Remove();

    // The bar's position is set on its progress control directly (null once removed).
    platform::ui::ProgressBar* progressControl() const { return progress_; }
    platform::ui::StatusBar* statusBar() const { return statusBar_; }

private:
    void Create(const QString& text, int textPercent);
    int* cancelFlag_;
    platform::ui::ProgressBar* progress_ = nullptr;
    platform::ui::StatusBar* statusBar_;
    int pane_;
};
