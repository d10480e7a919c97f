// The POSIX part of Files.h: saving through a temporary file renamed over the target, permission
// bits, links and the process id.

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/FilesPlatform.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace parlo::Files
{
namespace fs = std::filesystem;

namespace
{

// A name beside `path` that no other writer in this or another process picks at the same moment.
std::string TemporaryNameBeside(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random(std::random_device{}());
    char suffix[64];
    std::snprintf(suffix, sizeof(suffix), ".tmp%ld.%u.%08x", static_cast<long>(::getpid()), counter++,
                  static_cast<unsigned>(random()));
    return path + suffix;
}

// The system's text for an errno value ("No space left on device").
std::string SystemReason(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

SaveResult Refused(std::string step, int error)
{
    return {SaveOutcome::Failed, std::move(step) + ": " + SystemReason(error)};
}

// Whether the permission bits of an existing file let this process write it. Root passes every
// permission check, so for root only the bits themselves count: source control marks a file that is
// not checked out by taking away every write bit, and such a file must stay as it is.
bool HasWritePermission(const std::string& path, const struct stat& info)
{
    if (::geteuid() == 0)
    {
        return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    }
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
}

// Whether the file at `path` holds exactly these bytes.
bool HoldsBytes(const std::string& path, const uint8_t* data, size_t size)
{
    const std::optional<std::vector<uint8_t>> current = LoadBytes(path);
    return current && current->size() == size && (size == 0 || std::memcmp(current->data(), data, size) == 0);
}

// Returns 0 when every byte was written, else the errno of the failure.
int WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return errno;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

// Writes the bytes to a new file beside `path` (created with `mode`, less the umask unless
// `exactMode`), flushes it to disk and renames it over `path`.
SaveResult ReplaceFile(const std::string& path, const uint8_t* data, size_t size, mode_t mode, bool exactMode)
{
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
    {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (!fs::is_directory(parent, ec))
        {
            return {SaveOutcome::Failed, "cannot create the folder " + parent.string() +
                                             (ec ? ": " + ec.message() : std::string())};
        }
    }
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temporary = TemporaryNameBeside(path);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
        {
            return Refused("cannot create a temporary file beside it", errno);
        }
    }
    if (fd < 0)
    {
        return Refused("cannot create a temporary file beside it", EEXIST);
    }
    SaveResult result{SaveOutcome::Written, {}};
    if (exactMode && ::fchmod(fd, mode) != 0)
    {
        result = Refused("cannot set its permissions", errno);
    }
    else if (const int error = WriteAll(fd, data, size); error != 0)
    {
        result = Refused("cannot write it", error);
    }
    else if (::fsync(fd) != 0)
    {
        result = Refused("cannot write it", errno);
    }
    if (::close(fd) != 0 && result.Saved())
    {
        result = Refused("cannot write it", errno);
    }
    if (result.Saved() && ::rename(temporary.c_str(), path.c_str()) != 0)
    {
        result = Refused("cannot replace it", errno);
    }
    if (!result.Saved())
    {
        ::unlink(temporary.c_str());
    }
    return result;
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
        const bool writable = HasWritePermission(path, existing);
        if (static_cast<uint64_t>(existing.st_size) == size && HoldsBytes(path, data, size))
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
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !HasWritePermission(path, info);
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
