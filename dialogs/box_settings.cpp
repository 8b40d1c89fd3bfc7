/*
 * Holds the single process-wide settings object, created on first call, and lets callers change
 * its font, button centring, animation rectangle and animation speed. Changing the font also marks
 * the formatted-text fonts for rebuilding.
 */
#include "dialogs/box_settings.h"

#include "dialogs/formatted_text.h"

MessageBoxSettings& CurrentMessageBoxSettings() {
    static MessageBoxSettings settings;
    return settings;
}

void SetMessageBoxFont(const std::string& face, int points) {
    CurrentMessageBoxSettings().fontFace = face;
    CurrentMessageBoxSettings().fontPoints = points;
    // The fonts are only flagged here; the next EnsureTextFonts call rebuilds them from the new
    // face and size.
    MarkTextFontsStale();
}

void SetMessageBoxButtonsCentred(int centred) { CurrentMessageBoxSettings().centredButtons = centred; }

void SetMessageBoxAnimationRect(const platform::ui::Rect* rect) {
    // A null rectangle leaves the stored one unchanged.
    if (rect) CurrentMessageBoxSettings().animationRect = *rect;
}

void SetMessageBoxAnimationSpeed(int speed) { CurrentMessageBoxSettings().animationSpeed = speed; }
