#include "flashload/cm_port.h"

#include <string>

#include "flashload/cm_check.h"
#include "flashload/cm_idle.h"
#include "flashload/cm_ticks.h"
#include "platform/serial/serial_port.h"

namespace flashpush {

namespace serial = platform::serial;

namespace {

SessionParams g_params{0, CM_KIND_COM, nullptr, 38400};
std::string g_device;
uint8_t g_window = 8;
serial::SerialPort g_port;

// Longest single wait inside a read, so that the idle hook runs regularly.
constexpr uint32_t kReadSliceMs = 50;

bool reserved_kind() { return g_params.kind == 2 || g_params.kind == 3; }

// How long a write of count bytes may take: twice the line time plus a second.
int write_timeout_ms(size_t count) {
    uint32_t baud = g_params.speed ? g_params.speed : 9600;
    uint64_t ms = 1000 + (uint64_t{count} * 10 * 1000 * 2) / baud;
    return ms > 600000 ? 600000 : static_cast<int>(ms);
}

}  // namespace

void sp_set_line(const SessionParams* params) {
    CM_CHECK(params != nullptr);
    g_params = *params;
    g_device = params->name ? params->name : "";
    g_params.name = g_device.c_str();
}

SessionParams* sp_line() { return &g_params; }

uint8_t& sp_window() { return g_window; }

cm_result port_open() {
    if (reserved_kind()) {
        return CM_E_NOT_SUPPORTED;
    }
    g_window = 8;
    if (!g_port.open(g_device, g_params.speed)) {
        return CM_E_OPEN_FAILED;
    }
    return CM_OK;
}

cm_result port_close() {
    if (reserved_kind()) {
        return CM_E_NOT_SUPPORTED;
    }
    g_port.close();
    return CM_OK;
}

bool port_is_open() { return g_port.isOpen(); }

cm_result port_write(const void* bytes, size_t count) {
    if (reserved_kind()) {
        return CM_E_NOT_SUPPORTED;
    }
    if (!g_port.isOpen()) {
        return CM_E_WRITE_FAILED;
    }
    return g_port.writeAll(bytes, count, write_timeout_ms(count)).ok() ? CM_OK : CM_E_WRITE_FAILED;
}

cm_result port_read(void* buffer, size_t max, size_t* got, uint32_t deadline) {
    *got = 0;
    if (reserved_kind()) {
        return CM_E_NOT_SUPPORTED;
    }
    if (!g_port.isOpen()) {
        return CM_E_READ_FAILED;
    }
    for (;;) {
        uint32_t left = cm_left(deadline);
        int wait_ms = static_cast<int>(left < kReadSliceMs ? left : kReadSliceMs);
        const platform::Result<size_t> n = g_port.readSome(buffer, max, wait_ms);
        if (n) {
            *got = *n;
            return CM_OK;
        }
        if (n.code() != platform::StatusCode::TimedOut) {
            // A hung-up line is a read failure, never a spin.
            return CM_E_READ_FAILED;
        }
        if (cm_passed(deadline)) {
            return CM_OK;
        }
        cm_idle();
    }
}

cm_result port_purge() {
    if (reserved_kind()) {
        return CM_OK;
    }
    // Bytes that a failed purge leaves come in as stray input, which autobaud and the link refuse
    // as they refuse line noise.
    platform::ignoreStatus(g_port.purgeInput());
    return CM_OK;
}

cm_result port_read_exact(void* buffer, size_t count, uint32_t deadline) {
    uint8_t* p = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        size_t got = 0;
        cm_result r = port_read(p + done, count - done, &got, deadline);
        if (r != CM_OK) {
            return r;
        }
        done += got;
        if (done < count && cm_passed(deadline)) {
            return CM_E_TIMEOUT;
        }
    }
    return CM_OK;
}

}  // namespace flashpush
