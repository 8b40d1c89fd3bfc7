// The editor's per-user profile: under Software, "Varnel", the application title, one key per
// section.
#pragma once

namespace platform::ui {
class NumEdit;
class Profile;
}  // namespace platform::ui

namespace flaydgui {

platform::ui::Profile& EditorProfile();

// A number field's display mode (hex or decimal) as the profile keeps it between sessions.
int StoredDisplayMode(const char* section, const char* key, int defaultMode);
// Keeps the field's display mode for the next session (nothing without a field).
void StoreDisplayMode(const char* section, const char* key, platform::ui::NumEdit* field);

}  // namespace flaydgui
