// Any bytes parse without fault as a binary dialog template, and a template that parses is written
// and parsed again to the same dialog.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/ui/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace ui = platform::ui;
    const std::optional<ui::DialogSpec> first = ui::parseDialogTemplate(data, size);
    if (!first) return 0;
    const std::optional<ui::DialogSpec> second = ui::parseDialogTemplate(ui::writeDialogTemplate(*first));
    if (!second || !(*second == *first)) std::abort();
    return 0;
}
