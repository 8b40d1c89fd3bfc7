// The emulator's responses: code, status, sequence number, error text, then a payload.
#pragma once

#include <cstdint>

#include "emucontrol/protocol/serial_stream.h"

namespace emucontrol {

namespace ResponseStatus {
enum : uint32_t { Failure = 0xE5F6, Success = 0xE5F7, ErrorE5F8 = 0xE5F8, ErrorE5F9 = 0xE5F9 };
}

namespace ResponseCode {
enum : uint32_t {
    GetTovekVersion = 0xA3B4,
    OpenCover = 0xA3B5,
    CloseCover = 0xA3B6,
    ResetConsole = 0xA3B7,
    PowerConsoleUp = 0xA3B8,
    PowerConsoleDown = 0xA3B9,
    InjectConsoleError = 0xA3BA,
    GetConsoleStatus = 0xA3BB,
    SelectDiscImage = 0xA3BC,
    StopConsole = 0xA3BD,
};
}

class ResponseInterpreter;

class Response {
public:
    Response() = default;
    Response(const Response&) = delete;
    Response& operator=(const Response&) = delete;
    virtual ~Response();
    virtual Response* Clone() const = 0;
    virtual void Assign(const Response& other);
    virtual void Dispatch(Response*& self) = 0;
    // Reads the rest of the message after its code.
    virtual void Deserialize(SerialStream& stream);
    virtual uint32_t Code() const = 0;

    uint32_t status = ResponseStatus::Failure;
    uint32_t sequenceNumber = 0;
    char* _errorDescription = nullptr;  // owned

protected:
    void CopyBase(Response& into) const;
};

// A response without payload.
template <uint32_t TheCode>
class PlainResponse : public Response {
public:
    static constexpr uint32_t kCode = TheCode;
    uint32_t Code() const override { return TheCode; }
};

// NOLINTBEGIN(bugprone-macro-parentheses): the argument names a class, which cannot stand in parentheses
#define KIT_PLAIN_RESPONSE(Name, CodeValue)        \
    class Name : public PlainResponse<CodeValue> { \
    public:                                        \
        Response* Clone() const override;          \
        void Dispatch(Response*& self) override;   \
    }
// NOLINTEND(bugprone-macro-parentheses)

KIT_PLAIN_RESPONSE(RespOpenCover, ResponseCode::OpenCover);
KIT_PLAIN_RESPONSE(RespCloseCover, ResponseCode::CloseCover);
KIT_PLAIN_RESPONSE(RespResetConsole, ResponseCode::ResetConsole);
KIT_PLAIN_RESPONSE(RespPowerConsoleUp, ResponseCode::PowerConsoleUp);
KIT_PLAIN_RESPONSE(RespPowerConsoleDown, ResponseCode::PowerConsoleDown);
KIT_PLAIN_RESPONSE(RespInjectConsoleError, ResponseCode::InjectConsoleError);
KIT_PLAIN_RESPONSE(RespSelectDiscImage, ResponseCode::SelectDiscImage);
KIT_PLAIN_RESPONSE(RespStopConsole, ResponseCode::StopConsole);
#undef KIT_PLAIN_RESPONSE

class RespGetTovekVersion : public Response {
public:
    static constexpr uint32_t kCode = ResponseCode::GetTovekVersion;
    uint32_t Code() const override { return kCode; }
    Response* Clone() const override;
    void Assign(const Response& other) override;
    void Dispatch(Response*& self) override;
    void Deserialize(SerialStream& stream) override;

    uint32_t version[4] = {};
    char text1[128] = {};
    char text2[128] = {};
};

class RespGetConsoleStatus : public Response {
public:
    static constexpr uint32_t kCode = ResponseCode::GetConsoleStatus;
    uint32_t Code() const override { return kCode; }
    Response* Clone() const override;
    void Assign(const Response& other) override;
    void Dispatch(Response*& self) override;
    void Deserialize(SerialStream& stream) override;

    bool flag1 = false;
    bool flag2 = false;
    uint32_t words[3] = {};
    char text[256] = {};
    bool flag3 = false;
};

// Receives the responses handed to it by Dispatch; nothing in the client calls it.
class ResponseInterpreter {
public:
    virtual ~ResponseInterpreter() = default;
    virtual void Interpret(RespOpenCover*& response) = 0;
    virtual void Interpret(RespCloseCover*& response) = 0;
    virtual void Interpret(RespResetConsole*& response) = 0;
    virtual void Interpret(RespPowerConsoleUp*& response) = 0;
    virtual void Interpret(RespPowerConsoleDown*& response) = 0;
    virtual void Interpret(RespInjectConsoleError*& response) = 0;
    virtual void Interpret(RespGetConsoleStatus*& response) = 0;
    virtual void Interpret(RespGetTovekVersion*& response) = 0;
    virtual void Interpret(RespSelectDiscImage*& response) = 0;
    virtual void Interpret(RespStopConsole*& response) = 0;
};

// The client's interpreter: responses are attached to their commands by the command
// interpreter, so these leave the response where it is.
class ResponseInterpreterClient : public ResponseInterpreter {
public:
    void Interpret(RespOpenCover*&) override {}
    void Interpret(RespCloseCover*&) override {}
    void Interpret(RespResetConsole*&) override {}
    void Interpret(RespPowerConsoleUp*&) override {}
    void Interpret(RespPowerConsoleDown*&) override {}
    void Interpret(RespInjectConsoleError*&) override {}
    void Interpret(RespGetConsoleStatus*&) override {}
    void Interpret(RespGetTovekVersion*&) override {}
    void Interpret(RespSelectDiscImage*&) override {}
    void Interpret(RespStopConsole*&) override {}
};

// Turns incoming bytes into response objects.
class ResponseFactory {
public:
    static ResponseFactory& Instance();
    // The next response (owned by the caller), or null when the stream failed. Codes that are
    // none of the ten are dropped, their code integer alone, and reading goes on.
    Response* Create(SerialStream& stream);
};

}  // namespace emucontrol
