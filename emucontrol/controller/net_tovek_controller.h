// The one implementation of TovekController: the protocol over one TCP connection.
#pragma once

#include "emucontrol/controller/tovek_controller.h"
#include "emucontrol/protocol/commands.h"
#include "emucontrol/protocol/connection.h"

namespace emucontrol {

class NetTovekController : public TovekController {
public:
    NetTovekController();
    ~NetTovekController() override;

    int Connect(const char* host, int, int) override;
    int Disconnect() override;
    int GetTovekVersion(TovekVersionInfo* info) override;
    int SelectDiscImage(const char* layoutPath) override;
    int OpenCover() override;
    int CloseCover() override;
    int ResetConsole() override;
    int PowerConsoleUp() override;
    int PowerConsoleDown() override;
    int InjectConsoleError(int error) override;
    int GetConsoleStatus(ConsoleStatus* status) override;
    int StopConsole() override;

private:
    template <typename C>
    int Simple();
    int Send(Command& command);

    NetConnection* connection_;
    bool connected_ = false;
};

// The result of a command that was executed: from its response's status.
int ResultOf(const Command& command);

}  // namespace emucontrol
