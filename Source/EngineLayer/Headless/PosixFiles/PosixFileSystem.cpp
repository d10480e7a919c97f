#include "EngineLayer/Headless/PosixFiles/PosixFileSystem.h"

#include <algorithm>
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

namespace parlo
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

// 0 when every byte was written, else the errno of the failure.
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

// The bytes of the open file, or the errno of the failed read.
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

// Whether the file at `path` (of `size` bytes) holds exactly these bytes. A file that cannot be read
// counts as different.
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
    return error == 0 && std::equal(current.begin(), current.end(), bytes.begin(), bytes.end());
}

Status MakeFoldersAt(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::error_code statError;
    if (fs::is_directory(folder, statError))
    {
        return Status::Ok();
    }
    return FileOpFailure(FileOp::MakeFolders, ec ? ec.value() : ENOTDIR, folder.string());
}

// Writes the bytes to a new file beside `path` (created with `mode`, less the umask unless
// `exactMode`), flushes it to the disk and renames it over `path`.
Status ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, mode_t mode, bool exactMode)
{
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
    {
        if (Status made = MakeFoldersAt(parent); !made.ok())
        {
            return made;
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
            return FileOpFailure(FileOp::Write, errno, path);
        }
    }
    if (fd < 0)
    {
        return FileOpFailure(FileOp::Write, EEXIST, path);
    }
    int error = 0;
    if (exactMode && ::fchmod(fd, mode) != 0)
    {
        error = errno;
    }
    if (error == 0)
    {
        error = WriteAll(fd, bytes.data(), bytes.size());
    }
    if (error == 0 && ::fsync(fd) != 0)
    {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0)
    {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
    {
        error = errno;
    }
    if (error != 0)
    {
        ::unlink(temporary.c_str());
        return FileOpFailure(FileOp::Write, error, path);
    }
    return Status::Ok();
}

} // namespace

Result<std::vector<uint8_t>> PosixFileSystem::ReadFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return FileOpFailure(FileOp::Read, errno, path);
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
    {
        ::close(fd);
        return Status::IoError("Could not read " + path + ": it is a folder");
    }
    std::vector<uint8_t> bytes;
    if (S_ISREG(info.st_mode))
    {
        bytes.reserve(static_cast<size_t>(info.st_size));
    }
    const int error = ReadAll(fd, bytes);
    ::close(fd);
    if (error != 0)
    {
        return FileOpFailure(FileOp::Read, error, path);
    }
    return bytes;
}

Result<WriteOutcome> PosixFileSystem::WriteFile(const std::string& path, std::span<const uint8_t> bytes,
                                                const WriteOptions& options)
{
    // A new file gets 0666 less the umask, or exactly 0600 for a secret; a replaced one keeps its mode.
    mode_t mode = options.bOwnerOnly ? 0600 : 0666;
    bool exactMode = options.bOwnerOnly;
    struct stat existing
    {
    };
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    {
        const bool writable = HasWritePermission(path, existing);
        if (static_cast<uint64_t>(existing.st_size) == bytes.size() && HoldsBytes(path, bytes))
        {
            if (exactMode && writable && (existing.st_mode & 07777) != mode &&
                ::chmod(path.c_str(), mode) != 0)
            {
                return FileOpFailure(FileOp::Write, errno, path);
            }
            return WriteOutcome::Unchanged;
        }
        if (!writable)
        {
            return Status::PermissionDenied("Could not write " + path + ": the file is read-only");
        }
        if (!exactMode)
        {
            mode = existing.st_mode & 07777;
            exactMode = true;
        }
    }
    if (Status replaced = ReplaceFile(path, bytes, mode, exactMode); !replaced.ok())
    {
        return replaced;
    }
    return WriteOutcome::Written;
}

Status PosixFileSystem::Rename(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
    {
        return FileOpFailure(FileOp::Rename, errno, from, to);
    }
    return Status::Ok();
}

Status PosixFileSystem::RemoveFile(const std::string& path)
{
    // Nothing there (also below a file) is what was asked for.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
    {
        return FileOpFailure(FileOp::Remove, errno, path);
    }
    return Status::Ok();
}

Status PosixFileSystem::RemoveTree(const std::string& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
    std::error_code statError;
    if (fs::symlink_status(path, statError).type() == fs::file_type::not_found)
    {
        return Status::Ok();
    }
    return FileOpFailure(FileOp::RemoveTree, ec ? ec.value() : (statError ? statError.value() : ENOTEMPTY),
                         path);
}

Status PosixFileSystem::MakeFolders(const std::string& path)
{
    return MakeFoldersAt(path);
}

Result<std::vector<std::string>> PosixFileSystem::ListFiles(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec);
    if (ec)
    {
        if (ec.value() == ENOENT)
        {
            return files;
        }
        return FileOpFailure(FileOp::List, ec.value(), folder);
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec))
    {
        std::error_code typeError;
        if (it->is_regular_file(typeError))
        {
            files.push_back(it->path().string());
        }
    }
    if (ec)
    {
        return FileOpFailure(FileOp::List, ec.value(), folder);
    }
    std::sort(files.begin(), files.end());
    return files;
}

Result<FileInfo> PosixFileSystem::Stat(const std::string& path)
{
    FileInfo result;
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
    {
        if (errno == ENOENT || errno == ENOTDIR)
        {
            return result;
        }
        return FileOpFailure(FileOp::Stat, errno, path);
    }
    result.Kind = S_ISREG(info.st_mode)   ? FileKind::File
                  : S_ISDIR(info.st_mode) ? FileKind::Folder
                                          : FileKind::Other;
    result.Size = result.IsFile() ? static_cast<uint64_t>(info.st_size) : 0;
    result.Modified =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    result.Permissions = static_cast<uint32_t>(info.st_mode & 07777);
    result.ReadOnly = result.IsFile() && !HasWritePermission(path, info);
    return result;
}

Status PosixFileSystem::CopyFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec)
    {
        return FileOpFailure(FileOp::Copy, ec.value(), from, to);
    }
    return Status::Ok();
}

Status PosixFileSystem::LinkFile(const std::string& from, const std::string& to)
{
    if (::link(from.c_str(), to.c_str()) != 0)
    {
        return FileOpFailure(FileOp::Link, errno, from, to);
    }
    return Status::Ok();
}

} // namespace parlo
