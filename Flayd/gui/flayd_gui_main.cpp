// The graphical layout editor FlaydGUI: the command of its command line, then the main window on
// the description the command left; the exit code is 0 after the message loop, the command-line
// code when start-up failed.
#include "Flayd/gui/flayd_app.h"

int main(int argc, char** argv) {
    FlaydApp app(argc, argv);
    return app.run();
}
