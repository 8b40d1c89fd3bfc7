// The editor's per-user profile: under Software, "Varnel", the application title, one key per
// section.
#pragma once

namespace platform::ui {
class Profile;
}

namespace flaydgui {

platform::ui::Profile& EditorProfile();

}  // namespace flaydgui
