#pragma once

// The file-system port on the local disk through the Windows wide-character API; the sibling of
// PosixFileSystem with the same contract (IFileSystem). Paths are UTF-8 at the port and UTF-16 at the
// system, always absolute with the "\\?\" prefix so that they may be longer than 260 characters. A
// write goes to a temporary file beside its target (".tmp<pid>.<n>.<random>"), is flushed to the
// disk and moved over the target with MoveFileExW(MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH), so a crash or a failure never leaves a half-written file. Read-only is the
// FILE_ATTRIBUTE_READONLY attribute (what source control sets), and a read-only file is never
// replaced (checked here: Wine's MoveFileExW would replace it). A failure's reason is the system's
// text for the error code (FormatMessageW).
//
// Owner-only (WriteOptions::bOwnerOnly) is the file's access list, as POSIX's is mode 0600: a
// protected list, inheriting nothing from the folder, that grants full control to the current user,
// SYSTEM and the Administrators group (windows::MakeOwnerOnly says why those three). The temporary
// file is made with that list, so the bytes are never readable by others; a file whose bytes are
// unchanged gets it too unless it is read-only. A replaced file keeps its own access list (an
// owner-only file stays owner-only); a new file without bOwnerOnly inherits its folder's.
//
// What Windows has no counterpart for: FileInfo::Permissions reports 0444 for a read-only file and
// 0666 otherwise. It holds no state; any thread may call it.
//
// A library of its own (EngineWindowsFiles), like EnginePosixFiles.

#include "EngineLayer/Core/FileSystem.h"

namespace parlo
{

class WindowsFileSystem final : public IFileSystem
{
public:
    using IFileSystem::WriteFile;

    Result<std::vector<uint8_t>> ReadFile(const std::string& path) override;
    Result<WriteOutcome> WriteFile(const std::string& path, std::span<const uint8_t> bytes,
                                   const WriteOptions& options) override;
    Status Rename(const std::string& from, const std::string& to) override;
    Status RemoveFile(const std::string& path) override;
    Status RemoveTree(const std::string& path) override;
    Status MakeFolders(const std::string& path) override;
    Result<std::vector<std::string>> ListFiles(const std::string& folder) override;
    Result<FileInfo> Stat(const std::string& path) override;
    Status CopyFile(const std::string& from, const std::string& to) override;
    Status LinkFile(const std::string& from, const std::string& to) override;
};

} // namespace parlo
