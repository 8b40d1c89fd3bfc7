// Setup: the installation medium's launcher.
#include "Install/StartupMenu/setup_dialog.h"
#include "platform/ui/application.h"

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    return RunSetup();
}
