/*
 * Replaces a file's bytes by writing a uniquely named temporary file beside it, flushing it and
 * renaming it over the target. Small helpers read a descriptor to its end, compare a file's bytes,
 * and test write permission. ReplaceFileBytes runs its steps in order (create, set mode, write,
 * sync, close, rename) and removes the temporary file whenever any step failed.
 */
#include "EngineLayer/Core/PlatformPosix.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace parlo::posix
{
namespace
{

// A name beside `path` that no other writer in this or another process picks at the same moment.
std::string TemporaryNameBeside(const std::string& path)
{
    // Shared by all threads. With the process id and a per-thread random number it keeps names
    // apart, e.g. "a.ini.tmp4242.0.1a2b3c4d".
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random(std::random_device{}());
    char suffix[64];
    std::snprintf(suffix, sizeof(suffix), ".tmp%ld.%u.%08x", static_cast<long>(::getpid()), counter++,
                  static_cast<unsigned>(random()));
    return path + suffix;
}

// 0 when every byte was written, else the errno of the failure.
int WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0)
    {
        // write may take fewer bytes than asked, so the pointer and count advance by what it took.
        // An interrupted call is retried.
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

} // namespace

bool HasWritePermission(const std::string& path, const struct stat& info)
{
    if (::geteuid() == 0)
    {
        // Root passes faccessat whatever the bits, so only the presence of any write bit is
        // tested.
        return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    }
    // Only EACCES counts as not writable. Any other failure of the check counts as writable.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
}

// Appends to what bytes already holds. An interrupted read is retried, and a read of 0 bytes means
// end of file.
int ReadAll(int fd, std::vector<uint8_t>& bytes)
{
    uint8_t buffer[65536];
    for (;;)
    {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return errno;
        }
        if (got == 0)
        {
            return 0;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

bool HoldsBytes(const std::string& path, std::span<const uint8_t> bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    std::vector<uint8_t> current;
    current.reserve(bytes.size());
    const int error = ReadAll(fd, current);
    ::close(fd);
    // The four-iterator std::equal also fails when the lengths differ.
    return error == 0 && std::equal(current.begin(), current.end(), bytes.begin(), bytes.end());
}

int ReplaceFileBytes(const std::string& path, std::span<const uint8_t> bytes, mode_t mode, bool exactMode,
                     ReplaceStep& failed)
{
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temporary = TemporaryNameBeside(path);
        // O_EXCL fails with EEXIST when the name is taken, so another name is tried, up to 16
        // times. Any other error ends at once with nothing to remove.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
        {
            failed = ReplaceStep::CreateTemporary;
            return errno;
        }
    }
    if (fd < 0)
    {
        failed = ReplaceStep::CreateTemporary;
        return EEXIST;
    }
    int error = 0;
    // open's mode is reduced by the umask; fchmod sets it exactly.
    if (exactMode && ::fchmod(fd, mode) != 0)
    {
        error = errno;
        failed = ReplaceStep::SetPermissions;
    }
    if (error == 0)
    {
        error = WriteAll(fd, bytes.data(), bytes.size());
        failed = ReplaceStep::Write;
    }
    // The bytes are made durable before the rename, so the target's name never points to unflushed
    // data.
    if (error == 0 && ::fsync(fd) != 0)
    {
        error = errno;
        failed = ReplaceStep::Write;
    }
    // The descriptor is always closed, but its error is reported only if nothing failed before.
    if (::close(fd) != 0 && error == 0)
    {
        error = errno;
        failed = ReplaceStep::Write;
    }
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
    {
        error = errno;
        failed = ReplaceStep::Replace;
    }
    // After a failed rename the temporary file still exists and is removed here.
    if (error != 0)
    {
        ::unlink(temporary.c_str());
    }
    return error;
}

} // namespace parlo::posix
