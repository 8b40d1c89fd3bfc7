// The text of the "Command Line Error" box for an engine failure code.
#pragma once

#include <string>

namespace flaydgui {

// The box's text for code; errorText fills the texts that name an argument or a file.
std::string CommandLineErrorText(unsigned long code, const char* errorText);

}  // namespace flaydgui
