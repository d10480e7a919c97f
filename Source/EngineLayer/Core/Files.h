#pragma once

// Whole-file reads and writes on the local file system, in the engine's manner: failures are
// results, never exceptions.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::Files
{

// The file's bytes, or nothing when it is missing or cannot be read.
std::optional<std::vector<uint8_t>> LoadBytes(const std::string& path);

// The file's text decoded to UTF-8 (UTF-16LE/BE with a byte-order mark, UTF-8 with or without one),
// or nothing when it is missing or cannot be read.
std::optional<std::string> LoadText(const std::string& path);

// How a save ended. Whatever the outcome, the file holds either the new content or exactly what it
// held before: a save that does not write leaves the file's bytes, mode and modification time alone.
enum class SaveOutcome
{
    Written,   // the file now holds the new content
    Unchanged, // it already held exactly these bytes, so it was not touched (also when read-only)
    ReadOnly,  // it exists without write permission (as source control leaves a file that is not
               // checked out) and was not replaced
    Failed,    // the system refused a step of the write; `reason` says which and why
};

struct SaveResult
{
    SaveOutcome outcome = SaveOutcome::Failed;
    // Why the file was not saved, for a message after its name ("the file is read-only", "cannot
    // create a temporary file beside it: No space left on device"); empty when it was saved.
    std::string reason;

    // True when the file holds the content afterwards (written now or already so).
    bool Saved() const { return outcome == SaveOutcome::Written || outcome == SaveOutcome::Unchanged; }
    explicit operator bool() const { return Saved(); }
};

// Whether a regular file exists at `path` without write permission for this process, judged by its
// permission bits: a file with no write bit at all counts as read-only also for root, who could
// write it anyway.
bool IsReadOnly(const std::string& path);

// Writes `bytes` to `path`; makes missing parent folders. A file that already holds these bytes is
// left as it is (Unchanged). A read-only file (see IsReadOnly) is never replaced (ReadOnly). Otherwise
// the new content is written to a temporary file beside the target and renamed over it, so a failed
// write never leaves a half-written file; a replaced file keeps its permissions. Any thread; two
// writers of one path at once leave one of the two contents.
SaveResult SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes);
SaveResult SaveBytes(const std::string& path, const uint8_t* data, size_t size);

// As SaveBytes; `text` is UTF-8 and is written as UTF-8 without a byte-order mark, or as UTF-16LE
// with one when `utf16` is set.
SaveResult SaveText(const std::string& path, std::string_view text, bool utf16 = false);

// As SaveText, and the file is left owner-readable and owner-writable only (for files that hold
// secrets): also one whose content is unchanged, unless it is read-only.
SaveResult SaveTextPrivate(const std::string& path, std::string_view text, bool utf16 = false);

bool Exists(const std::string& path); // a regular file exists at `path`
bool DirectoryExists(const std::string& path);
bool Delete(const std::string& path);          // true when the file is gone afterwards
bool MakeDirectories(const std::string& path); // true when the folder exists afterwards

// Why the file at `path` cannot be read ("is a folder", "Permission denied", ...); empty when it
// can be, or when it does not exist (ask Exists for that).
std::string ReadProblem(const std::string& path);

// Why a file at `path` cannot be created or written ("Permission denied", "No such file or
// directory", ...); empty when it can. An existing file keeps its bytes; a file made to find out is
// removed again.
std::string CreateProblem(const std::string& path);

// Every regular file below `folder`, recursively, sorted; empty when the folder does not exist.
std::vector<std::string> ListFiles(const std::string& folder);

// Copies the file, its bytes and permissions, to `to` (replaced when it exists).
bool CopyFile(const std::string& from, const std::string& to);
// Makes `to` a second name of the file at `from` (same file system only).
bool LinkFile(const std::string& from, const std::string& to);
// Renames `from` over `to` in one step (replacing `to`).
bool MoveReplacing(const std::string& from, const std::string& to);
// Removes the folder and everything below it; true when it is gone afterwards.
bool DeleteTree(const std::string& folder);

// Opens the file for appending, made if missing, not inherited by child processes; null when it
// cannot be opened (errno says why). Lines written with '\n' end as the system's text files do
// ("\r\n" on Windows).
std::FILE* OpenForAppend(const std::string& path);

// Makes a new, empty folder of its own in the system's temporary folder, named `prefix` and a part no
// other process picks; its path ('/' form), or "" when none could be made.
std::string MakeTemporaryFolder(const std::string& prefix);

// This process's identifier, for names that no other process picks at the same moment.
long ProcessId();

} // namespace parlo::Files
