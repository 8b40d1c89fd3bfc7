// A host program of the kind that drives the emulator through the control client: it connects,
// selects the disc image of a layout file (which rebuilds the image first), reads the console's
// status and disconnects.
//
// select_disc_image [--host NAME] [--port N] LAYOUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "emucontrol/controller/tovek_controller.h"

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    const char* layout = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--host") == 0 && i + 1 < argc) {
            host = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            SetTovekControllerPort(static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 10)));
        } else if (!layout && argv[i][0] != '-') {
            layout = argv[i];
        } else {
            layout = nullptr;
            break;
        }
    }
    if (!layout) {
        std::fprintf(stderr, "usage: select_disc_image [--host NAME] [--port N] LAYOUT\n");
        return 2;
    }

    TovekController& emulator = TovekController::Instance();
    int result = emulator.Connect(host.c_str());
    std::printf("connect %s: %d\n", host.c_str(), result);
    if (result != TovekResult::Ok) {
        emulator.Terminate();
        return 1;
    }
    result = emulator.SelectDiscImage(layout);
    std::printf("select %s: %d\n", layout, result);
    ConsoleStatus status{};
    int statusResult = emulator.GetConsoleStatus(&status);
    if (statusResult == TovekResult::Ok)
        std::printf("console status: %u %u %u %u %u %u \"%s\"\n", status.flag1, status.flag2, status.words[0],
                    status.words[1], status.words[2], status.flag3, status.text);
    else
        std::printf("console status: %d\n", statusResult);
    std::printf("disconnect: %d\n", emulator.Disconnect());
    emulator.Terminate();
    return result == TovekResult::Ok ? 0 : 1;
}
