/*
 * Turns system error numbers into Status kinds and messages, puts context in front of failure
 * messages, and renders statuses and their kind names as text for logs.
 */
#include "EngineLayer/Core/Status.h"

#include <cerrno>
#include <cstring>

namespace parlo
{

Status Status::FromSystemError(int errorNumber, std::string_view action, std::string_view path)
{
    // With an empty path the action is followed directly by the colon: ("Could not read", "")
    // gives "Could not read: <reason>".
    std::string message(action);
    if (!path.empty())
    {
        message += ' ';
        message += path;
    }
    message += ": ";
    message += std::strerror(errorNumber);
    switch (errorNumber)
    {
    case ENOENT:
    case ENOTDIR:
        return NotFound(std::move(message));
    case EACCES:
    case EPERM:
    case EROFS:
        return PermissionDenied(std::move(message));
    default:
        return IoError(std::move(message));
    }
}

Status Status::WithContext(std::string_view context) const
{
    if (ok())
    {
        return *this;
    }
    // The context is prepended as given, so the caller supplies its own separator, e.g. "Packing
    // failed: ".
    return Status(code_, std::string(context) + message_);
}

std::string Status::ToString() const
{
    if (ok())
    {
        return "ok";
    }
    return std::string(StatusCodeName(code_)) + ": " + message_;
}

std::string_view StatusCodeName(StatusCode code)
{
    switch (code)
    {
    case StatusCode::Ok:
        return "ok";
    case StatusCode::NotFound:
        return "not found";
    case StatusCode::PermissionDenied:
        return "permission denied";
    case StatusCode::IoError:
        return "I/O error";
    case StatusCode::Corrupt:
        return "corrupt";
    case StatusCode::InvalidArgument:
        return "invalid argument";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to StatusCode.
    return "unknown";
}

} // namespace parlo
