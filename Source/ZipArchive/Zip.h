#pragma once

// The ZIP library: writes and reads ZIP archives (single disk, no ZIP64, methods stored and raw
// Deflate) on files, open file handles or memory blocks, with the traditional PKWARE encryption under
// one password per archive.
//
// It is a set of plain functions on a ZipHandle made by ZipCreateArchive (a writer) or ZipOpenArchive
// (a reader) and released by ZipClose. Every operation returns a ZipResult (ZipResult.h) and stores it
// in ZipLastWriterResult or ZipLastReaderResult; nothing is thrown. Names and paths are UTF-16; the
// password is 8-bit text. A handle is used by one thread at a time; different handles may be used on
// different threads at once.
//
// Member names and file-system paths have different limits. A member name (the name given to an add,
// the name looked up, the name an entry reports) holds fewer than ZipMaxPath units and UTF-8 bytes.
// A file-system path (an archive, a source file, an extraction folder or target, and the path
// extraction composes from folder and target) may be as long as the system takes paths: on POSIX
// systems PATH_MAX - 1 (4095) units, on Windows 32762 (a "\\?\" path). A longer path gives ZipErrArgs
// before the system is asked; a path the system itself refuses fails as the operation says for a file
// it cannot open or create. On Windows that includes a path that names a device ("nul.txt") or has a
// part ending in "." or " ", which most programs could not open.
//
// Member names are written as UTF-8 (without the UTF-8 flag). Names read without the flag are UTF-8
// on POSIX systems; on Windows they are UTF-8 when well-formed, otherwise in the OEM code page, as
// Windows archivers write them.

#include "ZipArchive/ZipResult.h"

#include <cstdint>

// A file opened by the operating system: a file descriptor on POSIX systems, a HANDLE on Windows.
#if defined(_WIN32)
using ZipFileHandle = void*;
#else
using ZipFileHandle = int;
#endif

// The largest member name, in UTF-16 units or UTF-8 bytes, including the terminating zero. Names that
// reach it are refused with ZipErrArgs. File-system paths are not bound by it (see above).
inline constexpr uint32_t ZipMaxPath = 260;

// What a target or source argument points at.
//   Handle:   a ZipFileHandle (the argument points at the ZipFileHandle value)
//   FileName: a zero-terminated UTF-16 path
//   Memory:   a block of bytes of the given length
//   Folder:   nothing; adds a directory entry (writer only)
enum class ZipLocation : uint32_t
{
    Handle = 1,
    FileName = 2,
    Memory = 3,
    Folder = 4,
};

// A writer or a reader; owned by the caller from creation until ZipClose.
struct ZipHandle;

// One member of an archive, as the reader reports it.
struct ZipEntryInfo
{
    // Position in the central directory (0-based); for index -1 requests, the member count.
    int32_t index;
    // The member's name made safe for extraction: no drive prefix, no leading separator, no "..".
    char16_t name[ZipMaxPath];
    // DOS attribute bits: read-only 0x01, hidden 0x02, system 0x04, directory 0x10, archive 0x20.
    uint32_t attributes;
    // Times in 100-nanosecond units since 1601-01-01 UTC.
    uint64_t accessTime;
    uint64_t creationTime;
    uint64_t modificationTime;
    // Sizes from the central directory; the compressed size includes a 12-byte encryption header.
    uint32_t compressedSize;
    uint32_t uncompressedSize;
};

// ---------------------------------------------------------------------------------------------------
// Writer. Order of calls: ZipCreateArchive, any number of adds, optionally ZipGetArchiveBytes (memory
// targets), then ZipCloseWriter or ZipClose. Members are written in the order added; each file member
// is deflated (level 8) unless its name ends in an already-compressed extension (.zip, .gz, ...), in
// which case it is stored. With a password every file member is encrypted.

// Starts an archive on `target`:
//   FileName: creates (or truncates) the file at that path; ZipErrNoFile when it cannot, ZipErrArgs
//             for a null, empty or too long path.
//   Handle:   writes at the handle's current position, which becomes the archive's base offset; the
//             handle is never closed by the library.
//   Memory:   writes into the block of `size` bytes (at most size - 1 archive bytes fit); with a null
//             target the library makes a zero-filled block of that size itself (ZipErrNoAlloc when it
//             cannot), released by ZipCloseWriter. Size 0 gives ZipErrMemSize.
// A null or empty password means no encryption. Returns the writer, or null with the reason in
// ZipLastWriterResult.
ZipHandle* ZipCreateArchive(const void* target, uint32_t size, ZipLocation location, const char* password);

// Adds the file at `sourcePath` under `name` (backslashes become "/"), with its attributes and times.
// ZipErrArgs for an empty or too long name or a null, empty or too long path, ZipErrNoFile when the
// file cannot be opened.
ZipResult ZipAddFromFile(ZipHandle* handle, const char16_t* name, const char16_t* sourcePath);

// Adds `length` bytes at `block`, dated now. ZipErrArgs for a null block or a length of 0.
ZipResult ZipAddFromMemory(ZipHandle* handle, const char16_t* name, const void* block, uint32_t length);

// Adds the content of an open file. A handle that reports its position is read from its start, with
// the file's attributes and times; otherwise it is read as a stream up to its end, dated now, with
// `length` as the expected size (0 = unknown). The handle stays open.
ZipResult ZipAddFromHandle(ZipHandle* handle, const char16_t* name, ZipFileHandle file, uint32_t length);

// Adds a directory entry; "/" is appended to the name when missing. Never encrypted.
ZipResult ZipAddFolderEntry(ZipHandle* handle, const char16_t* name);

// The general add that the four above forward to: `source` is read as `location` says (for Handle it
// points at the ZipFileHandle), `length` as for the memory and handle forms.
ZipResult ZipAddItem(ZipHandle* handle, const char16_t* name, const void* source, uint32_t length,
                     ZipLocation location);

// Finishes the archive (central directory) if not yet finished and gives its bytes: for a memory
// target the block and the archive length (ZipOk); for a file or handle target a null block and the
// length (ZipErrNotMemory). The block stays valid until ZipCloseWriter; later adds give ZipErrEnded.
ZipResult ZipGetArchiveBytes(ZipHandle* handle, void** block, uint32_t* length);

// Finishes the archive if not yet finished and releases the writer. Returns the result of writing the
// central directory. The handle is gone afterwards, whatever the result.
ZipResult ZipCloseWriter(ZipHandle* handle);

// Closes a writer (ZipCloseWriter) or a reader (ZipCloseReader).
ZipResult ZipClose(ZipHandle* handle);

// ---------------------------------------------------------------------------------------------------
// Reader. Entries come from the central directory, in its order. At most one member is open at a
// time: getting, finding or extracting another member closes the open one.

// Opens the archive in `source`:
//   FileName: the file at that path (ZipErrNoFile when it cannot be opened; ZipErrArgs for a null,
//             empty or too long path).
//   Handle:   the open handle from its current position; it must report its position (ZipBugSeek
//             otherwise) and is never closed by the library.
//   Memory:   the block of `length` bytes, used in place; it must stay valid until ZipCloseReader.
// The whole central directory is read once, in a bounded window, before the archive is accepted:
// data without an end record, or whose central directory has a header that is cut short, lacks its
// signature, runs past the directory's stated size or names a local header outside the member data,
// is refused with ZipErrNoFile. Archives preceded by other bytes open too. The password (null =
// none) is used for every encrypted member. The extraction folder starts as the current directory.
// Returns the reader, or null with the reason in ZipLastReaderResult.
ZipHandle* ZipOpenArchive(const void* source, uint32_t length, ZipLocation location, const char* password);

// Sets the folder that relative extraction targets are taken from. ZipErrArgs for a null or too long
// path (counted with the separator that is appended when it does not end in one).
ZipResult ZipSetExtractFolder(ZipHandle* handle, const char16_t* folder);

// Fills `entry` with member `index`; index -1 gives the member count in entry->index. ZipErrArgs for an
// index out of range, ZipErrCorrupt when the member's local header disagrees with the central one.
ZipResult ZipGetEntry(ZipHandle* handle, int32_t index, ZipEntryInfo* entry);

// Gives member `index`'s name exactly as the archive stores it, before ZipGetEntry makes it safe. A
// caller that must not accept members naming places outside the extraction folder compares the two.
// `name` holds ZipMaxPath units. ZipErrArgs for an index out of range or a name too long to hold,
// ZipErrCorrupt when the archive can no longer be read up to the member (its file failed after
// opening, which checked the whole central directory).
ZipResult ZipGetStoredName(ZipHandle* handle, int32_t index, char16_t* name);

// Looks a member up by its stored name, byte for byte or with ASCII letters compared without regard to
// case (a name read from the Windows OEM code page: unit for unit, as decoded). Gives its index and
// (when `entry` is given) its entry; ZipErrNotFound with index -1 otherwise.
ZipResult ZipFindEntry(ZipHandle* handle, const char16_t* name, bool ignoreCase, int32_t* index,
                       ZipEntryInfo* entry);

// Extracts member `index` to the file at `targetPath` (relative to the extraction folder unless it is
// absolute), making the folders it needs. The data goes to a temporary file beside the target that
// replaces the target only when the member is complete and its CRC-32 matches; on any failure the old
// file is left as it was. A directory member only makes its folder. ZipErrPassword for a wrong or
// missing password, ZipErrCorrupt for a CRC-32 mismatch, ZipBugFlate for damaged data, ZipErrNoFile
// when the target cannot be created (also an existing read-only file), ZipErrArgs for a null or too
// long target, for a relative target with a ".." part, and when folder and target together are too
// long.
ZipResult ZipExtractToFile(ZipHandle* handle, int32_t index, const char16_t* targetPath);

// Extracts member `index` by writing it to an open file at its current position; the handle stays
// open. A directory member writes nothing. Results as for ZipExtractToFile.
ZipResult ZipExtractToHandle(ZipHandle* handle, int32_t index, ZipFileHandle file);

// Extracts member `index` into `block` in chunks of at most `length` bytes: ZipMore while the member
// has more data (call again with the same index to continue), ZipOk with its last chunk. After that,
// one more call with the index gives ZipOk with nothing written, and the next starts over. The block
// is written from its start on every call. ZipErrCorrupt when the whole member fails its CRC-32.
ZipResult ZipExtractToMemory(ZipHandle* handle, int32_t index, void* block, uint32_t length);

// The general extraction that the three above forward to: `target` is taken as `location` says (for
// Handle it points at the ZipFileHandle; for Memory it is the writable block of `length` bytes).
ZipResult ZipExtractItem(ZipHandle* handle, int32_t index, const void* target, uint32_t length,
                         ZipLocation location);

// Releases the reader (closing the archive file if the reader opened it). Always ZipOk for a reader.
ZipResult ZipCloseReader(ZipHandle* handle);
