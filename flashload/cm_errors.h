// Result codes of the flash loader's communications library. 0 is success.
#pragma once

#include <cstdint>

namespace flashpush {

using cm_result = uint32_t;

// Only some codes are returned by the code shown: CM_E_NOT_SUPPORTED comes from the port functions
// for kinds 2 and 3, and CM_E_NO_BUFFER comes from s_allocbuf when the pool is empty.
inline constexpr cm_result CM_OK = 0;
inline constexpr cm_result CM_E_NOT_SUPPORTED = 0x8100A;
inline constexpr cm_result CM_E_NO_BUFFER = 0x81022;
inline constexpr cm_result CM_E_WINDOW_FULL = 0x8102A;
inline constexpr cm_result CM_E_REFUSED = 0x8102E;
inline constexpr cm_result CM_E_HOST_UNKNOWN = 0x81036;
inline constexpr cm_result CM_E_CHANNEL_BUSY = 0x8103E;
inline constexpr cm_result CM_E_CONNECT_TIMEOUT = 0x81056;
inline constexpr cm_result CM_E_WOULD_BLOCK = 0x81072;
// port_read_exact returns this when its deadline passes, but port_read returns CM_OK with no bytes
// when its deadline passes.
inline constexpr cm_result CM_E_TIMEOUT = 0x81086;
// CM_E_OPEN_FAILED, CM_E_READ_FAILED and CM_E_WRITE_FAILED come from port_open, port_read and
// port_write when the port cannot be opened or is not open.
inline constexpr cm_result CM_E_OPEN_FAILED = 0x8108A;
inline constexpr cm_result CM_E_CLOSE_FAILED = 0x8108E;
inline constexpr cm_result CM_E_READ_FAILED = 0x81092;
inline constexpr cm_result CM_E_WRITE_FAILED = 0x81096;
inline constexpr cm_result CM_E_NOT_CONNECTED = 0x810A2;
inline constexpr cm_result CM_E_BAD_ACK = 0x810A6;
inline constexpr cm_result CM_E_NO_WINSOCK = 0x810AA;
inline constexpr cm_result CM_E_SEND_TIMEOUT = 0x810BA;

// Time-outs are unsigned milliseconds; this value means none.
inline constexpr uint32_t CM_NO_TIMEOUT = 0xFFFFFFFFu;

}  // namespace flashpush
