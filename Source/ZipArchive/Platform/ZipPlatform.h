#pragma once

// The operating-system calls of the ZIP library, in one small layer so that the rest of the library
// is the same on every system. ZipPlatformPosix.cpp implements it for POSIX systems,
// ZipPlatformWindows.cpp for Windows; the build takes the one for its target.
//
// Paths are UTF-16 at this boundary, as at the library's interface; "\" and "/" both separate path
// parts. Each implementation turns them into the system's form in one place, and that is where it
// lifts the system's own short limits: on Windows paths are made absolute and get the "\\?\" prefix
// ("\\?\UNC\" for network paths) there, so that paths past 260 characters work.
//
// No function throws; each says how it reports failure. All functions may be called from any
// thread; a file handle is used by one thread at a time.

#include "ZipArchive/Zip.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parlo::zip::platform
{

// The separator the library appends to folders on this system.
extern const char16_t kPathSeparator;

// The longest path, in UTF-16 units without the terminator, that the library hands to this system.
// Path arguments (an archive, a source file, an extraction folder or target) and the paths extraction
// composes from them are refused with ZipErrArgs past it, before the system is asked; a path within it
// that the system still refuses (a part longer than a file name may be, say) fails as the operation
// says for an unusable file. POSIX: PATH_MAX less the terminator (counted in UTF-8 bytes by the
// system, so a path of non-ASCII letters can reach the system's limit first). Windows: the 32767
// units of a "\\?\" path less its prefix and terminator.
extern const size_t kMaxPathLength;

// The value of a handle that is not open.
ZipFileHandle InvalidFile();
bool IsValidFile(ZipFileHandle file);

// Opens an existing file for reading, shared for reading. Returns InvalidFile() on failure.
ZipFileHandle OpenForRead(const std::u16string& path);

// Creates the file for writing only, replacing (truncating) an existing one. Returns InvalidFile()
// on failure.
ZipFileHandle CreateForWrite(const std::u16string& path);

// Creates a new file with a name that no other file has, in the folder of `target` and named after
// it, for writing; `readOnly` gives the file read-only permissions (it stays writable through the
// handle). Stores its path in `tempPath`. Returns InvalidFile() on failure.
ZipFileHandle CreateTempBeside(const std::u16string& target, bool readOnly, std::u16string* tempPath);

void Close(ZipFileHandle file);

// Reads up to `size` bytes at the current position. Returns the count read (0 at the end of the
// file), or -1 on failure. May return fewer bytes than asked before the end (pipes).
int64_t Read(ZipFileHandle file, void* buffer, size_t size);

// Reads up to `size` bytes at absolute `offset` without using the current position, which is the same
// afterwards. Returns the count read (fewer only at the end of the file), or -1 on failure.
int64_t ReadAt(ZipFileHandle file, uint64_t offset, void* buffer, size_t size);

// Writes all `size` bytes at the current position. Returns the count written, which is less than
// `size` only on failure.
size_t Write(ZipFileHandle file, const void* data, size_t size);

// Moves to absolute `offset`. False when the file cannot seek.
bool Seek(ZipFileHandle file, uint64_t offset);

// Reports the current position. False when the file has none (pipes, sockets, terminals).
bool Tell(ZipFileHandle file, uint64_t* offset);

// The size of an open file, or false when it cannot be read.
bool FileSize(ZipFileHandle file, uint64_t* size);

// What the file system knows of an open file.
struct FileInfo
{
    uint32_t dosAttributes; // read-only 0x01, hidden 0x02, system 0x04, directory 0x10, archive 0x20
    uint64_t size;
    int64_t accessTime; // Unix seconds
    int64_t modificationTime;
    int64_t creationTime;
};

// False when the information cannot be read.
bool GetFileInfo(ZipFileHandle file, FileInfo* info);

// Sets the times of an open file, in 100-nanosecond units since 1601-01-01 UTC. A system that keeps no
// creation time ignores it. False on failure.
bool SetFileTimes(ZipFileHandle file, uint64_t creation, uint64_t access, uint64_t modification);

enum class PathKind
{
    Missing,
    File,
    ReadOnlyFile,
    Directory,
    Other,
};
PathKind GetPathKind(const std::u16string& path);

// Creates one folder. False on failure (including when it exists).
bool MakeDirectory(const std::u16string& path);

// Renames `from` over `to`, replacing a file there. False on failure.
bool ReplaceFile(const std::u16string& from, const std::u16string& to);

// Deletes a file. False on failure.
bool RemoveFile(const std::u16string& path);

// The process's current folder, without a trailing separator; empty when it cannot be read.
std::u16string CurrentDirectory();

// A block of `size` zero bytes from the system (not the heap), or null. Released with FreeBlock.
void* AllocateBlock(size_t size);
void FreeBlock(void* block, size_t size);

// Calendar fields of a moment.
struct CalendarTime
{
    int year;  // e.g. 2024
    int month; // 1-12
    int day;   // 1-31
    int hour;
    int minute;
    int second;
};

// Seconds since 1970-01-01 UTC now.
int64_t NowUnixSeconds();

// The calendar fields of a moment in UTC, or in the local time zone. False when out of range.
bool UtcCalendar(int64_t unixSeconds, CalendarTime* fields);
bool LocalCalendar(int64_t unixSeconds, CalendarTime* fields);

// The moment that local calendar fields name, or false when they name none.
bool LocalCalendarToUnix(const CalendarTime& fields, int64_t* unixSeconds);

// Member names stored without the archive's UTF-8 flag (general-purpose bit 11). This library and
// archivers on POSIX systems write UTF-8 names without it; archivers on Windows write names in the
// system's OEM code page (437, 850, ...) without it. Gives the name decoded from the system's code
// page, or nothing when it is to be read as UTF-8 like a flagged name.
//   POSIX: always nothing (names are UTF-8; malformed bytes become U+FFFD).
//   Windows: nothing for well-formed UTF-8 (ASCII included), else the name in the OEM code page.
std::optional<std::u16string> DecodeLegacyName(std::string_view stored);

// Fills `buffer` with bytes from the system's cryptographic random source. Never fails: if the source
// is unavailable the process is aborted rather than given predictable bytes.
void FillRandom(uint8_t* buffer, size_t size);

} // namespace parlo::zip::platform
