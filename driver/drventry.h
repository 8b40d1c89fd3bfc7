// The driver's entry, device creation, dispatch routines and StartIo.
#pragma once

#include "driver/USB2YKW.h"
#include "driver/device_object.h"

#include <string>

namespace usb2ykw {

inline constexpr unsigned kMaximumInstances = 128;

// Registers the driver's routines in the driver object.
NTSTATUS DriverEntry(DriverObject* driver, const std::string& registryPath);

// Creates USB2YKW<n> for an arrived adapter, with the lowest n (0 to 127) whose name is free.
NTSTATUS USB2YKWAddDevice(DriverObject* driver, PhysicalDevice* physical);

NTSTATUS CreateDevice(DriverObject* driver, PhysicalDevice* physical, const std::string& name, std::uint32_t deviceType,
                      const std::string& registryPath, unsigned instance, CUSB2YKW** objectOut,
                      DeviceObject** deviceOut, void* context, std::uint32_t characteristics, bool exclusive,
                      std::uint32_t flags);

// Removes a device made by CreateDevice: its requests end, its link and name go away.
void DeleteDevice(DeviceObject* device);

NTSTATUS USB2YKWWriteDispatch(DeviceObject* device, Irp* irp);
NTSTATUS USB2YKWReadDispatch(DeviceObject* device, Irp* irp);
NTSTATUS USB2YKWIoctlDispatch(DeviceObject* device, Irp* irp);
void USB2YKWStartIo(DeviceObject* device, Irp* irp);

}  // namespace usb2ykw
