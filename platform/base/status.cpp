/*
 * Turns status codes and errno values into text. statusCodeText names each code, and fromErrno
 * picks a code for an errno. describe joins the message, or the code's name, with the errno's
 * system text, and the stream operators print that.
 */
#include "platform/base/status.h"

#include "platform/base/error_text.h"

#include <cerrno>
#include <ostream>

namespace platform {

const char* statusCodeText(StatusCode code) {
    switch (code) {
        case StatusCode::Ok: return "ok";
        case StatusCode::Failed: return "failed";
        case StatusCode::NotFound: return "not found";
        case StatusCode::AlreadyExists: return "already exists";
        case StatusCode::AccessDenied: return "access denied";
        case StatusCode::InvalidArgument: return "invalid argument";
        case StatusCode::Busy: return "in use";
        case StatusCode::TimedOut: return "timed out";
        case StatusCode::WouldBlock: return "would block";
        case StatusCode::Closed: return "closed by peer";
        case StatusCode::HungUp: return "line hung up";
        case StatusCode::Cancelled: return "cancelled";
        case StatusCode::Unavailable: return "unavailable";
        case StatusCode::KeyMissing: return "key missing";
        case StatusCode::ValueMissing: return "value missing";
        case StatusCode::WrongType: return "wrong type";
        case StatusCode::TooLong: return "too long";
        case StatusCode::HiveTooLarge: return "hive too large";
        case StatusCode::HostUnknown: return "host unknown";
        case StatusCode::UnmappedDrive: return "drive not mapped";
        case StatusCode::NotOnAnyDrive: return "not on any drive";
        case StatusCode::Refused: return "refused";
        case StatusCode::Malformed: return "malformed";
        case StatusCode::NoSection: return "no such section";
        case StatusCode::NoRecord: return "no version record";
        case StatusCode::NoTranslation: return "no translation";
        case StatusCode::Stall: return "stalled";
        case StatusCode::NoDevice: return "no device";
        case StatusCode::Overflow: return "overflow";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to StatusCode.
    return "unknown";
}

Status Status::fromErrno(int errorNumber, std::string message) {
    StatusCode code = StatusCode::Failed;
    // Only these errno values get a code of their own; any other, ENOSPC or EIO for one, stays
    // Failed. The number itself is kept either way, so describe can still add its text.
    switch (errorNumber) {
        case ENOENT: code = StatusCode::NotFound; break;
        case EACCES:
        // A permission error and an operation not permitted both read as AccessDenied.
        case EPERM: code = StatusCode::AccessDenied; break;
        case EEXIST: code = StatusCode::AlreadyExists; break;
        case EINVAL: code = StatusCode::InvalidArgument; break;
        case EBUSY: code = StatusCode::Busy; break;
        case ETIMEDOUT: code = StatusCode::TimedOut; break;
        case EAGAIN: code = StatusCode::WouldBlock; break;
        default: break;
    }
    return {code, errorNumber, std::move(message)};
}

std::string Status::describe() const {
    // The code's name stands in only when there is no message. fromErrno(ENOENT, "cannot delete
    // x") reads "cannot delete x: " plus the system text for ENOENT, while
    // Status(StatusCode::TooLong) reads just "too long".
    std::string text = message_.empty() ? std::string(statusCodeText(code_)) : message_;
    // An errno of 0 adds nothing, so a status made from a code alone carries no trailing colon.
    if (errorNumber_ != 0) {
        text += ": ";
        text += errorText(errorNumber_);
    }
    return text;
}

std::ostream& operator<<(std::ostream& out, StatusCode code) { return out << statusCodeText(code); }

std::ostream& operator<<(std::ostream& out, const Status& status) { return out << status.describe(); }

}  // namespace platform
