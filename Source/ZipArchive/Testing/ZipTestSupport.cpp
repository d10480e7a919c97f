/*
 * Gives the tests temporary folders, file and byte helpers, pipes and, on POSIX, a way to run
 * external tools, then builds archives two ways: through the library's API (MakeArchive) or byte
 * by byte as stored members (MakeRawArchive). CentralLayoutOf finds the central headers and end
 * record of an archive with no archive comment; the Edit functions decode a record in place, let a
 * callback change its fields and encode it back, and WithCentralComment combines them to grow or
 * shrink one header's comment. RawInflate and ReadMembers read the results back for comparison.
 */
#include "ZipArchive/Testing/ZipTestSupport.h"

#include "ZipArchive/Crc32.h"
#include "ZipArchive/Platform/ZipPlatform.h"
#include "ZipArchive/TextCodec.h"
#include "ZipArchive/ZipFormat.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace parlo::zip::testing
{

TempFolder::TempFolder()
{
    // A name nobody else has: making the folder fails when it exists.
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // Up to 64 names are tried; the loop stops at the first folder made, leaving path_ empty only
    // when every attempt failed.
    for (int attempt = 0; attempt < 64 && path_.empty(); ++attempt)
    {
        uint8_t random[8];
        platform::FillRandom(random, sizeof random);
        std::string name = "parlo-zip-test-";
        for (uint8_t r : random)
        {
            // Each random byte picks one of 36 letters or digits, so a name has 8 of them after
            // the fixed prefix.
            name += kDigits[r % 36];
        }
        std::error_code ec;
        // create_directory returns false for a folder that already exists, so a clash moves on to
        // the next name instead of sharing another test's folder.
        if (std::filesystem::create_directory(base / name, ec))
        {
            path_ = base / name;
        }
    }
    if (path_.empty())
    {
        ADD_FAILURE() << "cannot make a temporary folder in " << base;
    }
}

TempFolder::~TempFolder()
{
    // Errors are collected in ec rather than thrown, so clean-up never throws from a destructor.
    std::error_code ec;
    // Read-only files and folders made by tests must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    {
        // Adding owner permissions lets the walk enter read-only folders and lets remove_all
        // delete what they hold.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // Missing parent folders are made first, and trunc replaces whatever the file held.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    WriteFile(path, Bytes(text));
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> SampleBytes(size_t size, uint32_t seed, bool compressible)
{
    // The mt19937 sequence is fixed for a seed, so the same arguments always give the same bytes.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    static const char* const kWords[] = {"Back ",      "Menu ",       "Start ",
                                         "{0} items ", "Options\r\n", "<Bold>Quit</> "};
    size_t i = 0;
    while (i < size)
    {
        if (compressible)
        {
            // Compressible data repeats six words; the last word is cut short when it would pass
            // size.
            const char* word = kWords[random() % 6];
            for (const char* c = word; *c != 0 && i < size; ++c)
            {
                bytes[i++] = static_cast<uint8_t>(*c);
            }
        }
        else
        {
            // Incompressible data takes the low byte of each 32-bit output.
            bytes[i++] = static_cast<uint8_t>(random());
        }
    }
    return bytes;
}

std::u16string Wide(const std::filesystem::path& path)
{
    return path.u16string();
}

void MakeReadOnly(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

int64_t ModificationTime(const std::filesystem::path& path)
{
    const auto written = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(path));
    // Rounded down to whole seconds, so a time before 1970 goes to the earlier second.
    return std::chrono::floor<std::chrono::seconds>(written).time_since_epoch().count();
}

#if defined(_WIN32)

bool SetFileTimes(const std::filesystem::path& path, int64_t access, int64_t modification)
{
    const auto fileTime = [](int64_t unixSeconds)
    {
        // 11644473600 seconds lie between 1601 and 1970, counted in 100-nanosecond units: Unix
        // time 0 becomes 116444736000000000.
        const uint64_t units = static_cast<uint64_t>(unixSeconds + 11644473600LL) * 10000000ULL;
        return FILETIME{static_cast<DWORD>(units & 0xFFFFFFFFu), static_cast<DWORD>(units >> 32)};
    };
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder as well as a file, so folder times
    // can be set too.
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    const FILETIME accessed = fileTime(access);
    const FILETIME written = fileTime(modification);
    // The null creation time leaves that time as it is.
    const bool set = ::SetFileTime(file, nullptr, &accessed, &written) != 0;
    ::CloseHandle(file);
    return set;
}

TestPipe::TestPipe() : readEnd(platform::InvalidFile()), writeEnd(platform::InvalidFile())
{
    EXPECT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 0)) << "cannot make a pipe";
}

std::string ToolUnavailable(const std::string& program)
{
    return program + " is a Linux tool, which the Windows build does not run: the windows preset's "
                     "ZipWindowsInterop test checks the Windows build's archives with it from Linux";
}

int RunTool(const std::vector<std::string>& argv, std::string* /*output*/,
            const std::filesystem::path& /*workingFolder*/, std::string* /*errors*/)
{
    ADD_FAILURE() << "the Windows build runs no external tools (asked for " << argv.at(0)
                  << "): check ToolUnavailable first";
    return -1;
}

#else

bool SetFileTimes(const std::filesystem::path& path, int64_t access, int64_t modification)
{
    const timespec times[2] = {{static_cast<time_t>(access), 0}, {static_cast<time_t>(modification), 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

TestPipe::TestPipe() : readEnd(platform::InvalidFile()), writeEnd(platform::InvalidFile())
{
    ::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0) << "cannot make a pipe";
    readEnd = fds[0];
    writeEnd = fds[1];
}

std::string ToolUnavailable(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream parts(path != nullptr ? path : "");
    std::string folder;
    // PATH is split at ':'; empty entries are skipped rather than taken as the current folder.
    while (std::getline(parts, folder, ':'))
    {
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0)
        {
            // An empty string means the tool was found; HasTool relies on this.
            return {};
        }
    }
    return program + " is not installed (scripts/install-deps installs it)";
}

int RunTool(const std::vector<std::string>& argv, std::string* output,
            const std::filesystem::path& workingFolder, std::string* errors)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
    {
        return -1;
    }
    char errorPath[] = "/tmp/parlo-zip-test-stderr-XXXXXX";
    // Standard error goes to a temporary file only when the caller wants it; otherwise it is
    // merged into the output pipe. If mkstemp fails, errors stays untouched.
    const int errorFd = errors != nullptr ? ::mkstemp(errorPath) : -1;
    const pid_t pid = ::fork();
    if (pid < 0)
    {
        return -1;
    }
    if (pid == 0)
    {
        ::dup2(pipeFds[1], 1);
        ::dup2(errorFd >= 0 ? errorFd : pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // Exit status 126 reports a folder that could not be entered, and 127 below reports a
        // program that could not be started.
        if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0)
        {
            ::_exit(126);
        }
        std::vector<char*> args;
        for (const std::string& a : argv)
        {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string collected;
    char buffer[4096];
    ssize_t n;
    // All output is read before waitpid, so a child that fills the pipe is never left blocked
    // while the parent waits for it.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
    {
        collected.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (output != nullptr)
    {
        *output = collected;
    }
    if (errorFd >= 0)
    {
        ::close(errorFd);
        const std::vector<uint8_t> text = ReadFile(errorPath);
        errors->assign(text.begin(), text.end());
        ::unlink(errorPath);
    }
    // A child ended by a signal gives -1, like a failed fork.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

TestPipe::~TestPipe()
{
    CloseReadEnd();
    CloseWriteEnd();
}

void TestPipe::CloseReadEnd()
{
    platform::Close(readEnd);
    // The handle is reset after closing, so the destructor's later call does not close the same
    // handle again.
    readEnd = platform::InvalidFile();
}

void TestPipe::CloseWriteEnd()
{
    platform::Close(writeEnd);
    writeEnd = platform::InvalidFile();
}

bool HasTool(const std::string& program)
{
    return ToolUnavailable(program).empty();
}

std::vector<std::string> FilesBelow(const std::filesystem::path& root)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    {
        if (it->is_regular_file())
        {
            // Paths are relative to root with '/' separators, so the same names come out on every
            // platform.
            files.push_back(std::filesystem::relative(it->path(), root).generic_string());
        }
    }
    // Sorted so comparisons do not depend on the order the system lists folders in; an error
    // silently ends the walk.
    std::sort(files.begin(), files.end());
    return files;
}

uint16_t At16(const std::vector<uint8_t>& bytes, size_t offset)
{
    // Little-endian: bytes 0x50 0x4B give 0x4B50; at() throws when the field runs past the end.
    return static_cast<uint16_t>(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}

uint32_t At32(const std::vector<uint8_t>& bytes, size_t offset)
{
    return static_cast<uint32_t>(At16(bytes, offset)) |
           (static_cast<uint32_t>(At16(bytes, offset + 2)) << 16);
}

std::vector<uint8_t> MakeArchive(const std::vector<MemberSpec>& members, const char* password)
{
    ZipHandle* zip = ZipCreateArchive(nullptr, 64u << 20, ZipLocation::Memory, password);
    EXPECT_NE(zip, nullptr);
    for (const MemberSpec& m : members)
    {
        ZipResult added = ZipOk;
        if (m.folder)
        {
            added = ZipAddFolderEntry(zip, m.name.c_str());
        }
        else if (m.data.empty())
        {
            // A memory block cannot be empty; an empty stream can.
            TestPipe empty;
            // With the write end closed the read end gives end of stream at once, which makes an
            // empty member.
            empty.CloseWriteEnd();
            added = ZipAddFromHandle(zip, m.name.c_str(), empty.readEnd, 0);
        }
        else
        {
            added =
                ZipAddFromMemory(zip, m.name.c_str(), m.data.data(), static_cast<uint32_t>(m.data.size()));
        }
        EXPECT_EQ(added, ZipOk);
    }
    void* block = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(ZipGetArchiveBytes(zip, &block, &length), ZipOk);
    // The bytes are copied into the vector before ZipClose, after which the block is not used
    // again.
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + length);
    EXPECT_EQ(ZipClose(zip), ZipOk);
    return bytes;
}

namespace
{

// Version 2.0, made on MS-DOS, dated 1980-01-01 00:00.
constexpr uint16_t kRawVersion = 20;
// The date is in the high word: (0 << 9) | (1 << 5) | 1 is 0x0021, year 1980 plus 0, month 1, day
// 1; the low word, 0, is 00:00:00.
constexpr uint32_t kRawDosDateTime = 0x00210000;

// The fields a stored member's local and central headers share.
template <typename Header> Header StoredHeader(const RawMember& member)
{
    const auto* data = reinterpret_cast<const uint8_t*>(member.data.data());
    Header header{};
    header.versionNeeded = kRawVersion;
    header.flags = member.flags;
    header.method = kMethodStored;
    header.dosDateTime = kRawDosDateTime;
    // XOR with a nonzero constant always gives a value other than the right CRC, which lets tests
    // check that a mismatch is detected.
    header.crc = Crc32Update(0, data, member.data.size()) ^ (member.wrongCrc ? 0x5A5A5A5Au : 0u);
    header.compressedSize = static_cast<uint32_t>(member.data.size());
    // A stored member has equal compressed and uncompressed sizes; sizes and name length are cut
    // to the header's field widths.
    header.uncompressedSize = header.compressedSize;
    header.nameLength = static_cast<uint16_t>(member.name.size());
    return header;
}

} // namespace

std::vector<uint8_t> MakeRawArchive(const std::vector<RawMember>& members)
{
    std::vector<uint8_t> archive;
    std::vector<uint8_t> directory;
    for (const RawMember& m : members)
    {
        const auto local = StoredHeader<LocalHeader>(m);
        auto central = StoredHeader<CentralHeader>(m);
        central.versionMadeBy = kRawVersion;
        // The offset is taken before the local record is appended, so it points at that member's
        // own header.
        central.localHeaderOffset = static_cast<uint32_t>(archive.size());

        const size_t at = archive.size();
        archive.resize(at + kLocalHeaderSize);
        EncodeLocalHeader(local, archive.data() + at);
        archive.insert(archive.end(), m.name.begin(), m.name.end());
        // Each local record is header, name, then data, with no extra field or comment: a member
        // "a" with 3 bytes takes kLocalHeaderSize + 4 bytes.
        archive.insert(archive.end(), m.data.begin(), m.data.end());

        const size_t centralAt = directory.size();
        directory.resize(centralAt + kCentralHeaderSize);
        EncodeCentralHeader(central, directory.data() + centralAt);
        directory.insert(directory.end(), m.name.begin(), m.name.end());
    }
    const auto count = static_cast<uint16_t>(members.size());
    const EndRecord end{.entriesOnDisk = count,
                        .entriesTotal = count,
                        .centralDirectorySize = static_cast<uint32_t>(directory.size()),
                        .centralDirectoryOffset = static_cast<uint32_t>(archive.size())};
    archive.insert(archive.end(), directory.begin(), directory.end());
    const size_t endAt = archive.size();
    archive.resize(endAt + kEndRecordSize);
    EncodeEndRecord(end, archive.data() + endAt);
    return archive;
}

CentralLayout CentralLayoutOf(const std::vector<uint8_t>& archive)
{
    CentralLayout layout;
    // The end record is taken as the archive's last kEndRecordSize bytes, which holds only when
    // the archive has no comment.
    layout.end = archive.size() - kEndRecordSize;
    EndRecord end{};
    EXPECT_TRUE(DecodeEndRecord(archive.data() + layout.end, &end)) << "the end record ends the archive";
    size_t at = end.centralDirectoryOffset;
    for (uint16_t i = 0; i < end.entriesTotal; ++i)
    {
        CentralHeader header{};
        EXPECT_TRUE(DecodeCentralHeader(archive.data() + at, &header)) << "header " << i;
        layout.headers.push_back(at);
        // RecordSize covers the header with its name, extra field and comment, so at lands on the
        // next header.
        at += static_cast<size_t>(header.RecordSize());
    }
    return layout;
}

std::vector<uint8_t> WithCentralComment(std::vector<uint8_t> archive, size_t index, uint16_t length)
{
    const CentralLayout layout = CentralLayoutOf(archive);
    const size_t header = layout.headers.at(index);
    CentralHeader fields{};
    EXPECT_TRUE(DecodeCentralHeader(archive.data() + header, &fields));
    const size_t commentEnd = header + static_cast<size_t>(fields.RecordSize());
    const size_t oldLength = fields.commentLength;
    // The comment is the last part of a central record, so it runs from commentEnd - oldLength up
    // to commentEnd.
    archive.erase(archive.begin() + static_cast<long>(commentEnd - oldLength),
                  archive.begin() + static_cast<long>(commentEnd));
    archive.insert(archive.begin() + static_cast<long>(commentEnd - oldLength), length, 'm');
    // Only this header's comment length changes; offsets stored in the directory point at local
    // headers, which come before it and do not move.
    EditCentralHeader(archive, header, [length](CentralHeader& h) { h.commentLength = length; });
    // The end record moved by the size change, so its offset is taken again from the new size; a
    // comment growing from 0 to 5 bytes adds 5 to the directory size.
    EditEndRecord(archive, archive.size() - kEndRecordSize,
                  [oldLength, length](EndRecord& e) {
                      e.centralDirectorySize =
                          static_cast<uint32_t>(e.centralDirectorySize - oldLength + length);
                  });
    return archive;
}

namespace
{

// Decodes the record of `size` bytes at `offset` with `decode`, edits it and encodes it back.
template <typename Record>
void EditRecord(std::vector<uint8_t>& archive, size_t offset, size_t size,
                bool (*decode)(const uint8_t*, Record*), void (*encode)(const Record&, uint8_t*),
                const std::function<void(Record&)>& edit)
{
    Record record{};
    // The bounds check comes before decoding; a failed ASSERT returns from this function early,
    // leaving the archive unchanged.
    ASSERT_LE(offset + size, archive.size());
    ASSERT_TRUE(decode(archive.data() + offset, &record)) << "no such record at " << offset;
    edit(record);
    encode(record, archive.data() + offset);
}

} // namespace

void EditLocalHeader(std::vector<uint8_t>& archive, size_t offset,
                     const std::function<void(LocalHeader&)>& edit)
{
    EditRecord(archive, offset, kLocalHeaderSize, DecodeLocalHeader, EncodeLocalHeader, edit);
}

void EditCentralHeader(std::vector<uint8_t>& archive, size_t offset,
                       const std::function<void(CentralHeader&)>& edit)
{
    EditRecord(archive, offset, kCentralHeaderSize, DecodeCentralHeader, EncodeCentralHeader, edit);
}

void EditEndRecord(std::vector<uint8_t>& archive, size_t offset, const std::function<void(EndRecord&)>& edit)
{
    EditRecord(archive, offset, kEndRecordSize, DecodeEndRecord, EncodeEndRecord, edit);
}

std::vector<uint8_t> RawInflate(const uint8_t* data, size_t size)
{
    z_stream s{};
    // Window bits of -15 read a raw deflate stream, with no zlib header or checksum, as zip
    // members store it.
    inflateInit2(&s, -15);
    std::vector<uint8_t> out;
    uint8_t buffer[16384];
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = static_cast<uInt>(size);
    int status = Z_OK;
    // Each pass fills the buffer and keeps what was written; the loop ends at Z_STREAM_END or at
    // any error, such as input that runs out.
    while (status == Z_OK)
    {
        s.next_out = buffer;
        s.avail_out = sizeof buffer;
        status = inflate(&s, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - s.avail_out));
    }
    inflateEnd(&s);
    EXPECT_EQ(status, Z_STREAM_END);
    return out;
}

std::map<std::string, std::string> ReadMembers(const std::string& archive, const char* password)
{
    std::map<std::string, std::string> members;
    ZipHandle* zip =
        ZipOpenArchive(archive.data(), static_cast<uint32_t>(archive.size()), ZipLocation::Memory, password);
    if (zip == nullptr)
    {
        return members;
    }
    ZipEntryInfo info{};
    // Index -1 asks for the member count, which comes back in info.index.
    ZipGetEntry(zip, -1, &info);
    const int32_t count = info.index;
    for (int32_t i = 0; i < count; ++i)
    {
        ZipGetEntry(zip, i, &info);
        std::string data(info.uncompressedSize + 1, '\0');
        if (ZipExtractToMemory(zip, i, data.data(), static_cast<uint32_t>(data.size())) != ZipOk)
        {
            // Any failed extraction empties the whole map, so a caller sees either every member or
            // none.
            members.clear();
            break;
        }
        data.resize(info.uncompressedSize);
        // Names become UTF-8 keys; a repeated name keeps the later member's data.
        members[Utf16ToUtf8(info.name)] = data;
    }
    ZipClose(zip);
    return members;
}

} // namespace parlo::zip::testing
