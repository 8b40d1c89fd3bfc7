#pragma once

// Registry string reads and writes on the platform's settings store. The root is a hive of the
// store: platform::Hive::Machine for the machine-wide key, platform::Hive::User for the per-user one.

#include "platform/settings/settings_store.h"

// Size of the caller's buffer for ReadRegistryString: texts of at most 259 characters.
constexpr int kRegistryBufferSize = 260;

// Reads the string value valueName of subKey below root into buffer (kRegistryBufferSize bytes).
// True on success. A missing key or value, a value that is no string, or a text of 260 characters
// or more gives false and leaves buffer unchanged.
bool ReadRegistryString(platform::Hive root, const char* subKey, const char* valueName, char* buffer);

// Stores value under valueName of subKey below root as an expandable string, creating the key.
// True on success.
bool WriteRegistryString(platform::Hive root, const char* subKey, const char* valueName, const char* value);
