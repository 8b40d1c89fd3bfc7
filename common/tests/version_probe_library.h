#pragma once

#include <string>

// Reads the version record of the library that holds this code, from inside it.
std::string ProbeLibraryOwnProductName();
std::string ProbeLibraryOwnModuleFile();
