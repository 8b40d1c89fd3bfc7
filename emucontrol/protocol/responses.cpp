/*
 * Builds response objects from the stream, and copies and dispatches them. ResponseFactory::Create
 * reads a code, makes the matching response and has it read the rest of the message.
 * Response::Deserialize reads the common part (status, sequence number, error text), and the two
 * responses with payloads read theirs after it. Clone and Assign copy the common fields and,
 * between objects of the same type, the payload as well. Dispatch hands a response to the
 * process-wide response interpreter when one is registered.
 */
#include "emucontrol/protocol/responses.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "emucontrol/protocol/consistency_check.h"
#include "emucontrol/protocol/protocol_objects.h"

namespace emucontrol {

namespace {

// Returns a new[] copy, terminator included, owned by the caller; a null text gives null.
char* CopyText(const char* text) {
    if (!text) return nullptr;
    size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

// The interpreter takes the typed pointer by reference and may replace it, so the result is
// written back into self. With no interpreter registered, the response is left as it is.
template <typename R>
void DispatchTo(Response*& self) {
    ResponseInterpreter* interpreter = ProtocolObjects::Instance().responseInterpreter;
    if (!interpreter) return;
    R* typed = static_cast<R*>(self);
    interpreter->Interpret(typed);
    self = typed;
}

}  // namespace

Response::~Response() { delete[] _errorDescription; }

// The copy is made before the old text is freed, so an object assigned from itself keeps its text.
void Response::Assign(const Response& other) {
    status = other.status;
    sequenceNumber = other.sequenceNumber;
    char* copy = CopyText(other._errorDescription);
    delete[] _errorDescription;
    _errorDescription = copy;
}

// This calls Response::Assign directly rather than the virtual one, so only the common fields are
// copied; the plain responses have nothing more.
void Response::CopyBase(Response& into) const { into.Response::Assign(*this); }

void Response::Deserialize(SerialStream& stream) {
    const Response& obj = *this;
    // Each response is read once, into a fresh object: a second Deserialize on the same object
    // aborts the process.
    KIT_CONSISTENCY_CHECK(!obj._errorDescription);
    Deserializer::ReadInteger(stream, status);
    Deserializer::ReadInteger(stream, sequenceNumber);
    uint32_t length = 0;
    Deserializer::ReadInteger(stream, length);
    // When an earlier read failed, no text is allocated and it stays null. Otherwise a length of
    // 3, for example, allocates 4 chars, the last one for the terminator.
    if (!stream.Good()) return;
    if (length > kMaxPeerTextLength) {  // an error text this long is no answer of ours to keep
        stream.Fail();
        return;
    }
    _errorDescription = new char[length + 1];
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t byte = 0;
        Deserializer::ReadByte(stream, byte);
        _errorDescription[i] = static_cast<char>(byte);
    }
    _errorDescription[length] = '\0';
}

// NOLINTBEGIN(bugprone-macro-parentheses): the argument names a class, which cannot stand in parentheses
#define KIT_PLAIN_RESPONSE_BODY(Name) \
    Response* Name::Clone() const {   \
        auto* copy = new Name;        \
        CopyBase(*copy);              \
        return copy;                  \
    }                                 \
    void Name::Dispatch(Response*& self) { DispatchTo<Name>(self); }
// NOLINTEND(bugprone-macro-parentheses)

KIT_PLAIN_RESPONSE_BODY(RespOpenCover)
KIT_PLAIN_RESPONSE_BODY(RespCloseCover)
KIT_PLAIN_RESPONSE_BODY(RespResetConsole)
KIT_PLAIN_RESPONSE_BODY(RespPowerConsoleUp)
KIT_PLAIN_RESPONSE_BODY(RespPowerConsoleDown)
KIT_PLAIN_RESPONSE_BODY(RespInjectConsoleError)
KIT_PLAIN_RESPONSE_BODY(RespSelectDiscImage)
KIT_PLAIN_RESPONSE_BODY(RespStopConsole)
#undef KIT_PLAIN_RESPONSE_BODY

Response* RespGetTovekVersion::Clone() const {
    auto* copy = new RespGetTovekVersion;
    copy->Assign(*this);
    return copy;
}

void RespGetTovekVersion::Assign(const Response& other) {
    Response::Assign(other);
    // A response of another type contributes only the common fields, and this object's payload
    // stays as it was.
    if (const auto* same = dynamic_cast<const RespGetTovekVersion*>(&other)) {
        std::memcpy(version, same->version, sizeof version);
        std::memcpy(text1, same->text1, sizeof text1);
        std::memcpy(text2, same->text2, sizeof text2);
    }
}

void RespGetTovekVersion::Dispatch(Response*& self) { DispatchTo<RespGetTovekVersion>(self); }

void RespGetTovekVersion::Deserialize(SerialStream& stream) {
    Response::Deserialize(stream);
    // The payload order on the wire is four integers, then two texts, each keeping at most 127
    // bytes.
    for (uint32_t& word : version) Deserializer::ReadInteger(stream, word);
    Deserializer::ReadTextField(stream, text1, sizeof text1);
    Deserializer::ReadTextField(stream, text2, sizeof text2);
}

Response* RespGetConsoleStatus::Clone() const {
    auto* copy = new RespGetConsoleStatus;
    copy->Assign(*this);
    return copy;
}

void RespGetConsoleStatus::Assign(const Response& other) {
    Response::Assign(other);
    if (const auto* same = dynamic_cast<const RespGetConsoleStatus*>(&other)) {
        flag1 = same->flag1;
        flag2 = same->flag2;
        std::memcpy(words, same->words, sizeof words);
        std::memcpy(text, same->text, sizeof text);
        flag3 = same->flag3;
    }
}

void RespGetConsoleStatus::Dispatch(Response*& self) { DispatchTo<RespGetConsoleStatus>(self); }

void RespGetConsoleStatus::Deserialize(SerialStream& stream) {
    Response::Deserialize(stream);
    // The wire order differs from the member order: flag3 comes before text.
    Deserializer::ReadBoolean(stream, flag1);
    Deserializer::ReadBoolean(stream, flag2);
    for (uint32_t& word : words) Deserializer::ReadInteger(stream, word);
    Deserializer::ReadBoolean(stream, flag3);
    Deserializer::ReadTextField(stream, text, sizeof text);
}

ResponseFactory& ResponseFactory::Instance() {
    static ResponseFactory factory;
    return factory;
}

// For example, the codes 0x1234 then 0xA3B5 drop the first and return a RespOpenCover. The
// response is returned even when its body failed to read, so the caller must still check the
// stream.
Response* ResponseFactory::Create(SerialStream& stream) {
    Response* response = nullptr;
    while (!response) {
        uint32_t code = 0;
        Deserializer::ReadInteger(stream, code);
        if (!stream.Good()) return nullptr;
        switch (code) {
            case RespGetTovekVersion::kCode: response = new (std::nothrow) RespGetTovekVersion; break;
            case RespOpenCover::kCode: response = new (std::nothrow) RespOpenCover; break;
            case RespCloseCover::kCode: response = new (std::nothrow) RespCloseCover; break;
            case RespResetConsole::kCode: response = new (std::nothrow) RespResetConsole; break;
            case RespPowerConsoleUp::kCode: response = new (std::nothrow) RespPowerConsoleUp; break;
            case RespPowerConsoleDown::kCode: response = new (std::nothrow) RespPowerConsoleDown; break;
            case RespInjectConsoleError::kCode: response = new (std::nothrow) RespInjectConsoleError; break;
            case RespGetConsoleStatus::kCode: response = new (std::nothrow) RespGetConsoleStatus; break;
            case RespSelectDiscImage::kCode: response = new (std::nothrow) RespSelectDiscImage; break;
            case RespStopConsole::kCode: response = new (std::nothrow) RespStopConsole; break;
            default: break;  // an unknown code: only its integer is consumed
        }
    }
    response->Deserialize(stream);
    return response;
}

}  // namespace emucontrol
