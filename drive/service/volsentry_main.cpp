// Volsentry: the emulation drive service.
#include "drive/service/volsentry_module.h"

#include "platform/module/string_table.h"

#include <string>
#include <vector>

KIT_STRING(drive::IDS_SERVICENAME, "Emulation Drive");

int main(int argc, char** argv) {
    static drive::VolsentryModule module;
    // The argument vector includes the program name, and Main joins it with the other words into
    // one command line.
    return module.Main(std::vector<std::string>(argv, argv + argc));
}
