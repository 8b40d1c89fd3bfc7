/*
 * Holds one process-wide hook and its data pointer, and cm_idle passes that pointer to the hook
 * whenever a hook is set.
 */
#include "flashload/cm_idle.h"

namespace flashpush {

namespace {
cm_idle_hook g_hook = nullptr;
void* g_data = nullptr;
}  // namespace

void cm_set_idle_hook(cm_idle_hook hook, void* data) {
    g_hook = hook;
    g_data = data;
}

void cm_idle() {
    if (g_hook != nullptr) {
        g_hook(g_data);
    }
}

}  // namespace flashpush
