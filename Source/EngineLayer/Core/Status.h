#pragma once

// How an operation of the engine layer or the module ended: ok, or one of the few kinds of failure
// a caller acts on differently, with a message for the user that names the file and gives the
// system's reason ("Could not write Content/Localization/Game/de/Game.archive: Permission denied").
// Failures are values, never exceptions.
//
//   if (Status s = fileSystem.WriteFile(path, bytes); !s.ok()) { report(s.message()); }
//   Result<std::vector<uint8_t>> bytes = fileSystem.ReadFile(path);
//   if (!bytes) { return bytes.status(); }

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace parlo
{

enum class StatusCode
{
    Ok,
    NotFound,         // the file, folder or entry does not exist
    PermissionDenied, // the system refused access, or the file is read-only
    IoError,          // the system failed a read, write, rename or removal for another reason
    Corrupt,          // the content is there but is not what it must be (malformed text, bad record)
    InvalidArgument,  // the caller asked for something that cannot be done (an empty path, ...)
};

class Status
{
public:
    // Ok.
    Status() = default;

    static Status Ok() { return Status(); }
    static Status NotFound(std::string message) { return Status(StatusCode::NotFound, std::move(message)); }
    static Status PermissionDenied(std::string message)
    {
        return Status(StatusCode::PermissionDenied, std::move(message));
    }
    static Status IoError(std::string message) { return Status(StatusCode::IoError, std::move(message)); }
    static Status Corrupt(std::string message) { return Status(StatusCode::Corrupt, std::move(message)); }
    static Status InvalidArgument(std::string message)
    {
        return Status(StatusCode::InvalidArgument, std::move(message));
    }

    // A failed system call: the kind from the error number (ENOENT and ENOTDIR are NotFound; EACCES,
    // EPERM and EROFS PermissionDenied; everything else IoError) and the message
    // "<action> <path>: <the system's text for the error number>", e.g.
    // FromSystemError(EACCES, "Could not write", "a/b.txt") says "Could not write a/b.txt: Permission denied".
    static Status FromSystemError(int errorNumber, std::string_view action, std::string_view path);

    bool ok() const { return code_ == StatusCode::Ok; }
    StatusCode code() const { return code_; }
    bool IsNotFound() const { return code_ == StatusCode::NotFound; }
    bool IsPermissionDenied() const { return code_ == StatusCode::PermissionDenied; }

    // Empty when ok.
    const std::string& message() const { return message_; }

    // The same kind with `context` in front of the message ("Packing failed: " + message).
    Status WithContext(std::string_view context) const;

    // "ok", or the kind and the message, for logs and test failures ("permission denied: Could not ...").
    std::string ToString() const;

    friend bool operator==(const Status&, const Status&) = default;

private:
    Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}

    StatusCode code_ = StatusCode::Ok;
    std::string message_;
};

// The lower-case name of a kind ("ok", "not found", "permission denied", "I/O error", "corrupt",
// "invalid argument").
std::string_view StatusCodeName(StatusCode code);

// A value, or the Status that says why there is none. A Result made from an ok Status holds no
// value and is a programming error; it is reported as an InvalidArgument status instead.
template <class T>
class Result
{
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Status status) : status_(std::move(status))
    {
        if (status_.ok())
        {
            status_ = Status::InvalidArgument("a result without a value was made from an ok status");
        }
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    // Ok when there is a value.
    const Status& status() const { return status_; }

    // Only when ok().
    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

    // The value, or `fallback` when there is none.
    T value_or(T fallback) const& { return value_ ? *value_ : std::move(fallback); }

private:
    std::optional<T> value_;
    Status status_;
};

} // namespace parlo
