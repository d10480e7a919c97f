#pragma once

// What the POSIX forms of the engine layer share (compiled only in the Linux build): the one atomic
// replacement of a file's bytes and the checks around it, used by Files (FilesPosix.cpp) and by the
// file-system adapter (PosixFileSystem). Errors are errno values; each caller words them.

#include <cstdint>
#include <span>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace parlo::posix
{

// Whether the permission bits of an existing file let this process write it. Root passes every
// permission check, so for root only the bits themselves count: source control marks a file that is
// not checked out by taking away every write bit, and such a file must stay as it is.
bool HasWritePermission(const std::string& path, const struct stat& info);

// The bytes of the open file read to its end; 0, or the errno of the failed read.
int ReadAll(int fd, std::vector<uint8_t>& bytes);

// Whether the file at `path` holds exactly these bytes. A file that cannot be read counts as
// different.
bool HoldsBytes(const std::string& path, std::span<const uint8_t> bytes);

// The step of ReplaceFileBytes that failed.
enum class ReplaceStep
{
    CreateTemporary, // the temporary file beside the target could not be made
    SetPermissions,  // its mode could not be set
    Write,           // its bytes could not be written or flushed to the disk
    Replace,         // it could not be renamed over the target
};

// Writes the bytes to a new file beside `path` (".tmp<pid>.<n>.<random>", created with `mode`, less
// the umask unless `exactMode`), flushes it to the disk and renames it over `path` in one step, so
// that a reader sees the old bytes or the new ones, never a part. The folder must exist. Returns 0,
// or the errno of the failure with `failed` set to its step; the temporary file is then removed.
// Any thread.
int ReplaceFileBytes(const std::string& path, std::span<const uint8_t> bytes, mode_t mode, bool exactMode,
                     ReplaceStep& failed);

} // namespace parlo::posix
