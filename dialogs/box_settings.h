// Process-wide settings of the dialog helper library (used from the user-interface thread only).
#pragma once

#include <string>

#include "platform/ui/ui_types.h"

struct MessageBoxSettings {
    std::string fontFace = "MS Sans Serif";
    int fontPoints = 8;
    int centredButtons = 1;
    platform::ui::Rect animationRect{0, 0, 1, 1};
    int animationSpeed = 0;
    // A face that is empty or a size below 1: no own font.
    bool hasOwnFont() const { return !fontFace.empty() && fontPoints >= 1; }
};

MessageBoxSettings& CurrentMessageBoxSettings();

void SetMessageBoxFont(const std::string& face, int points);
void SetMessageBoxButtonsCentred(int centred);
void SetMessageBoxAnimationRect(const platform::ui::Rect* rect);
void SetMessageBoxAnimationSpeed(int speed);
