/*
 * Keeps the editor's settings in one profile object, created on the first call to EditorProfile
 * and shared by every caller. It stores the number fields' display modes there as unsigned 32-bit
 * values, converted back to int when read.
 */
#include "Flayd/gui/flayd_profile.h"

#include "platform/ui/num_edit.h"
#include "platform/ui/profile.h"

#include <cstdint>

namespace flaydgui {

platform::ui::Profile& EditorProfile() {
    static platform::ui::Profile profile("Varnel", "Quorvane DVD File Layout Description Editor");
    return profile;
}

int StoredDisplayMode(const char* section, const char* key, int defaultMode) {
    return static_cast<int>(EditorProfile().readInt(section, key, static_cast<std::uint32_t>(defaultMode)));
}

// Nothing is written when there is no field.
void StoreDisplayMode(const char* section, const char* key, platform::ui::NumEdit* field) {
    // Mode 0 changes nothing and answers the mode shown.
    if (field) EditorProfile().writeInt(section, key, static_cast<std::uint32_t>(field->SetDisplayMode(0)));
}

}  // namespace flaydgui
