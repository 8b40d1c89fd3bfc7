#pragma once

// The handle of a loaded module (program or shared library): any address inside it. The module's
// file, its string table and its version record are found from the handle.

#include <string>

using ModuleHandle = const void*;

// The handle of the module that contains the caller's code: this library is linked statically into
// each program and library, so the answer is always the caller's own module. Null when the module
// cannot be found.
ModuleHandle GetThisModuleHandle();

// Full path of the module's file; empty when handle is null or lies in no loaded module.
std::string GetModuleFileName(ModuleHandle handle);
