// NTSTATUS values the adapter driver reports, and the mapping of USB transfer outcomes onto them.
#pragma once

#include "platform/usb/usb_port.h"

#include <cstdint>

namespace usb2ykw {

using NTSTATUS = std::uint32_t;

inline constexpr NTSTATUS STATUS_SUCCESS = 0x00000000;
inline constexpr NTSTATUS STATUS_TIMEOUT = 0x00000102;
inline constexpr NTSTATUS STATUS_PENDING = 0x00000103;
inline constexpr NTSTATUS STATUS_UNSUCCESSFUL = 0xC0000001;
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = 0xC000000D;
inline constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = 0xC0000010;
inline constexpr NTSTATUS STATUS_MORE_PROCESSING_REQUIRED = 0xC0000016;
inline constexpr NTSTATUS STATUS_NO_MEMORY = 0xC0000017;
inline constexpr NTSTATUS STATUS_ACCESS_DENIED = 0xC0000022;
inline constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = 0xC0000035;
inline constexpr NTSTATUS STATUS_DATA_OVERRUN = 0xC000003C;
inline constexpr NTSTATUS STATUS_DELETE_PENDING = 0xC0000056;
inline constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = 0xC000009A;
inline constexpr NTSTATUS STATUS_DEVICE_NOT_CONNECTED = 0xC000009D;
inline constexpr NTSTATUS STATUS_IO_TIMEOUT = 0xC00000B5;
inline constexpr NTSTATUS STATUS_CANCELLED = 0xC0000120;

inline constexpr bool NT_SUCCESS(NTSTATUS status) { return static_cast<std::int32_t>(status) >= 0; }

// The status a request packet completes with when the bus finished its transfer with `status`.
NTSTATUS ntStatusFromUsb(const platform::Status& status);

}  // namespace usb2ykw
