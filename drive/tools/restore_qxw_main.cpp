// RestoreQXW: restores the development hardware's system files onto the emulation drive.
#include "drive/tools/restore_qxw.h"

int main(int argc, char** argv) {
    RestoreQXWApp app(argc, argv);
    return app.run();
}
