// The client's commands: code, sequence number, argument; and the interpreter that sends them
// and waits for the answer that pairs with each.
#pragma once

#include <cstdint>
#include <string>

#include "emucontrol/protocol/responses.h"
#include "emucontrol/protocol/serial_stream.h"

namespace emucontrol {

namespace CommandCode {
enum : uint32_t {
    Terminate = 0x8192,
    GetTovekVersion = 0x8193,
    OpenCover = 0x8194,
    CloseCover = 0x8195,
    ResetConsole = 0x8196,
    PowerConsoleUp = 0x8197,
    PowerConsoleDown = 0x8198,
    InjectConsoleError = 0x8199,
    GetConsoleStatus = 0x819A,
    SelectDiscImage = 0x819B,
    StopConsole = 0x819C,
};
}

// The sequence counter: one per process, from 0, never reset.
uint32_t NextSequenceNumber();
uint32_t PeekSequenceNumber();

class Command {
public:
    Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    virtual ~Command();  // deletes the response
    virtual Command* Clone() const = 0;
    virtual void Assign(const Command& other);
    // Takes a sequence number and has the registered command interpreter send it.
    virtual void Execute() = 0;
    // Code, sequence number, argument, then a flush: every command leaves in one flush.
    virtual void Serialize(SerialStream& stream) = 0;
    virtual uint32_t Code() const = 0;

    // Takes over a response (deleting one it held).
    void Attach(Response* attached);

    uint32_t sequenceNumber = 0;
    Response* response = nullptr;  // owned
};

class CmdTerminate;
class CmdGetTovekVersion;
class CmdOpenCover;
class CmdCloseCover;
class CmdResetConsole;
class CmdPowerConsoleUp;
class CmdPowerConsoleDown;
class CmdInjectConsoleError;
class CmdGetConsoleStatus;
class CmdSelectDiscImage;
class CmdStopConsole;

class CommandInterpreter {
public:
    explicit CommandInterpreter(SerialStream*& output);  // takes the stream over
    virtual ~CommandInterpreter();
    CommandInterpreter(const CommandInterpreter&) = delete;
    CommandInterpreter& operator=(const CommandInterpreter&) = delete;
    virtual void Interpret(CmdTerminate& command) = 0;
    virtual void Interpret(CmdOpenCover& command) = 0;
    virtual void Interpret(CmdCloseCover& command) = 0;
    virtual void Interpret(CmdResetConsole& command) = 0;
    virtual void Interpret(CmdPowerConsoleUp& command) = 0;
    virtual void Interpret(CmdPowerConsoleDown& command) = 0;
    virtual void Interpret(CmdInjectConsoleError& command) = 0;
    virtual void Interpret(CmdGetConsoleStatus& command) = 0;
    virtual void Interpret(CmdGetTovekVersion& command) = 0;
    virtual void Interpret(CmdSelectDiscImage& command) = 0;
    virtual void Interpret(CmdStopConsole& command) = 0;

protected:
    SerialStream* output_;
};

class CommandInterpreterClient : public CommandInterpreter {
public:
    using CommandInterpreter::CommandInterpreter;
    void Interpret(CmdTerminate& command) override;  // sends only
    void Interpret(CmdOpenCover& command) override;
    void Interpret(CmdCloseCover& command) override;
    void Interpret(CmdResetConsole& command) override;
    void Interpret(CmdPowerConsoleUp& command) override;
    void Interpret(CmdPowerConsoleDown& command) override;
    void Interpret(CmdInjectConsoleError& command) override;
    void Interpret(CmdGetConsoleStatus& command) override;
    void Interpret(CmdGetTovekVersion& command) override;
    void Interpret(CmdSelectDiscImage& command) override;
    void Interpret(CmdStopConsole& command) override;

private:
    // Sends, then reads responses until one numbered at least the command's arrives (attached)
    // or the stream fails (none attached); earlier-numbered ones are dropped.
    void SendAndAwait(Command& command);
};

// A command without argument answered by a response.
template <typename Self, uint32_t TheCode>
class PlainCommand : public Command {
public:
    static constexpr uint32_t kCode = TheCode;
    uint32_t Code() const override { return TheCode; }
    Command* Clone() const override {
        auto* copy = new Self;
        copy->Assign(*this);
        return copy;
    }
    virtual void AssignDerived(const Self& other) { Assign(other); }
    void Serialize(SerialStream& stream) override {
        stream << Serializer::Integer{TheCode} << Serializer::Integer{sequenceNumber} << Serializer::Flush;
    }
    void Execute() override;
};

class CmdGetTovekVersion : public PlainCommand<CmdGetTovekVersion, CommandCode::GetTovekVersion> {};
class CmdOpenCover : public PlainCommand<CmdOpenCover, CommandCode::OpenCover> {};
class CmdCloseCover : public PlainCommand<CmdCloseCover, CommandCode::CloseCover> {};
class CmdResetConsole : public PlainCommand<CmdResetConsole, CommandCode::ResetConsole> {};
class CmdPowerConsoleUp : public PlainCommand<CmdPowerConsoleUp, CommandCode::PowerConsoleUp> {};
class CmdPowerConsoleDown : public PlainCommand<CmdPowerConsoleDown, CommandCode::PowerConsoleDown> {};
class CmdGetConsoleStatus : public PlainCommand<CmdGetConsoleStatus, CommandCode::GetConsoleStatus> {};
class CmdStopConsole : public PlainCommand<CmdStopConsole, CommandCode::StopConsole> {};

class CmdTerminate : public Command {
public:
    static constexpr uint32_t kCode = CommandCode::Terminate;
    uint32_t Code() const override { return kCode; }
    Command* Clone() const override;
    void Serialize(SerialStream& stream) override;
    void Execute() override;  // takes no sequence number
};

class CmdInjectConsoleError : public Command {
public:
    static constexpr uint32_t kCode = CommandCode::InjectConsoleError;
    explicit CmdInjectConsoleError(int32_t errorToInject = 0) : error(errorToInject) {}
    uint32_t Code() const override { return kCode; }
    Command* Clone() const override;
    virtual void AssignDerived(const CmdInjectConsoleError& other);
    void Serialize(SerialStream& stream) override;
    void Execute() override;

    int32_t error;
};

class CmdSelectDiscImage : public Command {
public:
    static constexpr uint32_t kCode = CommandCode::SelectDiscImage;
    static constexpr size_t kPathField = 256;
    // Keeps at most 256 characters of the path.
    explicit CmdSelectDiscImage(const char* layoutPath = "");
    uint32_t Code() const override { return kCode; }
    Command* Clone() const override;
    virtual void AssignDerived(const CmdSelectDiscImage& other);
    void Serialize(SerialStream& stream) override;
    void Execute() override;

    std::string path;
};

}  // namespace emucontrol
