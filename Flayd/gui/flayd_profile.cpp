#include "Flayd/gui/flayd_profile.h"

#include "platform/ui/profile.h"

namespace flaydgui {

platform::ui::Profile& EditorProfile() {
    static platform::ui::Profile profile("Varnel", "Quorvane DVD File Layout Description Editor");
    return profile;
}

}  // namespace flaydgui
