// The process-wide holder of the three protocol objects the commands reach.
#pragma once

#include "emucontrol/protocol/commands.h"
#include "emucontrol/protocol/responses.h"

namespace emucontrol {

class ResponseServer {
public:
    explicit ResponseServer(SerialStream*& input);  // takes the stream over
    virtual ~ResponseServer();
    ResponseServer(const ResponseServer&) = delete;
    ResponseServer& operator=(const ResponseServer&) = delete;
    virtual void Start() = 0;
    virtual void Stop() = 0;

protected:
    SerialStream* input_;
};

class ResponseServerClient : public ResponseServer {
public:
    using ResponseServer::ResponseServer;
    void Start() override {}
    void Stop() override {}
    Response* ReadResponse();
    SerialStream& Input() { return *input_; }
};

class ProtocolObjects {
public:
    static ProtocolObjects& Instance();
    // Deletes the three objects and clears the holder.
    static void Destroy();
    ~ProtocolObjects();

    CommandInterpreter* commandInterpreter = nullptr;
    ResponseInterpreter* responseInterpreter = nullptr;
    ResponseServer* responseServer = nullptr;
};

}  // namespace emucontrol
