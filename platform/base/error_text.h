// The system's text for an errno ("No such file or directory"), safe while other threads run. Every
// part of the kit that prints an errno's text takes it from here.
#pragma once

#include <string>

namespace platform {

std::string errorText(int errorNumber);

}  // namespace platform
