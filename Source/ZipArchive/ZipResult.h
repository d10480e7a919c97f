#pragma once

// Result codes of the ZIP library. Every public operation returns one of these and also stores it in
// the last-result variable of its side (writer or reader), so that a caller that ignored a result
// can still ask what happened. The library never throws.

#include <atomic>
#include <cstdint>

using ZipResult = uint32_t;

// General outcomes.
inline constexpr ZipResult ZipOk = 0x00000000;
// Not a result: given to a formatter, it stands for the last result of that formatter's side.
inline constexpr ZipResult ZipRecent = 0x00000001;
inline constexpr ZipResult ZipErrDuplicateHandle = 0x00000100;
inline constexpr ZipResult ZipErrNoFile = 0x00000200;
inline constexpr ZipResult ZipErrNoAlloc = 0x00000300;
inline constexpr ZipResult ZipErrWrite = 0x00000400;
inline constexpr ZipResult ZipErrNotFound = 0x00000500;
inline constexpr ZipResult ZipMore = 0x00000600;
inline constexpr ZipResult ZipErrCorrupt = 0x00000700;
inline constexpr ZipResult ZipErrRead = 0x00000800;
inline constexpr ZipResult ZipErrPassword = 0x00001000;

// Mistakes of the caller.
inline constexpr ZipResult ZipErrArgs = 0x00010000;
inline constexpr ZipResult ZipErrNotMemory = 0x00020000;
inline constexpr ZipResult ZipErrMemSize = 0x00030000;
inline constexpr ZipResult ZipErrFailed = 0x00040000;
inline constexpr ZipResult ZipErrEnded = 0x00050000;
inline constexpr ZipResult ZipErrMisSize = 0x00060000;
inline constexpr ZipResult ZipErrPartialUnzip = 0x00070000;
inline constexpr ZipResult ZipErrWrongMode = 0x00080000;

// Internal faults.
inline constexpr ZipResult ZipBugNotInited = 0x01000000;
inline constexpr ZipResult ZipBugSeek = 0x02000000;
inline constexpr ZipResult ZipBugNoChange = 0x04000000;
inline constexpr ZipResult ZipBugFlate = 0x05000000;

// The result of the latest public writer operation (create, add, get archive bytes, close writer) and
// of the latest public reader operation (open, set extract folder, get entry, find entry, extract,
// close reader), process-wide, initially ZipOk. Any thread may read them; with several threads at
// work they hold whichever result was stored last.
extern std::atomic<ZipResult> ZipLastWriterResult;
extern std::atomic<ZipResult> ZipLastReaderResult;

// Writes the English message of `code` into `buffer` (8-bit text), cut to `length` - 1 characters
// and zero-terminated; copies nothing when `buffer` is null or `length` is 0. ZipRecent stands for
// ZipLastWriterResult. This table has no entry for ZipErrPassword. Returns the length of the whole
// message without the terminator, also when it was cut.
uint32_t ZipDescribeResult(ZipResult code, char* buffer, uint32_t length);

// The same in UTF-16 with the reader's table, which also knows ZipErrPassword; ZipRecent stands for
// ZipLastReaderResult.
uint32_t ZipDescribeResultWide(ZipResult code, char16_t* buffer, uint32_t length);
