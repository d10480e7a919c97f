/*
 * Implements the file-system interface over POSIX calls and std::filesystem, turning each failure
 * into a Status that FileOpFailure builds from the operation, the error number and the paths. A
 * write goes through WriteFile, which first compares an existing file with the new bytes and
 * settles its permission bits, then through ReplaceFile, which makes the parent folders and hands
 * the bytes to posix::ReplaceFileBytes. File removal, tree removal, folder making, listing and
 * Stat treat a path where nothing is as success or as an empty result. No member keeps state
 * between calls.
 */
#include "EngineLayer/Headless/PosixFiles/PosixFileSystem.h"

#include "EngineLayer/Core/PlatformPosix.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace parlo
{
namespace fs = std::filesystem;

namespace
{

Status MakeFoldersAt(const fs::path& folder)
{
    std::error_code ec;
    // Success is judged by the folder being there afterwards, not by this call, so a folder that
    // already existed counts; when something else blocks it and no error code was set, ENOTDIR is
    // reported.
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
    // ReplaceFileBytes records in `failed` the step that went wrong; only the returned error
    // number is used here.
    posix::ReplaceStep failed = posix::ReplaceStep::Write;
    if (const int error = posix::ReplaceFileBytes(path, bytes, mode, exactMode, failed); error != 0)
    {
        return FileOpFailure(FileOp::Write, error, path);
    }
    return Status::Ok();
}

} // namespace

Result<std::vector<uint8_t>> PosixFileSystem::ReadFile(const std::string& path)
{
    // O_CLOEXEC keeps the descriptor from being inherited by a child process started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return FileOpFailure(FileOp::Read, errno, path);
    }
    struct stat info
    {
    };
    // Opening a folder read-only succeeds on POSIX, so fstat catches it here to give a clear
    // message instead of a read error.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
    {
        ::close(fd);
        return Status::IoError("Could not read " + path + ": it is a folder");
    }
    std::vector<uint8_t> bytes;
    // Only a regular file's st_size is its length; for anything else nothing is reserved and
    // ReadAll grows the vector as it reads.
    if (S_ISREG(info.st_mode))
    {
        bytes.reserve(static_cast<size_t>(info.st_size));
    }
    const int error = posix::ReadAll(fd, bytes);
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
    // exactMode tells ReplaceFile to apply `mode` as given rather than letting the umask clear
    // bits.
    bool exactMode = options.bOwnerOnly;
    struct stat existing
    {
    };
    // Only an existing regular file changes the plan; nothing there, or a folder, goes straight to
    // ReplaceFile, which creates or fails.
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    {
        const bool writable = posix::HasWritePermission(path, existing);
        // The size is compared first, so HoldsBytes reads the file only when its content could
        // match.
        if (static_cast<uint64_t>(existing.st_size) == bytes.size() && posix::HoldsBytes(path, bytes))
        {
            // Identical content still gets the owner-only bits when asked and permitted, e.g. 0644
            // becomes 0600 in place without a rewrite; a read-only file is left as it is and still
            // reports Unchanged.
            if (exactMode && writable && (existing.st_mode & 07777) != mode &&
                ::chmod(path.c_str(), mode) != 0)
            {
                return FileOpFailure(FileOp::Write, errno, path);
            }
            return WriteOutcome::Unchanged;
        }
        // A file this process may not write is refused rather than replaced, though a rename into
        // its folder could replace it.
        if (!writable)
        {
            return Status::PermissionDenied("Could not write " + path + ": the file is read-only");
        }
        if (!exactMode)
        {
            // The replacement takes the old file's bits exactly, so a 0755 script stays 0755
            // whatever the umask.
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
    // Failure is judged by whether anything is left at the path; symlink_status looks at a link
    // itself, so a link left behind counts as still there. ENOTEMPTY is the fallback when neither
    // call set an error.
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
        // A folder that does not exist lists as empty; a file at the path fails with its own
        // error.
        if (ec.value() == ENOENT)
        {
            return files;
        }
        return FileOpFailure(FileOp::List, ec.value(), folder);
    }
    // Errors during the walk land in ec and are reported after the loop.
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec))
    {
        std::error_code typeError;
        // Only regular files are listed; folders, and entries whose type cannot be read, are
        // skipped.
        if (it->is_regular_file(typeError))
        {
            files.push_back(it->path().string());
        }
    }
    if (ec)
    {
        return FileOpFailure(FileOp::List, ec.value(), folder);
    }
    // Sorting makes the order independent of the order the folders are read in.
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
        // Nothing there, or a file where a folder is expected, gives the default FileInfo with no
        // failure, which reads as not existing.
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
    // st_mtim keeps nanoseconds; they are cut to the clock's own resolution.
    result.Modified =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    result.Permissions = static_cast<uint32_t>(info.st_mode & 07777);
    // Only a file can be read-only here, so a folder never reports it.
    result.ReadOnly = result.IsFile() && !posix::HasWritePermission(path, info);
    return result;
}

Status PosixFileSystem::CopyFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    // An existing target is overwritten instead of failing.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec)
    {
        return FileOpFailure(FileOp::Copy, ec.value(), from, to);
    }
    return Status::Ok();
}

Status PosixFileSystem::LinkFile(const std::string& from, const std::string& to)
{
    // A hard link shares the source's inode; unlike Rename and CopyFile it never replaces an
    // existing target, which gives EEXIST.
    if (::link(from.c_str(), to.c_str()) != 0)
    {
        return FileOpFailure(FileOp::Link, errno, from, to);
    }
    return Status::Ok();
}

} // namespace parlo
