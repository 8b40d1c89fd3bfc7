// Host serial I/O of the communications library: one serial line at a time, with the
// line parameters kept process-wide. Reads never block in the driver past their deadline
// and call the idle hook while they wait. Kinds 2 and 3 are reserved: their operations
// return CM_E_NOT_SUPPORTED.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flashload/cm_errors.h"
#include "flashload/cm_s.h"

namespace flashpush {

// Copies the parameters (and the device name) as the serial line's parameters.
void sp_set_line(const SessionParams* params);
// The serial line's parameters (the name points into the line's own copy).
SessionParams* sp_line();
// The window size of the line (8 after every open; lowered by the link-up exchange).
uint8_t& sp_window();

cm_result port_open();
cm_result port_close();
bool port_is_open();
// Writes until all bytes are out (and have left the port).
cm_result port_write(const void* bytes, size_t count);
// Reads what is waiting, at most max bytes; returns with at least one byte, or with none
// (*got 0, result 0) once the deadline (in ticks) has passed.
cm_result port_read(void* buffer, size_t max, size_t* got, uint32_t deadline);
cm_result port_purge();
// Reads exactly count bytes; CM_E_TIMEOUT when the deadline passes first.
cm_result port_read_exact(void* buffer, size_t count, uint32_t deadline);

}  // namespace flashpush
