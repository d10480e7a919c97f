// The POSIX part of Files.h: saving through a temporary file renamed over the target, permission
// bits, links and the process id.

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/FilesPlatform.h"
#include "EngineLayer/Core/PlatformPosix.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace parlo::Files
{
namespace fs = std::filesystem;

namespace
{

// The system's text for an errno value ("No space left on device").
std::string SystemReason(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

SaveResult Refused(std::string step, int error)
{
    return {SaveOutcome::Failed, std::move(step) + ": " + SystemReason(error)};
}

// Writes the bytes to a new file beside `path` (created with `mode`, less the umask unless
// `exactMode`), flushes it to disk and renames it over `path`.
SaveResult ReplaceFile(const std::string& path, const uint8_t* data, size_t size, mode_t mode, bool exactMode)
{
    if (std::optional<SaveResult> refused = detail::MakeParentFolder(path))
    {
        return *refused;
    }
    posix::ReplaceStep failed = posix::ReplaceStep::Write;
    const int error = posix::ReplaceFileBytes(path, {data, size}, mode, exactMode, failed);
    if (error == 0)
    {
        return {SaveOutcome::Written, {}};
    }
    switch (failed)
    {
    case posix::ReplaceStep::CreateTemporary:
        return Refused("cannot create a temporary file beside it", error);
    case posix::ReplaceStep::SetPermissions:
        return Refused("cannot set its permissions", error);
    case posix::ReplaceStep::Write:
        return Refused("cannot write it", error);
    case posix::ReplaceStep::Replace:
        break;
    }
    return Refused("cannot replace it", error);
}

} // namespace

// Saves unless the file already holds the bytes or is read-only. Without `exactMode` a new file
// gets `mode` less the umask and a replaced file keeps its own mode; with it the file gets `mode`.
SaveResult detail::Save(const std::string& path, const uint8_t* data, size_t size, unsigned mode, bool exactMode)
{
    struct stat existing
    {
    };
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    {
        const bool writable = posix::HasWritePermission(path, existing);
        if (static_cast<uint64_t>(existing.st_size) == size && posix::HoldsBytes(path, {data, size}))
        {
            if (exactMode && writable && (existing.st_mode & 07777) != mode &&
                ::chmod(path.c_str(), mode) != 0)
            {
                return Refused("cannot set its permissions", errno);
            }
            return {SaveOutcome::Unchanged, {}};
        }
        if (!writable)
        {
            return {SaveOutcome::ReadOnly, "the file is read-only"};
        }
        if (!exactMode)
        {
            // A replaced file keeps its permissions (an owner-only file stays owner-only).
            mode = existing.st_mode & 07777;
            exactMode = true;
        }
    }
    return ReplaceFile(path, data, size, mode, exactMode);
}

bool IsReadOnly(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !posix::HasWritePermission(path, info);
}

std::string ReadProblem(const std::string& path)
{
    std::error_code ec;
    if (!fs::exists(path, ec))
    {
        return std::string();
    }
    if (fs::is_directory(path, ec))
    {
        return "it is a folder";
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return std::strerror(errno);
    }
    ::close(fd);
    return std::string();
}

std::string CreateProblem(const std::string& path)
{
    // Without O_TRUNC an existing file keeps its bytes; a file made only to find out goes again.
    const bool existed = Exists(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        return std::strerror(errno);
    }
    ::close(fd);
    if (!existed)
    {
        ::unlink(path.c_str());
    }
    return std::string();
}

bool LinkFile(const std::string& from, const std::string& to)
{
    return ::link(from.c_str(), to.c_str()) == 0;
}

bool MoveReplacing(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::FILE* OpenForAppend(const std::string& path)
{
    return std::fopen(path.c_str(), "ae");
}

std::string MakeTemporaryFolder(const std::string& prefix)
{
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    std::string pattern = (ec ? std::string("/tmp") : folder.string()) + "/" + prefix + "XXXXXX";
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

long ProcessId()
{
    return static_cast<long>(::getpid());
}

} // namespace parlo::Files
