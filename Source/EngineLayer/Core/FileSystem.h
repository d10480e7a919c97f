#pragma once

// Files on the local disk, as the engine's platform file layer gives them to the plugin: whole-file
// reads, whole-file writes that replace a file in one step, renames, removals, folders, listings and
// what a path holds. Everything that touches the disk goes through this port, so that a test can
// record it and make any one operation fail (EngineLayer/Testing/RecordingFileSystem.h).
//
// Every operation returns a Status (or a Result) and never throws. A failure names the path and
// gives the system's reason: "<action> <path>: <reason>", e.g. "Could not write
// Content/Localization/Game/de/Game.archive: Permission denied", where the reason is the system's
// text for the error, or a short phrase for what the port found itself ("the file is read-only",
// "it is a folder"). FailureReason below gives the reason alone, for messages that name the file
// in their own words.
//
// The whole port is safe for concurrent use: any thread may call any operation. Two writes of one
// path at once leave one of the two contents; a read meanwhile sees the old content or a new one,
// never a mix.
//
//   IFileSystem& files = *Engine().FileSystem;
//   Result<std::vector<uint8_t>> bytes = files.ReadFile(path);
//   if (!bytes) { return bytes.status(); }
//   if (Status s = files.WriteFile(path, *bytes).status(); !s.ok()) { ... }

#include "EngineLayer/Core/Status.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace parlo
{

// The operations of the port, for records and failure switches of test fakes.
enum class FileOp
{
    Read,
    Write,
    Rename,
    Remove,
    RemoveTree,
    MakeFolders,
    List,
    Stat,
    Copy,
    Link,
};

// The lower-case name of an operation ("read", "write", "rename", "remove", "remove tree",
// "make folders", "list", "stat", "copy", "link").
std::string_view FileOpName(FileOp op);

// What a path holds.
enum class FileKind
{
    None,   // nothing: the path does not exist
    File,   // a regular file
    Folder, // a folder
    Other,  // something else (a device, a socket, a pipe)
};

struct FileInfo
{
    FileKind Kind = FileKind::None;
    uint64_t Size = 0;                              // bytes, for a file
    std::chrono::system_clock::time_point Modified; // the last modification
    uint32_t Permissions = 0;                       // the permission bits (mode & 07777)
    // A file that exists without any write permission for this process, judged by its permission
    // bits: a file with no write bit at all counts as read-only also for root, who could write it
    // anyway. Source control leaves a file that is not checked out so.
    bool ReadOnly = false;

    bool Exists() const { return Kind != FileKind::None; }
    bool IsFile() const { return Kind == FileKind::File; }
    bool IsFolder() const { return Kind == FileKind::Folder; }
};

// How WriteFile ended when it succeeded.
enum class WriteOutcome
{
    Written,   // the file now holds the new bytes
    Unchanged, // it already held exactly these bytes and was not touched
};

struct WriteOptions
{
    // For files that hold secrets: the file is left readable and writable by its owner only (mode
    // 0600), also when its content is unchanged.
    bool bOwnerOnly = false;
};

class IFileSystem
{
public:
    virtual ~IFileSystem() = default;

    // The whole content of the file at `path`. NotFound when nothing is there; "Could not read
    // <path>: it is a folder" (IoError) for a folder; the system's refusal otherwise (EACCES:
    // PermissionDenied).
    virtual Result<std::vector<uint8_t>> ReadFile(const std::string& path) = 0;

    // Makes the file at `path` hold exactly `bytes`, making missing parent folders. The bytes go to
    // a new file beside the target that replaces it in one rename only once it is complete and on
    // the disk, so a reader sees the old content or the new, never part of either, and a failed
    // write leaves the old file as it was (no temporary file stays behind).
    //   - A file that already holds these bytes is not rewritten: Unchanged (its modification time
    //     stays; with bOwnerOnly its mode still becomes 0600 unless it is read-only).
    //   - A read-only file (see FileInfo::ReadOnly) is never replaced: PermissionDenied, "Could not
    //     write <path>: the file is read-only", its bytes, mode and modification time untouched.
    //   - A replaced file keeps its permission bits; a new file gets 0666 less the umask, or 0600
    //     with bOwnerOnly.
    // Failures name `path` (or the parent folder that could not be made) with the system's reason.
    virtual Result<WriteOutcome> WriteFile(const std::string& path, std::span<const uint8_t> bytes,
                                           const WriteOptions& options) = 0;

    // Renames `from` to `to` in one step, replacing a file at `to`. Both must be on one file system.
    // "Could not rename <from> to <to>: <reason>" on failure; `from` is left as it was then.
    virtual Status Rename(const std::string& from, const std::string& to) = 0;

    // Removes the file at `path`. Ok when no file is there afterwards, also when there was none; a
    // folder is not removed ("Could not remove <path>: Is a directory").
    virtual Status RemoveFile(const std::string& path) = 0;

    // Removes the folder at `path` and everything below it. Ok when nothing is there afterwards,
    // also when there was nothing; a file at `path` is removed too.
    virtual Status RemoveTree(const std::string& path) = 0;

    // Makes the folder at `path` and its missing parents. Ok when it exists afterwards (also when it
    // existed); "Could not make the folder <path>: <reason>" when it does not (a file in the way,
    // no permission).
    virtual Status MakeFolders(const std::string& path) = 0;

    // Every regular file below `folder`, recursively, as `folder` joined with its relative path,
    // sorted by byte value. Empty, and ok, when the folder does not exist; a folder that cannot be
    // read fails ("Could not list <folder>: <reason>").
    virtual Result<std::vector<std::string>> ListFiles(const std::string& folder) = 0;

    // What `path` holds now, following symbolic links. Ok with Kind None when nothing is there; fails
    // only when the system cannot tell ("Could not examine <path>: <reason>", e.g. a parent folder
    // that may not be searched).
    virtual Result<FileInfo> Stat(const std::string& path) = 0;

    // Copies the file at `from` to `to` with its bytes and permission bits, replacing a file at `to`.
    // "Could not copy <from> to <to>: <reason>" on failure.
    virtual Status CopyFile(const std::string& from, const std::string& to) = 0;

    // Makes `to` a second name (a hard link) of the file at `from`; `to` must not exist and both must
    // be on one file system. "Could not link <to> to <from>: <reason>" on failure.
    virtual Status LinkFile(const std::string& from, const std::string& to) = 0;

    // WriteFile with the default options.
    Result<WriteOutcome> WriteFile(const std::string& path, std::span<const uint8_t> bytes)
    {
        return WriteFile(path, bytes, WriteOptions{});
    }
    // WriteFile of text's bytes as they are (UTF-8 stays UTF-8; see TextEncoding.h for other forms).
    Result<WriteOutcome> WriteFile(const std::string& path, std::string_view text,
                                   const WriteOptions& options = {})
    {
        return WriteFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                         options);
    }

    // Whether a regular file, or a folder, is at `path` (false also when the system cannot tell).
    bool FileExists(const std::string& path);
    bool FolderExists(const std::string& path);
};

// The failure of `op` on `path` for the system's error number `errorNumber`, in the port's words:
// the kind as Status::FromSystemError gives it and "<action> <path>: <strerror>", the action being
// "Could not read", "Could not write", "Could not rename", "Could not remove", "Could not make the
// folder", "Could not list", "Could not examine", "Could not copy" or "Could not link". For rename
// and copy the path reads "<path> to <to>", for link "<to> to <path>".
Status FileOpFailure(FileOp op, int errorNumber, std::string_view path, std::string_view to = {});

// The reason at the end of a failure's message: "Permission denied" of "Could not write a/b:
// Permission denied", the text after its last ": " (the whole message when it has none), for a
// message that names the file in its own words ("the gather script <path> could not be read:
// <reason>").
std::string_view FailureReason(const Status& failure);

} // namespace parlo
