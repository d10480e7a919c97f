#pragma once

// Helpers shared by the ZIP library's tests and the tests of the programs that use it: temporary
// folders, whole-file reads, external tools, archives built with the library or record by record, and
// readers of the little-endian records the writer lays down.

#include "ZipArchive/Zip.h"
#include "ZipArchive/ZipFormat.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace parlo::zip::testing
{

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::filesystem::path& path, const std::string& text);
std::vector<uint8_t> Bytes(const std::string& text);

// Deterministic bytes: text-like when `compressible`, otherwise noise.
std::vector<uint8_t> SampleBytes(size_t size, uint32_t seed, bool compressible);

std::u16string Wide(const std::filesystem::path& path);

// Makes a file read-only: no write permission on POSIX systems, the read-only attribute on Windows.
void MakeReadOnly(const std::filesystem::path& path);

// Sets a file's access and modification times, in Unix seconds. False when the system refuses.
bool SetFileTimes(const std::filesystem::path& path, int64_t access, int64_t modification);

// A file's modification time in Unix seconds.
int64_t ModificationTime(const std::filesystem::path& path);

// A pipe: its ends report no position, so the library reads and writes them as streams. The ends
// still open are closed at the end. On POSIX systems a write to a pipe nobody reads fails rather
// than ending the tests with SIGPIPE.
class TestPipe
{
public:
    TestPipe();
    ~TestPipe();
    TestPipe(const TestPipe&) = delete;
    TestPipe& operator=(const TestPipe&) = delete;

    void CloseReadEnd();
    void CloseWriteEnd();

    ZipFileHandle readEnd;
    ZipFileHandle writeEnd;
};

// Why `program` cannot be run by these tests, or empty when it can: it is not on the PATH, or the
// tests are the Windows build's, which runs no Linux tools (the windows preset's interop check runs
// them from Linux on an archive the Windows build writes).
std::string ToolUnavailable(const std::string& program);

// True when ToolUnavailable(program) gives no reason.
bool HasTool(const std::string& program);

// Runs a program with arguments (no shell), stdout and stderr captured together, or stderr apart
// into `errors` when that is given. Returns the exit status (-1 when it could not run). Not in the
// Windows build: a call there fails the test (see ToolUnavailable).
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr,
            const std::filesystem::path& workingFolder = {}, std::string* errors = nullptr);

// Every regular file below `root`, as "/"-separated relative paths, sorted.
std::vector<std::string> FilesBelow(const std::filesystem::path& root);

uint16_t At16(const std::vector<uint8_t>& bytes, size_t offset);
uint32_t At32(const std::vector<uint8_t>& bytes, size_t offset);

// Writes an archive in memory with the library and returns its bytes.
struct MemberSpec
{
    std::u16string name;
    std::vector<uint8_t> data;
    bool folder = false;
};
std::vector<uint8_t> MakeArchive(const std::vector<MemberSpec>& members, const char* password = nullptr);

// One member of an archive built record by record rather than with the library's writer, so that it
// can hold what the writer never makes: names that climb out of the folder, or a checksum that does
// not match the data.
struct RawMember
{
    std::string name; // stored as it is
    std::string data; // stored, not compressed
    bool wrongCrc = false;
    uint16_t flags = 0; // general-purpose flags, in both headers (kFlagUtf8Names, say)
};

// The archive of `members`, each a local header and its data, then the central directory and the end
// record, written with the library's record encoders.
std::vector<uint8_t> MakeRawArchive(const std::vector<RawMember>& members);

// Where the central directory of an archive lies, found from its end record, which must end the bytes.
struct CentralLayout
{
    size_t end = 0;              // the end record
    std::vector<size_t> headers; // each central header, in order
};
CentralLayout CentralLayoutOf(const std::vector<uint8_t>& archive);

// The archive with a comment of `length` bytes on central header `index`: the headers after it and the
// end record move, and the end record's directory size grows to match.
std::vector<uint8_t> WithCentralComment(std::vector<uint8_t> archive, size_t index, uint16_t length);

// Decodes the record at `offset`, lets `edit` change its fields and encodes it back in place: the
// way hostile archives are made from sound ones. The bytes at `offset` must begin with the record.
void EditLocalHeader(std::vector<uint8_t>& archive, size_t offset,
                     const std::function<void(LocalHeader&)>& edit);
void EditCentralHeader(std::vector<uint8_t>& archive, size_t offset,
                       const std::function<void(CentralHeader&)>& edit);
void EditEndRecord(std::vector<uint8_t>& archive, size_t offset, const std::function<void(EndRecord&)>& edit);

// Every member of an archive held in memory, by UTF-8 name, read with the library; empty when the
// archive does not open with `password` or any member fails to extract (a wrong password, bad data).
std::map<std::string, std::string> ReadMembers(const std::string& archive, const char* password);

// Raw inflate of a whole Deflate stream.
std::vector<uint8_t> RawInflate(const uint8_t* data, size_t size);

} // namespace parlo::zip::testing
