// TovekController: the emulator control client a host program drives. One controller per
// process, reached through Instance(); every operation blocks until its answer has arrived or
// the connection has failed, and returns a TovekResult.
#pragma once

#include <cstdint>

namespace TovekResult {
enum : int {
    Ok = 0,
    DriveServiceNotRunning = 1,  // SelectDiscImage: nothing was sent, the drive was not flushed
    NotConnected = 2,
    NoResponse = 3,
    Failure = 4,  // status 0xE5F6, or an answer of another kind than the command's
    ErrorE5F9 = 5,
    ErrorE5F8 = 6,
    AlreadyConnected = 7,
    VersionMismatch = 8,
    UnknownStatus = 16,  // a status none of the four the protocol has
    // 9 to 15: the image builder's results, from SelectDiscImage only.
};
}

struct TovekVersionInfo {
    uint32_t version[4];
    char text1[128];
    char text2[128];
};

struct ConsoleStatus {
    bool flag1;
    bool flag2;
    uint32_t words[3];
    char text[256];
    bool flag3;
};

class TovekController {
public:
    TovekController(const TovekController&) {}
    TovekController& operator=(const TovekController&) { return *this; }

    // The controller, created on first use.
    static TovekController& Instance();
    // Deletes the controller (a connection is closed without telling the emulator).
    void Terminate();

    // Connects to the emulator on its port and checks that its version is 2.1. The two
    // numbers play no part.
    virtual int Connect(const char* host, int unused1 = 0, int unused2 = 0) = 0;
    virtual int Disconnect() = 0;
    virtual int GetTovekVersion(TovekVersionInfo* info) = 0;
    // Rebuilds the image of the layout file (native or drive-form path), asks the drive service
    // to flush the emulation drive, then selects the image by the layout's drive-form path. A
    // null or empty path selects nothing and builds nothing.
    virtual int SelectDiscImage(const char* layoutPath) = 0;
    virtual int OpenCover() = 0;
    virtual int CloseCover() = 0;
    virtual int ResetConsole() = 0;
    virtual int PowerConsoleUp() = 0;
    virtual int PowerConsoleDown() = 0;
    virtual int InjectConsoleError(int error) = 0;
    virtual int GetConsoleStatus(ConsoleStatus* status) = 0;
    virtual int StopConsole() = 0;

protected:
    TovekController() {}
    virtual ~TovekController() {}

    static TovekController* pInstance;
};

// The emulator's TCP port: 7000. Test peers listen elsewhere; this moves the controller's
// target port for this process (0 restores 7000).
void SetTovekControllerPort(uint16_t port);
