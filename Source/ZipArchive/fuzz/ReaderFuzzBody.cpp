/*
 * Feeds arbitrary bytes to the ZIP reader three times: from memory without a password, from memory
 * with one, then as a named file. Each open result goes to Walk. Walk checks that a failed open
 * leaves ZipErrNoFile as the last reader result. For each entry up to a cap, it reads the entry's
 * info, storage and stored name, checks a successfully read name for rooted or climbing paths,
 * looks it up by name, and extracts it to memory and to a discarding handle. Every library call
 * must return a code that IsKnown lists, and any broken rule prints its message and aborts.
 */
#include "ZipArchive/fuzz/ReaderFuzzBody.h"

#include "ZipArchive/EntryName.h"
#include "ZipArchive/Platform/ZipPlatform.h"
#include "ZipArchive/Zip.h"
#include "ZipArchive/ZipEntryStorage.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::zip::fuzz
{
namespace
{

// Keeps one input from running for long: compressed data can expand a thousandfold.
constexpr size_t kMaxEntries = 64;
// 1 << 20 is 1048576 bytes, so with the 4096-byte block the memory extraction loop runs at most
// 256 times per entry.
constexpr size_t kMaxBytesPerEntry = 1 << 20;

// Aborts rather than returning, so the fuzzing engine sees a crash and keeps the input; `what`
// names the rule that failed.
void Require(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

// True only for the ten codes listed; any other value counts as a broken promise.
bool IsKnown(ZipResult r)
{
    switch (r)
    {
    case ZipOk:
    case ZipMore:
    case ZipErrNoFile:
    case ZipErrWrite:
    case ZipErrNotFound:
    case ZipErrCorrupt:
    case ZipErrRead:
    case ZipErrPassword:
    case ZipErrArgs:
    case ZipBugFlate:
        return true;
    default:
        return false;
    }
}

// Walks the archive `zip` just opened (null when opening failed).
void Walk(ZipHandle* zip)
{
    if (zip == nullptr)
    {
        // A null handle is accepted only when the reader recorded ZipErrNoFile as its last result;
        // any other failure code aborts.
        Require(ZipLastReaderResult.load() == ZipErrNoFile, "open fails with ZipErrNoFile");
        return;
    }
#if defined(_WIN32)
    // On either platform the discarding handle is opened once per process and kept for all runs;
    // if opening fails, IsValidFile later skips the handle extraction instead of aborting.
    static const ZipFileHandle discard = platform::CreateForWrite(u"\\\\.\\NUL");
#else
    static const ZipFileHandle discard = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
#endif
    ZipEntryInfo count{};
    // Index -1 asks for the entry count, returned in count.index; the loop then stops at that
    // count or at kMaxEntries, whichever is smaller.
    Require(ZipGetEntry(zip, -1, &count) == ZipOk, "the count is always there");
    std::vector<uint8_t> block(4096);
    for (int32_t i = 0; i < count.index && static_cast<size_t>(i) < kMaxEntries; ++i)
    {
        ZipEntryInfo entry{};
        // Only checked for being a known code: a corrupt or encrypted entry may fail here, and
        // storage, stored name and extraction are still tried for it.
        const ZipResult got = ZipGetEntry(zip, i, &entry);
        Require(IsKnown(got), "get entry gives a known code");
        // Opening read the whole central directory, so every header can be reached again.
        EntryStorage storage{};
        Require(GetEntryStorage(zip, i, &storage) == ZipOk, "an opened archive's headers can be reached");
        char16_t stored[ZipMaxPath];
        const ZipResult storedName = ZipGetStoredName(zip, i, stored);
        // ZipErrArgs is allowed because a stored name can be longer than the ZipMaxPath buffer.
        Require(storedName == ZipOk || storedName == ZipErrArgs,
                "a stored name is given or too long to hold");
        // The name checks apply only to an entry whose info was read without error.
        if (got == ZipOk)
        {
            const std::u16string name(entry.name);
            Require(name.size() < ZipMaxPath, "names fit");
            Require(!IsRootedPath(name), "names are relative");
            // A name such as "../x" or "..\x" climbs out of the extraction folder from its first
            // part; both separators are tested.
            Require(name.rfind(u"../", 0) != 0 && name.rfind(u"..\\", 0) != 0, "no leading climb");
            // Catches a climb after the first part, for example "a/../../b" contains "/../".
            for (std::u16string_view climb : {u"/../", u"/..\\", u"\\../", u"\\..\\"})
            {
                Require(name.find(climb) == std::u16string::npos, "no inner climb");
            }
            int32_t found = -1;
            // Only the result code is checked; `found` may differ from i, for example when two
            // entries share a name.
            Require(IsKnown(ZipFindEntry(zip, entry.name, true, &found, nullptr)), "find gives a known code");
        }
        size_t produced = 0;
        ZipResult r = ZipMore;
        // Each call fills the block and returns ZipMore while data remains; produced counts whole
        // blocks, so the loop ends after 256 calls even when blocks were partly filled.
        while (r == ZipMore && produced < kMaxBytesPerEntry)
        {
            r = ZipExtractToMemory(zip, i, block.data(), static_cast<uint32_t>(block.size()));
            Require(IsKnown(r), "extracting to memory gives a known code");
            produced += block.size();
        }
        // Handle extraction has no block cap of its own, so it is skipped for entries whose
        // declared size exceeds kMaxBytesPerEntry.
        if (entry.uncompressedSize <= kMaxBytesPerEntry && platform::IsValidFile(discard))
        {
            Require(IsKnown(ZipExtractToHandle(zip, i, discard)),
                    "extracting to a handle gives a known code");
        }
    }
    // Every successfully opened archive is closed here, so handles do not pile up across fuzzing
    // iterations.
    Require(ZipClose(zip) == ZipOk, "closing a reader succeeds");
}

} // namespace

void RunReaderOnce(const uint8_t* data, size_t size)
{
    // First no password, then a fixed one, so that decryption paths are reached too.
    for (const char* password : {static_cast<const char*>(nullptr), "password"})
    {
        Walk(ZipOpenArchive(data, static_cast<uint32_t>(size), ZipLocation::Memory, password));
    }

    // The same bytes as a named file, which the reader reads through seeks and reads instead of
    // indexing a block.
#if defined(_WIN32)
    // A file in the temporary folder, one per process, removed when the process ends.
    struct TempArchive
    {
        // Builds the path only when GetTempPathW succeeds and the result fits; otherwise path
        // stays empty and the file run is skipped.
        TempArchive()
        {
            wchar_t folder[MAX_PATH + 1];
            const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
            // GetTempPathW returns 0 on failure, or a length larger than the buffer when the
            // buffer is too small.
            if (length > 0 && length <= MAX_PATH)
            {
                const std::wstring name = std::wstring(folder, length) + L"parlo-zip-reader-fuzz-" +
                                          std::to_wstring(::GetCurrentProcessId()) + L".zip";
                // Copies each wchar_t into a char16_t; both are 16-bit on Windows.
                path.assign(name.begin(), name.end());
            }
        }
        ~TempArchive()
        {
            if (!path.empty())
            {
                platform::RemoveFile(path);
            }
        }
        std::u16string path;
    };
    // Static, so the path is built once and the destructor deletes the file when the process ends.
    static const TempArchive temp;
    const ZipFileHandle file =
        temp.path.empty() ? platform::InvalidFile() : platform::CreateForWrite(temp.path);
    if (!platform::IsValidFile(file))
    {
        return;
    }
    // The file is closed before it is reopened by name, so the reader sees the complete contents;
    // a short write skips the run.
    const bool written = platform::Write(file, data, size) == size;
    platform::Close(file);
    if (!written)
    {
        return;
    }
    Walk(ZipOpenArchive(temp.path.c_str(), 0, ZipLocation::FileName, nullptr));
#else
    // A file in memory, named through /proc so that no disk is involved.
    static const int file = ::memfd_create("zip-reader-fuzz", MFD_CLOEXEC);
    // The memfd is created once and reused: truncating to 0 drops the previous input, and pwrite
    // at offset 0 writes this one, so a shorter input keeps no tail of a longer one.
    if (file < 0 || ::ftruncate(file, 0) != 0 || ::pwrite(file, data, size, 0) != static_cast<ssize_t>(size))
    {
        return;
    }
    // /proc/self/fd/N reopens the memfd by path, so the reader goes through its file-name route.
    const std::string path = "/proc/self/fd/" + std::to_string(file);
    // Widening char by char holds because the path is plain ASCII.
    const std::u16string widePath(path.begin(), path.end());
    Walk(ZipOpenArchive(widePath.c_str(), 0, ZipLocation::FileName, nullptr));
#endif
}

} // namespace parlo::zip::fuzz
