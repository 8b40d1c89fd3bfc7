// The graphical layout editor FlaydGUI: the command of its command line, then the main window on
// the description the command left; the exit code is 0 after the message loop, the command-line
// code when start-up failed.
#include "Flayd/gui/flayd_app.h"
#include "platform/console/console.h"

int main(int argc, char** argv) {
    // Ended by the system or by the loss of the terminal it was started from, the editor leaves the
    // command file of its start-up command behind no more than when it closes.
    platform::installTerminationHandlers();
    FlaydApp app(argc, argv);
    return app.run();
}
