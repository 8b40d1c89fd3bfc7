// The hook that the library calls wherever it waits, at the points where a windowed host
// would dispatch its pending window messages. Empty by default.
#pragma once

namespace flashpush {

using cm_idle_hook = void (*)(void* data);

// Sets the hook (null restores the empty one).
void cm_set_idle_hook(cm_idle_hook hook, void* data);

// Runs the hook once.
void cm_idle();

}  // namespace flashpush
