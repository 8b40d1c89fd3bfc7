/*
 * Defines the command side of the emulator protocol and the ProtocolObjects singleton. Every
 * Execute except CmdTerminate's stamps the next global sequence number, then passes the command to
 * the installed CommandInterpreter. The client interpreter serializes the command and reads
 * responses until one with an equal or later sequence number arrives, then attaches it to the
 * command, which owns it from then on. ProtocolObjects owns the interpreters and the response
 * server, and these own the streams they were given.
 */
#include "emucontrol/protocol/commands.h"

#include <cstdio>
#include <cstdlib>

#include "emucontrol/protocol/consistency_check.h"
#include "emucontrol/protocol/protocol_objects.h"

namespace emucontrol {

namespace {

uint32_t g_sequenceCounter = 0;

// Can return null, in which case Execute sends nothing and the command keeps no response.
CommandInterpreter* Interpreter() { return ProtocolObjects::Instance().commandInterpreter; }

}  // namespace

// Returns the current value, then advances it, so the first command gets 0.
uint32_t NextSequenceNumber() { return g_sequenceCounter++; }
uint32_t PeekSequenceNumber() { return g_sequenceCounter; }

// A command owns its attached response.
Command::~Command() { delete response; }

// Deep-copies the other command's response through Clone; a null response copies as null.
void Command::Assign(const Command& other) { Attach(other.response ? other.response->Clone() : nullptr); }

// The identity check keeps a response from deleting itself when it is attached again.
void Command::Attach(Response* attached) {
    if (attached == response) return;
    delete response;
    response = attached;
}

// NOLINTBEGIN(bugprone-macro-parentheses): the argument names a class, which cannot stand in parentheses
#define KIT_PLAIN_EXECUTE(Name)                                                                                 \
    template <>                                                                                                 \
    void PlainCommand<Name, Name::kCode>::Execute() {                                                           \
        sequenceNumber = NextSequenceNumber();                                                                  \
        if (CommandInterpreter* interpreter = Interpreter()) interpreter->Interpret(static_cast<Name&>(*this)); \
    }
// NOLINTEND(bugprone-macro-parentheses)

KIT_PLAIN_EXECUTE(CmdGetTovekVersion)
KIT_PLAIN_EXECUTE(CmdOpenCover)
KIT_PLAIN_EXECUTE(CmdCloseCover)
KIT_PLAIN_EXECUTE(CmdResetConsole)
KIT_PLAIN_EXECUTE(CmdPowerConsoleUp)
KIT_PLAIN_EXECUTE(CmdPowerConsoleDown)
KIT_PLAIN_EXECUTE(CmdGetConsoleStatus)
KIT_PLAIN_EXECUTE(CmdStopConsole)
#undef KIT_PLAIN_EXECUTE

Command* CmdTerminate::Clone() const {
    auto* copy = new CmdTerminate;
    copy->Assign(*this);
    return copy;
}

// Execute never stamps this command, so the sequence number written is whatever the field already
// holds.
void CmdTerminate::Serialize(SerialStream& stream) {
    stream << Serializer::Integer{kCode} << Serializer::Integer{sequenceNumber} << Serializer::Flush;
}

// Takes no sequence number. The client interpreter only serializes this command and waits for no
// answer.
void CmdTerminate::Execute() {
    if (CommandInterpreter* interpreter = Interpreter()) interpreter->Interpret(*this);
}

Command* CmdInjectConsoleError::Clone() const {
    auto* copy = new CmdInjectConsoleError;
    copy->AssignDerived(*this);
    return copy;
}

// Copies the base part (the response) first, then this command's own field.
void CmdInjectConsoleError::AssignDerived(const CmdInjectConsoleError& other) {
    Assign(other);
    error = other.error;
}

void CmdInjectConsoleError::Serialize(SerialStream& stream) {
    stream << Serializer::Integer{kCode} << Serializer::Integer{sequenceNumber}
           << Serializer::Integer{static_cast<uint32_t>(error)} << Serializer::Flush;
}

void CmdInjectConsoleError::Execute() {
    sequenceNumber = NextSequenceNumber();
    if (CommandInterpreter* interpreter = Interpreter()) interpreter->Interpret(*this);
}

// A null path becomes empty, and a longer path is cut to its first kPathField characters.
CmdSelectDiscImage::CmdSelectDiscImage(const char* layoutPath) {
    std::string given = layoutPath ? layoutPath : "";
    path = given.substr(0, kPathField);
}

Command* CmdSelectDiscImage::Clone() const {
    auto* copy = new CmdSelectDiscImage;
    copy->AssignDerived(*this);
    return copy;
}

void CmdSelectDiscImage::AssignDerived(const CmdSelectDiscImage& other) {
    Assign(other);
    path = other.path;
}

void CmdSelectDiscImage::Serialize(SerialStream& stream) {
    stream << Serializer::Integer{kCode} << Serializer::Integer{sequenceNumber} << Serializer::Text{path}
           << Serializer::Flush;
}

void CmdSelectDiscImage::Execute() {
    sequenceNumber = NextSequenceNumber();
    if (CommandInterpreter* interpreter = Interpreter()) interpreter->Interpret(*this);
}

// Takes ownership of the stream and nulls the caller's pointer, so only this destructor deletes
// it.
CommandInterpreter::CommandInterpreter(SerialStream*& output) : output_(output) { output = nullptr; }

CommandInterpreter::~CommandInterpreter() { delete output_; }

void CommandInterpreterClient::Interpret(CmdTerminate& command) { command.Serialize(*output_); }

void CommandInterpreterClient::Interpret(CmdOpenCover& command) { SendAndAwait(command); }
void CommandInterpreterClient::Interpret(CmdCloseCover& command) { SendAndAwait(command); }
void CommandInterpreterClient::Interpret(CmdResetConsole& command) { SendAndAwait(command); }
void CommandInterpreterClient::Interpret(CmdPowerConsoleUp& command) { SendAndAwait(command); }
void CommandInterpreterClient::Interpret(CmdPowerConsoleDown& command) { SendAndAwait(command); }
void CommandInterpreterClient::Interpret(CmdInjectConsoleError& command) { SendAndAwait(command); }
void CommandInterpreterClient::Interpret(CmdGetConsoleStatus& command) { SendAndAwait(command); }
void CommandInterpreterClient::Interpret(CmdGetTovekVersion& command) { SendAndAwait(command); }
void CommandInterpreterClient::Interpret(CmdSelectDiscImage& command) { SendAndAwait(command); }
void CommandInterpreterClient::Interpret(CmdStopConsole& command) { SendAndAwait(command); }

// Returns with no response attached if the write fails, if the installed server is not a
// ResponseServerClient, or if the input stream fails. Sequence numbers alone pair responses with
// commands: if command 5 is sent and responses 3, 4 and 5 arrive, 3 and 4 are deleted and 5 is
// attached. A response numbered above 5 would be accepted as well.
void CommandInterpreterClient::SendAndAwait(Command& command) {
    command.Serialize(*output_);
    if (!output_->Good()) return;
    auto* server = dynamic_cast<ResponseServerClient*>(ProtocolObjects::Instance().responseServer);
    if (!server) return;
    while (true) {
        Response* response = server->ReadResponse();
        // A response read as the stream failed is discarded, even if one was built.
        if (!server->Input().Good()) {
            delete response;
            return;
        }
        KIT_CONSISTENCY_CHECK(response);
        if (command.sequenceNumber <= response->sequenceNumber) {
            command.Attach(response);
            return;
        }
        delete response;  // the answer to an earlier command
    }
}

ResponseServer::ResponseServer(SerialStream*& input) : input_(input) { input = nullptr; }

ResponseServer::~ResponseServer() { delete input_; }

// Returns whatever the factory builds from the input stream; the factory can return null.
Response* ResponseServerClient::ReadResponse() { return ResponseFactory::Instance().Create(*input_); }

namespace {
// A function-local static pointer gives Instance and Destroy one shared slot.
ProtocolObjects*& Holder() {
    static ProtocolObjects* objects = nullptr;
    return objects;
}
}  // namespace

// Created lazily, and created again empty on the next call after Destroy.
ProtocolObjects& ProtocolObjects::Instance() {
    ProtocolObjects*& objects = Holder();
    if (!objects) objects = new ProtocolObjects;
    return *objects;
}

void ProtocolObjects::Destroy() {
    ProtocolObjects*& objects = Holder();
    delete objects;
    objects = nullptr;
}

ProtocolObjects::~ProtocolObjects() {
    delete commandInterpreter;
    delete responseInterpreter;
    delete responseServer;
}

}  // namespace emucontrol
