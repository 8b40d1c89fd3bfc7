// The dialog helper library's message box: built from a dialog template written in memory, with
// plain or formatted text, an icon, standard or own buttons, a check box, a Help button, a details
// pane, a time-out and the opening and closing zoom.
//
// A modal box returns the id of the command that ended it (2 for Esc or the close box, 0x2000 for
// the time-out), plus 0x4000 when its check box is ticked; 0 when the template could not be made,
// -1 when the window could not be made. The modeless box (the wait notice) is returned as a pointer
// and owns its own flags; its caller ends it with DestroyWindow, after which it deletes itself.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/box_layout.h"
#include "dialogs/box_settings.h"
#include "platform/ui/dialog.h"

// The button-table values that are not tables.
// NOLINTBEGIN(performance-no-int-to-ptr): sentinels that callers compare against, never dereferenced
inline const MessageBoxButton* const kNoButtons =
    reinterpret_cast<const MessageBoxButton*>(static_cast<std::intptr_t>(-1));
inline const MessageBoxButton* const kNoButtonsModeless =
    reinterpret_cast<const MessageBoxButton*>(static_cast<std::intptr_t>(-2));
// NOLINTEND(performance-no-int-to-ptr)

class CQvMessageBox : public platform::ui::Dialog {
public:
    CQvMessageBox(const std::vector<std::uint8_t>& templateBytes, QWidget* owner);
    ~CQvMessageBox() override;

    // Puts the details state into effect: the toggle's label, the window's height, the pane's state.
    void ShowDetails();
    // Ends a modeless box: its window goes and the box deletes itself.
    void DestroyWindow() { destroyWindow(); }

    // The timer that ends the box (0 without a time-out).
    int timeoutTimerId() const { return timerId_; }

    std::string detailsText;
    int timeoutSeconds = 0;
    int* detailsShown = nullptr;
    int* checkBoxState = nullptr;
    std::uint32_t helpContext = 0;
    int fullHeight = 0;
    TextRunList runs;
    TextLineList lines;
    // The box's own flags, where a flag of a call is not available (the modeless box).
    int ownDetailsShown = 0;
    int ownCheckBoxState = 0;

    // Widens the text control (and the box) where the display font needs more room than the
    // measuring font's dialog units gave it.
    void FitText(int formattedWidth);

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void onDestroy() override;
    void timerEvent(QTimerEvent* event) override;
    void done(int result) override;

private:
    void endBox(int result);
    // The closing zoom, once, while the window is still visible.
    void closingZoom();
    int timerId_ = 0;
    bool closingZoomDone_ = false;
};

int ShowMessageBox(const char* text, const char* caption, unsigned type, const char* checkBoxText = nullptr,
                   const MessageBoxButton* buttons = nullptr, int timeoutSeconds = 0, int iconId = 0,
                   std::uint32_t helpContext = 0);
int ShowMessageBox(unsigned textId, unsigned captionId, unsigned type, const char* checkBoxText = nullptr,
                   const MessageBoxButton* buttons = nullptr, int timeoutSeconds = 0, int iconId = 0,
                   std::uint32_t helpContext = 0);

int ShowTimedMessageBox(const char* text, const char* caption, int timeoutSeconds, unsigned type = 0,
                        const char* checkBoxText = nullptr, int iconId = 0);
int ShowTimedMessageBox(unsigned textId, unsigned captionId, int timeoutSeconds, unsigned type = 0,
                        const char* checkBoxText = nullptr, int iconId = 0);

CQvMessageBox* ShowWaitBox(const char* text, const char* caption, unsigned type = 0, int iconId = 0);
CQvMessageBox* ShowWaitBox(unsigned textId, unsigned captionId, unsigned type = 0, int iconId = 0);

// The modeless form with buttons -2: a box without buttons that stays until DestroyWindow.
CQvMessageBox* ShowModelessMessageBox(const char* text, const char* caption, unsigned type, const char* checkBoxText,
                                      int iconId);

int ShowDetailsMessageBox(const char* text, const char* caption, const char* detailsText, int detailsWidth,
                          int detailsHeight, int* detailsShown, unsigned type, const char* checkBoxText = nullptr,
                          const MessageBoxButton* buttons = nullptr, int timeoutSeconds = 0, int iconId = 0,
                          std::uint32_t helpContext = 0);
int ShowDetailsMessageBox(unsigned textId, unsigned captionId, const char* detailsText, int detailsWidth,
                          int detailsHeight, int* detailsShown, unsigned type, const char* checkBoxText = nullptr,
                          const MessageBoxButton* buttons = nullptr, int timeoutSeconds = 0, int iconId = 0,
                          std::uint32_t helpContext = 0);
