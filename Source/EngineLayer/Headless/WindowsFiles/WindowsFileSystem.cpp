/*
 * Carries out the port's file operations on Windows by turning each UTF-8 path into a wide
 * long-path form with windows::LongPath and calling the Win32 file functions. The helpers read a
 * path's attributes once, decide which error codes mean "nothing there", and build each
 * operation's error status. Recursive helpers walk folders to make, remove and list them.
 * Removing, listing and examining a missing path succeed with nothing done, an empty list or a
 * default FileInfo. Writes skip files whose bytes already match and create missing parent folders
 * first.
 */
#include "EngineLayer/Headless/WindowsFiles/WindowsFileSystem.h"

#include "EngineLayer/Core/PlatformWindows.h"

#include <windows.h>

// windows.h names CopyFileA/W so; here it is the port's operation.
#undef CopyFile

#include <algorithm>

namespace parlo
{
namespace
{

// Stat subtracts this from a file's write time to move it from the 1601 origin to the system
// clock's 1970 origin.
constexpr uint64_t kUnixEpochIn1601Units = 116444736000000000ULL;

// Result of one attribute query: Data is filled only when bFound is true, and Error is set only
// when it is false.
struct Attributes
{
    bool bFound = false;
    DWORD Error = 0;
    WIN32_FILE_ATTRIBUTE_DATA Data{};
};

// GetLastError is read at once, before any other call can replace the error code.
Attributes AttributesOf(const std::wstring& native)
{
    Attributes result;
    if (::GetFileAttributesExW(native.c_str(), GetFileExInfoStandard, &result.Data))
    {
        result.bFound = true;
    }
    else
    {
        result.Error = ::GetLastError();
    }
    return result;
}

// These codes count as "no such path", so removal and listing succeed and Stat returns a default
// FileInfo instead of failing.
bool IsMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_DIRECTORY;
}

bool IsFolder(const WIN32_FILE_ATTRIBUTE_DATA& data)
{
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Rename and Copy name the source before the target. Link names `to` before `path`, because
// LinkFile passes the new link as `to`. The call after the switch covers values outside the listed
// cases.
Status Failure(FileOp op, DWORD error, std::string_view path, std::string_view to = {})
{
    switch (op)
    {
    case FileOp::Read:
        return windows::FromWindowsError(error, "Could not read", path);
    case FileOp::Write:
        return windows::FromWindowsError(error, "Could not write", path);
    case FileOp::Rename:
        return windows::FromWindowsError(error, "Could not rename", std::string(path) + " to " + std::string(to));
    case FileOp::Remove:
    case FileOp::RemoveTree:
        return windows::FromWindowsError(error, "Could not remove", path);
    case FileOp::MakeFolders:
        return windows::FromWindowsError(error, "Could not make the folder", path);
    case FileOp::List:
        return windows::FromWindowsError(error, "Could not list", path);
    case FileOp::Stat:
        return windows::FromWindowsError(error, "Could not examine", path);
    case FileOp::Copy:
        return windows::FromWindowsError(error, "Could not copy", std::string(path) + " to " + std::string(to));
    case FileOp::Link:
        return windows::FromWindowsError(error, "Could not link", std::string(to) + " to " + std::string(path));
    }
    return windows::FromWindowsError(error, "Could not use", path);
}

// The parent of a UTF-8 path ("" when it has none), by its last "/" or "\".
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
    {
        return {};
    }
    std::string parent = path.substr(0, slash);
    // "C:\\a" gives "C:" and "/a" gives "", and both become "", which ends MakeFoldersAt's climb
    // at the root.
    if (parent.empty() || (parent.size() == 2 && parent[1] == ':'))
    {
        return {}; // the root: it exists
    }
    return parent;
}

// Makes ancestors first by recursing on ParentOf until it returns "". An existing file at any
// level fails with ERROR_ALREADY_EXISTS.
Status MakeFoldersAt(const std::string& path)
{
    const std::wstring native = windows::LongPath(path);
    const Attributes existing = AttributesOf(native);
    if (existing.bFound)
    {
        return IsFolder(existing.Data) ? Status::Ok() : Failure(FileOp::MakeFolders, ERROR_ALREADY_EXISTS, path);
    }
    if (const std::string parent = ParentOf(path); !parent.empty())
    {
        if (Status made = MakeFoldersAt(parent); !made.ok())
        {
            return made;
        }
    }
    // ERROR_ALREADY_EXISTS is tolerated because the folder may appear after the first check. The
    // re-check below then confirms that a folder, not a file, is there.
    if (!::CreateDirectoryW(native.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
    {
        return Failure(FileOp::MakeFolders, ::GetLastError(), path);
    }
    const Attributes made = AttributesOf(native);
    return made.bFound && IsFolder(made.Data) ? Status::Ok() : Failure(FileOp::MakeFolders, ERROR_ALREADY_EXISTS, path);
}

// A folder's entry `name` (or "*", every entry): a folder named with a trailing separator would
// otherwise give a doubled one, which the \\?\ form does not fold, so nothing would be found.
std::wstring EntryOf(const std::wstring& folder, const std::wstring& name)
{
    std::wstring native = folder;
    while (!native.empty() && native.back() == L'\\')
    {
        native.pop_back();
    }
    return native + L"\\" + name;
}

// Removes depth first: children before their folder. A missing path counts as success, and the
// first failing child stops the walk and returns its status. `path` is used only for error
// messages.
Status RemoveTreeAt(const std::wstring& native, const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        return IsMissing(::GetLastError()) ? Status::Ok() : Failure(FileOp::RemoveTree, ::GetLastError(), path);
    }
    // DeleteFileW and RemoveDirectoryW refuse read-only entries, so the flag is cleared first. Its
    // result is not checked, and a failed clear shows up in the removal's error.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
    {
        ::SetFileAttributesW(native.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    // A reparse point is removed itself and not entered, so the walk never follows a link or
    // junction into its target.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    {
        // A folder reparse point still needs RemoveDirectoryW, and DeleteFileW handles everything
        // else.
        const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW(native.c_str())
                                                                          : ::DeleteFileW(native.c_str());
        return removed ? Status::Ok() : Failure(FileOp::RemoveTree, ::GetLastError(), path);
    }
    WIN32_FIND_DATAW entry{};
    // If the search cannot start, the loop is skipped and RemoveDirectoryW below reports the
    // failure.
    HANDLE find = ::FindFirstFileW(EntryOf(native, L"*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            const std::wstring name = entry.cFileName;
            // Skipping these two entries keeps the walk from recursing into the folder itself or
            // its parent.
            if (name == L"." || name == L"..")
            {
                continue;
            }
            if (Status removed = RemoveTreeAt(EntryOf(native, name), path + "/" + windows::Utf8(name)); !removed.ok())
            {
                ::FindClose(find);
                return removed;
            }
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
    if (!::RemoveDirectoryW(native.c_str()))
    {
        return Failure(FileOp::RemoveTree, ::GetLastError(), path);
    }
    return Status::Ok();
}

// Appends every non-device file under the folder, recursing into subfolders, in the order the
// search returns them. The caller sorts the list.
Status ListInto(const std::wstring& native, const std::string& folder, std::vector<std::string>& files)
{
    WIN32_FIND_DATAW entry{};
    HANDLE find = ::FindFirstFileW(EntryOf(native, L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
    {
        const DWORD error = ::GetLastError();
        // ERROR_FILE_NOT_FOUND from the search means the folder has no entries, not a failure.
        return error == ERROR_FILE_NOT_FOUND ? Status::Ok() : Failure(FileOp::List, error, folder);
    }
    Status status;
    do
    {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
        {
            // In a do-while, continue jumps to the condition, so the next entry is still fetched.
            continue;
        }
        const std::string child = folder + "/" + windows::Utf8(name);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        {
            status = ListInto(EntryOf(native, name), child, files);
        }
        else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0)
        {
            files.push_back(child);
        }
    } while (status.ok() && ::FindNextFileW(find, &entry));
    ::FindClose(find);
    return status;
}

} // namespace

Result<std::vector<uint8_t>> WindowsFileSystem::ReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    const DWORD error = windows::ReadFileBytes(windows::LongPath(path), bytes);
    // A folder gets its own message instead of the generic error text.
    if (error == ERROR_DIRECTORY)
    {
        return Status::IoError("Could not read " + path + ": it is a folder");
    }
    if (error != 0)
    {
        return Failure(FileOp::Read, error, path);
    }
    return bytes;
}

// Returns Unchanged when the file already holds exactly these bytes, still applying owner-only
// access unless the file is read-only. A different read-only file is refused. An existing folder
// skips the comparison and is left for ReplaceFileBytes to report.
Result<WriteOutcome> WindowsFileSystem::WriteFile(const std::string& path, std::span<const uint8_t> bytes,
                                                  const WriteOptions& options)
{
    const std::wstring native = windows::LongPath(path);
    const Attributes existing = AttributesOf(native);
    if (existing.bFound && !IsFolder(existing.Data))
    {
        const bool readOnly = (existing.Data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        // The size comes from two 32-bit halves: nFileSizeHigh 1 and nFileSizeLow 0 give
        // 4294967296.
        const uint64_t size =
            (static_cast<uint64_t>(existing.Data.nFileSizeHigh) << 32) | existing.Data.nFileSizeLow;
        std::vector<uint8_t> current;
        // Comparing sizes first avoids reading a file that cannot match: a 10-byte file against 12
        // new bytes is never read.
        if (size == bytes.size() && windows::ReadFileBytes(native, current) == 0 &&
            std::equal(current.begin(), current.end(), bytes.begin(), bytes.end()))
        {
            if (options.bOwnerOnly && !readOnly)
            {
                if (const DWORD error = windows::MakeOwnerOnly(native); error != 0)
                {
                    return Failure(FileOp::Write, error, path);
                }
            }
            return WriteOutcome::Unchanged;
        }
        if (readOnly)
        {
            return Status::PermissionDenied("Could not write " + path + ": the file is read-only");
        }
    }
    if (const std::string parent = ParentOf(path); !parent.empty())
    {
        if (Status made = MakeFoldersAt(parent); !made.ok())
        {
            return made;
        }
    }
    const windows::FileAccess access =
        options.bOwnerOnly ? windows::FileAccess::OwnerOnly : windows::FileAccess::Keep;
    if (const DWORD error = windows::ReplaceFileBytes(native, bytes, access); error != 0)
    {
        return Failure(FileOp::Write, error, path);
    }
    return WriteOutcome::Written;
}

// Replaces an existing target. With write-through the call does not return until the move is
// flushed to disk.
Status WindowsFileSystem::Rename(const std::string& from, const std::string& to)
{
    if (!::MoveFileExW(windows::LongPath(from).c_str(), windows::LongPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        return Failure(FileOp::Rename, ::GetLastError(), from, to);
    }
    return Status::Ok();
}

// A missing file counts as removed, both before deletion and when DeleteFileW itself reports it
// missing. A folder is refused.
Status WindowsFileSystem::RemoveFile(const std::string& path)
{
    const std::wstring native = windows::LongPath(path);
    const Attributes existing = AttributesOf(native);
    if (!existing.bFound)
    {
        return IsMissing(existing.Error) ? Status::Ok() : Failure(FileOp::Remove, existing.Error, path);
    }
    if (IsFolder(existing.Data))
    {
        return Status::IoError("Could not remove " + path + ": Is a directory");
    }
    if (!::DeleteFileW(native.c_str()) && !IsMissing(::GetLastError()))
    {
        return Failure(FileOp::Remove, ::GetLastError(), path);
    }
    return Status::Ok();
}

Status WindowsFileSystem::RemoveTree(const std::string& path)
{
    return RemoveTreeAt(windows::LongPath(path), path);
}

Status WindowsFileSystem::MakeFolders(const std::string& path)
{
    return MakeFoldersAt(path);
}

// A missing folder gives an empty list, and a file gives an ERROR_DIRECTORY failure. The returned
// paths are sorted and joined with "/".
Result<std::vector<std::string>> WindowsFileSystem::ListFiles(const std::string& folder)
{
    std::vector<std::string> files;
    const std::wstring native = windows::LongPath(folder);
    const Attributes existing = AttributesOf(native);
    if (!existing.bFound)
    {
        if (IsMissing(existing.Error))
        {
            return files;
        }
        return Failure(FileOp::List, existing.Error, folder);
    }
    if (!IsFolder(existing.Data))
    {
        return Failure(FileOp::List, ERROR_DIRECTORY, folder);
    }
    std::string base = folder;
    // Trailing separators are trimmed so that "out/" lists "out/x.txt", not "out//x.txt". At least
    // one character is kept, so "/" stays "/".
    while (base.size() > 1 && (base.back() == '/' || base.back() == '\\'))
    {
        base.pop_back();
    }
    if (Status listed = ListInto(native, base, files); !listed.ok())
    {
        return listed;
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A missing path returns a default FileInfo rather than an error. Size is reported only for
// regular files, and device entries are Other.
Result<FileInfo> WindowsFileSystem::Stat(const std::string& path)
{
    FileInfo result;
    const Attributes existing = AttributesOf(windows::LongPath(path));
    if (!existing.bFound)
    {
        if (IsMissing(existing.Error))
        {
            return result;
        }
        return Failure(FileOp::Stat, existing.Error, path);
    }
    const WIN32_FILE_ATTRIBUTE_DATA& data = existing.Data;
    result.Kind = IsFolder(data) ? FileKind::Folder
                  : (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0 ? FileKind::Other
                                                                          : FileKind::File;
    result.Size = result.IsFile() ? (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow : 0;
    const uint64_t units = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                           data.ftLastWriteTime.dwLowDateTime;
    // 100-nanosecond units since 1601 to the system clock's time since 1970.
    result.Modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::nanoseconds((static_cast<int64_t>(units) - static_cast<int64_t>(kUnixEpochIn1601Units)) * 100)));
    const bool readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // POSIX-style bits: a read-only entry gets 0444 and any other entry 0666. ReadOnly is set only
    // for files.
    result.Permissions = readOnly ? 0444 : 0666;
    result.ReadOnly = result.IsFile() && readOnly;
    return result;
}

Status WindowsFileSystem::CopyFile(const std::string& from, const std::string& to)
{
    // CopyFileW copies the attributes too (a read-only source gives a read-only copy), as the POSIX
    // sibling copies the permission bits; a read-only file at `to` is refused (access denied).
    const std::wstring target = windows::LongPath(to);
    // FALSE lets the copy overwrite an existing target.
    if (!::CopyFileW(windows::LongPath(from).c_str(), target.c_str(), FALSE))
    {
        return Failure(FileOp::Copy, ::GetLastError(), from, to);
    }
    return Status::Ok();
}

// Creates `to` as a new hard link to the file at `from`. CreateHardLinkW takes the new name first.
Status WindowsFileSystem::LinkFile(const std::string& from, const std::string& to)
{
    if (!::CreateHardLinkW(windows::LongPath(to).c_str(), windows::LongPath(from).c_str(), nullptr))
    {
        return Failure(FileOp::Link, ::GetLastError(), from, to);
    }
    return Status::Ok();
}

} // namespace parlo
