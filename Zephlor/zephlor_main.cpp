// Zephlor: the versions of the kit's programs and libraries.
#include "Zephlor/version_tool.h"
#include "platform/ui/application.h"

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    // The library stays loaded until the program ends.
    platform::Module library;
    return zephlor::RunVersionTool(platform::modulePath("Zephlor.Dll").value_or(std::string()), library);
}
