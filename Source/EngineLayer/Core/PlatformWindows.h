#pragma once

// What the Windows forms of the engine layer share (compiled only in the Windows build): text between
// UTF-8 and the system's UTF-16, the system's paths ("\\?\" long paths), its error texts as Status,
// and the one atomic replacement of a file's bytes. Nothing here includes <windows.h>; error codes
// are the system's DWORD values.

#include "EngineLayer/Core/Status.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::windows
{

// UTF-8 -> UTF-16 and back; an invalid sequence becomes U+FFFD.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The system's path for a UTF-8 path: "/" becomes "\", the path is made absolute and gets the
// "\\?\" prefix ("\\?\UNC\" for a network path), so that it may be longer than 260 characters. A
// path that already has such a prefix is kept; an empty path stays empty.
std::wstring LongPath(std::string_view utf8);

// The system's text for an error code ("The system cannot find the file specified."), without the
// line end and the final full stop, so that it reads like strerror's.
std::string ErrorText(unsigned long error);

// The text for an error code from the message table of `module` (a loaded DLL's name: winhttp.dll
// holds the texts of its 12000-range codes) and then from the system's, trimmed as ErrorText trims
// it; nothing when neither has a text for the code (Wine's winhttp.dll carries none).
std::optional<std::string> MessageText(unsigned long error, const wchar_t* module = nullptr);

// "<action> <path>: <the system's text>", as Status::FromSystemError words it, with the kind the code
// means: NotFound for a missing file or folder, PermissionDenied for access refused (also a file
// in use), IoError otherwise.
Status FromWindowsError(unsigned long error, std::string_view action, std::string_view path);

// Whether a regular file is at the path and carries FILE_ATTRIBUTE_READONLY (what source control
// leaves on a file that is not checked out). Windows itself refuses to replace such a file; Wine does
// not, so callers check this before they replace a file.
bool IsReadOnlyFile(const std::wstring& longPath);

// Who may use a file that ReplaceFileBytes writes.
enum class FileAccess
{
    // A new file gets its folder's access list (it inherits it, as any new file does). A replaced
    // file keeps its own access list when that is not simply its folder's: when it is protected from
    // inheritance (as an owner-only file's is) or holds entries of its own. When the old file's
    // access list cannot be read the new file gets its folder's.
    Keep,
    // The file is the current user's alone: see MakeOwnerOnly.
    OwnerOnly,
};

// Writes `bytes` to a new file beside `longPath` (".tmp<pid>.<n>.<random>"), flushes it to the disk
// and moves it over `longPath` with MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
// The temporary file is made with the access list that `access` asks for (CreateFileW with its
// security descriptor), so an owner-only file's bytes are never readable by others, not even before
// the move. 0 on success, else the system's error code; on failure the temporary file is gone and
// the target is as it was. The parent folder must exist.
unsigned long ReplaceFileBytes(const std::wstring& longPath, std::span<const uint8_t> bytes,
                               FileAccess access = FileAccess::Keep);

// Gives the existing file at `longPath` the owner-only access list, for files that hold secrets: a
// protected access list (nothing inherited from the folder, whose list may let every user of the
// machine read, as a project folder on D:\Projects may) with three entries granting full control: the
// current user (the user of the process token), SYSTEM and the Administrators group. This is the
// access list Windows gives a user's own profile folder, and the form the system's own tools accept
// for private keys; SYSTEM and Administrators stay because leaving them out protects nothing (an
// administrator may take ownership of any file) while it breaks backups, indexing and an
// administrator's recovery of the user's files. 0 on success, else the system's error code.
unsigned long MakeOwnerOnly(const std::wstring& longPath);

// The whole file, or the system's error code (ERROR_DIRECTORY for a folder).
unsigned long ReadFileBytes(const std::wstring& longPath, std::vector<uint8_t>& bytes);

} // namespace parlo::windows
