// How the platform layer reports an outcome: a Status (a code, the errno behind it and a message),
// and Result<T>, a value or the Status that says why there is none.
//
// Every facility's fallible call returns one of the two; nothing is reported through errno, a
// last-error function or an out-parameter. A Status converts to true when it is Ok. Neither is
// dropped unseen (both are [[nodiscard]]): a caller checks it, or hands a Status to ignoreStatus.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>

namespace platform {

enum class StatusCode {
    Ok,
    // Causes any facility may report.
    Failed,           // any other failure; errorNumber() tells the system's cause
    NotFound,         // the named file, event or device does not exist
    AlreadyExists,    // the thing to be made exists
    AccessDenied,     // the system or an owner refuses this user
    InvalidArgument,  // a name or argument the call refuses
    Busy,             // in use: a lock is refused while someone else writes
    TimedOut,         // the time-out passed first
    WouldBlock,       // nothing could be done at once (time-out 0)
    Closed,           // the peer ended the stream in order
    HungUp,           // the line was hung up (the other end of a pty closed, carrier lost)
    Cancelled,        // the operation was called off
    Unavailable,      // a program or service the call needs cannot be started or refuses
    // Settings reads.
    KeyMissing,    // the key does not exist (or the hive is missing or refused)
    ValueMissing,  // the key exists but has no value of that name
    WrongType,     // the value exists with a type the read does not accept
    TooLong,       // the value does not fit the caller's buffer size; nothing is returned
    HiveTooLarge,  // the hive's file is larger than the store reads; the message names the file
    // Names, paths and addresses.
    HostUnknown,    // the host name neither resolves nor is a dotted address
    UnmappedDrive,  // a drive letter without a drive-table entry
    NotOnAnyDrive,  // a native path below no drive's mount point
    Refused,        // a drive-table entry that names no backend or does not match what it names
    // Files of a format the layer reads.
    Malformed,      // not of the format the reader understands: foreign, damaged or unsupported
    NoSection,      // a valid ELF file without the section asked for
    NoRecord,       // no version record, or a damaged one
    NoTranslation,  // a version record without a language / code page entry
    // USB transfers.
    Stall,     // the endpoint or the control pipe stalled (the device refused the request)
    NoDevice,  // the device is gone
    Overflow,  // the device sent more than the buffer holds
};

// A short lower-case text for the code ("ok", "timed out", ...).
const char* statusCodeText(StatusCode code);

class [[nodiscard]] Status {
public:
    // Ok.
    Status() = default;
    Status(StatusCode code, int errorNumber = 0, std::string message = {})
        : code_(code), errorNumber_(errorNumber), message_(std::move(message)) {}

    static Status success() { return {}; }
    // Failed with the given errno (and a message for people, where the facility has one).
    static Status failed(int errorNumber, std::string message = {}) {
        return {StatusCode::Failed, errorNumber, std::move(message)};
    }
    // The code that fits the errno (ENOENT NotFound, EACCES and EPERM AccessDenied, EEXIST
    // AlreadyExists, EINVAL InvalidArgument, EBUSY Busy, ETIMEDOUT TimedOut, EAGAIN WouldBlock,
    // else Failed), with the errno kept.
    static Status fromErrno(int errorNumber, std::string message = {});

    bool ok() const { return code_ == StatusCode::Ok; }
    explicit operator bool() const { return ok(); }
    StatusCode code() const { return code_; }
    // The errno behind the outcome; 0 when the system reported nothing.
    int errorNumber() const { return errorNumber_; }
    // What the facility says about the failure; empty when it says nothing beyond the code.
    const std::string& message() const { return message_; }

    // For logs: the message (else the code's text), then the system's text of the errno.
    std::string describe() const;

    bool operator==(StatusCode code) const { return code_ == code; }

private:
    StatusCode code_ = StatusCode::Ok;
    int errorNumber_ = 0;
    std::string message_;
};

// Drops an outcome on purpose, where no one can act on a failure: a clean-up on the way out, an
// option that only tunes a socket, a signal to a process that may have ended. Where the reason is
// not plain, a comment at the call says it.
inline void ignoreStatus(const Status& /*outcome*/) {}

// For test output and logs: the code's text, and a status's describe().
std::ostream& operator<<(std::ostream& out, StatusCode code);
std::ostream& operator<<(std::ostream& out, const Status& status);

// A value, or the Status that says why there is none.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts
    // A failure; an Ok status given here becomes Failed, so that a Result without value is never ok.
    Result(Status status) : status_(std::move(status)) {  // NOLINT: a status converts
        if (status_.ok()) status_ = Status(StatusCode::Failed);
    }
    Result(StatusCode code) : Result(Status(code)) {}  // NOLINT

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Status& status() const { return status_; }
    StatusCode code() const { return status_.code(); }

    // The value; only when ok().
    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

    T valueOr(T fallback) const& { return value_ ? *value_ : std::move(fallback); }
    T valueOr(T fallback) && { return value_ ? std::move(*value_) : std::move(fallback); }

private:
    std::optional<T> value_;
    Status status_;
};

}  // namespace platform
