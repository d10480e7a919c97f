// The platform layer on Windows: file HANDLEs through the wide-character API, UTF-16 paths with the
// "\\?\" prefix for long paths, times through the system's time-zone functions, member names in the
// OEM code page, and the system's random source.

#include "ZipArchive/Platform/ZipPlatform.h"
#include "ZipArchive/TextCodec.h"

#include <windows.h>

#include <bcrypt.h>

// windows.h names the system's ReplaceFileW so; here it is the platform layer's own function.
#undef ReplaceFile

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace parlo::zip::platform
{
namespace
{

constexpr uint64_t kUnixEpochIn1601Units = 116444736000000000ULL;
constexpr int64_t kUnitsPerSecond = 10000000;
// The longest single ReadFile or WriteFile; larger requests are made in parts of this size.
constexpr size_t kLargestTransfer = 1u << 30;

std::u16string FromW(const wchar_t* text, size_t length)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

// True when some part of a full path ends in "." or " ": the system drops those from the names Win32
// programs give it, so such a file or folder could be made only through a "\\?\" path and then not
// be opened, renamed or deleted by most programs (a member named "..../x" would make one).
bool HasUnusablePart(const std::wstring& full)
{
    size_t start = 0;
    while (start < full.size())
    {
        size_t end = full.find(L'\\', start);
        if (end == std::wstring::npos)
        {
            end = full.size();
        }
        if (end > start && (full[end - 1] == L'.' || full[end - 1] == L' '))
        {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The one place where the library's paths become the system's. "/" becomes "\", the path is made
// absolute and normal (".", ".." and repeated separators resolved, as the system resolves them for
// every path) and gets the "\\?\" prefix ("\\?\UNC\" for a network path), so that it may be longer
// than 260 characters. A path that already has one of these prefixes, or the device prefix "\\.\",
// is used as it is. A path that names a device without saying so ("nul.txt", "COM1": the system
// takes those as devices) or has a part that ends in "." or " " becomes an empty path, which the
// system refuses like a missing file: the library never writes to a device or makes a name other
// programs cannot use.
std::wstring NativePath(const std::u16string& path)
{
    std::wstring native(path.begin(), path.end());
    std::replace(native.begin(), native.end(), L'/', L'\\');
    if (native.rfind(L"\\\\?\\", 0) == 0 || native.rfind(L"\\\\.\\", 0) == 0 || native.empty())
    {
        return native;
    }
    const DWORD needed = ::GetFullPathNameW(native.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
    {
        return {};
    }
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(native.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
    {
        return {};
    }
    full.resize(length);
    if (full.rfind(L"\\\\.\\", 0) == 0 || HasUnusablePart(full))
    {
        return {};
    }
    if (full.rfind(L"\\\\", 0) == 0)
    {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

int64_t UnixOf(const FILETIME& time)
{
    const uint64_t units = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    const int64_t sinceUnixEpoch = static_cast<int64_t>(units - kUnixEpochIn1601Units);
    // Rounded down, also before 1970.
    int64_t seconds = sinceUnixEpoch / kUnitsPerSecond;
    if (sinceUnixEpoch % kUnitsPerSecond < 0)
    {
        --seconds;
    }
    return seconds;
}

FILETIME FileTimeOf(uint64_t units)
{
    FILETIME time{};
    time.dwLowDateTime = static_cast<DWORD>(units & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(units >> 32);
    return time;
}

// Unix seconds to the system's time; false before 1601 or past what SYSTEMTIME holds.
bool FileTimeOfUnix(int64_t unixSeconds, FILETIME* time)
{
    constexpr int64_t kEarliest = -static_cast<int64_t>(kUnixEpochIn1601Units / kUnitsPerSecond);
    constexpr int64_t kLatest =
        (std::numeric_limits<int64_t>::max() - static_cast<int64_t>(kUnixEpochIn1601Units)) / kUnitsPerSecond;
    if (unixSeconds < kEarliest || unixSeconds > kLatest)
    {
        return false;
    }
    *time = FileTimeOf(static_cast<uint64_t>(unixSeconds * kUnitsPerSecond) + kUnixEpochIn1601Units);
    return true;
}

bool ToCalendar(const SYSTEMTIME& t, CalendarTime* fields)
{
    fields->year = t.wYear;
    fields->month = t.wMonth;
    fields->day = t.wDay;
    fields->hour = t.wHour;
    fields->minute = t.wMinute;
    fields->second = t.wSecond;
    return true;
}

// Calendar fields to a SYSTEMTIME; false for fields no day has (month 13, day 0, hour 24, ...).
bool ToSystemTime(const CalendarTime& fields, SYSTEMTIME* t)
{
    if (fields.year < 1601 || fields.year > 30827 || fields.month < 1 || fields.month > 12 ||
        fields.day < 1 || fields.day > 31 || fields.hour < 0 || fields.hour > 23 || fields.minute < 0 ||
        fields.minute > 59 || fields.second < 0 || fields.second > 59)
    {
        return false;
    }
    *t = SYSTEMTIME{};
    t->wYear = static_cast<WORD>(fields.year);
    t->wMonth = static_cast<WORD>(fields.month);
    t->wDay = static_cast<WORD>(fields.day);
    t->wHour = static_cast<WORD>(fields.hour);
    t->wMinute = static_cast<WORD>(fields.minute);
    t->wSecond = static_cast<WORD>(fields.second);
    // SystemTimeToFileTime refuses a day the month does not have (April 31).
    FILETIME check{};
    return ::SystemTimeToFileTime(t, &check) != 0;
}

// Pipes, consoles and devices have no position, even where the system answers a seek on them.
bool IsDiskFile(HANDLE file)
{
    return ::GetFileType(file) == FILE_TYPE_DISK;
}

} // namespace

const char16_t kPathSeparator = u'\\';

// 32767 units of a "\\?\" path, less the terminator and the prefix.
const size_t kMaxPathLength = 32767 - 1 - 4;

ZipFileHandle InvalidFile()
{
    return INVALID_HANDLE_VALUE;
}

bool IsValidFile(ZipFileHandle file)
{
    return file != INVALID_HANDLE_VALUE && file != nullptr;
}

ZipFileHandle OpenForRead(const std::u16string& path)
{
    return ::CreateFileW(NativePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

ZipFileHandle CreateForWrite(const std::u16string& path)
{
    return ::CreateFileW(NativePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

ZipFileHandle CreateTempBeside(const std::u16string& target, bool readOnly, std::u16string* tempPath)
{
    // CREATE_NEW gives a fresh file: an existing file or link of the name is never opened.
    static const char16_t kDigits[] = u"0123456789abcdefghijklmnopqrstuvwxyz";
    const std::u16string base = target + u".partial-";
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        uint8_t random[8];
        FillRandom(random, sizeof random);
        std::u16string path = base;
        for (uint8_t r : random)
        {
            path += kDigits[r % 36];
        }
        const HANDLE file =
            ::CreateFileW(NativePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
        {
            *tempPath = std::move(path);
            return file;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS)
        {
            break;
        }
    }
    return INVALID_HANDLE_VALUE;
}

void Close(ZipFileHandle file)
{
    if (IsValidFile(file))
    {
        ::CloseHandle(file);
    }
}

int64_t Read(ZipFileHandle file, void* buffer, size_t size)
{
    DWORD done = 0;
    if (!::ReadFile(file, buffer, static_cast<DWORD>(std::min(size, kLargestTransfer)), &done, nullptr))
    {
        // A pipe whose writer has closed its end has reached its end.
        const DWORD error = ::GetLastError();
        return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<int64_t>(done);
}

int64_t ReadAt(ZipFileHandle file, uint64_t offset, void* buffer, size_t size)
{
    // A read at an offset moves the position of a handle opened for synchronous use; it is put back,
    // so that a caller's handle stays where the caller left it.
    LARGE_INTEGER position{};
    const bool hasPosition = ::SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT) != 0;
    size_t done = 0;
    bool failed = false;
    while (done < size)
    {
        OVERLAPPED at{};
        const uint64_t where = offset + done;
        at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        DWORD n = 0;
        if (!::ReadFile(file, static_cast<char*>(buffer) + done,
                        static_cast<DWORD>(std::min(size - done, kLargestTransfer)), &n, &at))
        {
            failed = ::GetLastError() != ERROR_HANDLE_EOF;
            break;
        }
        if (n == 0)
        {
            break;
        }
        done += n;
    }
    if (hasPosition)
    {
        ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
    }
    return failed ? -1 : static_cast<int64_t>(done);
}

size_t Write(ZipFileHandle file, const void* data, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        DWORD n = 0;
        if (!::WriteFile(file, static_cast<const char*>(data) + done,
                         static_cast<DWORD>(std::min(size - done, kLargestTransfer)), &n, nullptr) ||
            n == 0)
        {
            break;
        }
        done += n;
    }
    return done;
}

bool Seek(ZipFileHandle file, uint64_t offset)
{
    if (!IsDiskFile(file) || offset > static_cast<uint64_t>(std::numeric_limits<LONGLONG>::max()))
    {
        return false;
    }
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

bool Tell(ZipFileHandle file, uint64_t* offset)
{
    LARGE_INTEGER at{};
    if (!IsDiskFile(file) || !::SetFilePointerEx(file, LARGE_INTEGER{}, &at, FILE_CURRENT))
    {
        return false;
    }
    *offset = static_cast<uint64_t>(at.QuadPart);
    return true;
}

bool FileSize(ZipFileHandle file, uint64_t* size)
{
    LARGE_INTEGER bytes{};
    if (!::GetFileSizeEx(file, &bytes))
    {
        return false;
    }
    *size = static_cast<uint64_t>(bytes.QuadPart);
    return true;
}

bool GetFileInfo(ZipFileHandle file, FileInfo* info)
{
    BY_HANDLE_FILE_INFORMATION about{};
    if (!::GetFileInformationByHandle(file, &about))
    {
        return false;
    }
    info->dosAttributes = about.dwFileAttributes & 0x37u;
    info->size = (static_cast<uint64_t>(about.nFileSizeHigh) << 32) | about.nFileSizeLow;
    info->accessTime = UnixOf(about.ftLastAccessTime);
    info->modificationTime = UnixOf(about.ftLastWriteTime);
    info->creationTime = UnixOf(about.ftCreationTime);
    return true;
}

bool SetFileTimes(ZipFileHandle file, uint64_t creation, uint64_t access, uint64_t modification)
{
    const FILETIME created = FileTimeOf(creation);
    const FILETIME accessed = FileTimeOf(access);
    const FILETIME written = FileTimeOf(modification);
    return ::SetFileTime(file, &created, &accessed, &written) != 0;
}

PathKind GetPathKind(const std::u16string& path)
{
    const DWORD attributes = ::GetFileAttributesW(NativePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        return PathKind::Missing;
    }
    // A link or junction is not followed, as POSIX systems do not follow a symbolic link here.
    if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
    {
        return PathKind::Other;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        return PathKind::Directory;
    }
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? PathKind::ReadOnlyFile : PathKind::File;
}

bool MakeDirectory(const std::u16string& path)
{
    return ::CreateDirectoryW(NativePath(path).c_str(), nullptr) != 0;
}

bool ReplaceFile(const std::u16string& from, const std::u16string& to)
{
    return ::MoveFileExW(NativePath(from).c_str(), NativePath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const std::u16string& path)
{
    const std::wstring native = NativePath(path);
    if (::DeleteFileW(native.c_str()))
    {
        return true;
    }
    // Windows keeps a read-only file from being deleted, where POSIX systems look only at the folder:
    // the flag is cleared first, as for the read-only temporary files extraction makes.
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        return false;
    }
    return ::SetFileAttributesW(native.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) &&
           ::DeleteFileW(native.c_str());
}

std::u16string CurrentDirectory()
{
    const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0)
    {
        return {};
    }
    std::wstring folder(needed, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(needed, folder.data());
    if (length == 0 || length >= needed)
    {
        return {};
    }
    folder.resize(length);
    // "C:\" is the only form the system gives with a separator at the end.
    if (folder.size() > 1 && folder.back() == L'\\')
    {
        folder.pop_back();
    }
    return FromW(folder.data(), folder.size());
}

void* AllocateBlock(size_t size)
{
    // Committed pages come zero-filled.
    return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeBlock(void* block, size_t /*size*/)
{
    if (block != nullptr)
    {
        ::VirtualFree(block, 0, MEM_RELEASE);
    }
}

int64_t NowUnixSeconds()
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return UnixOf(now);
}

bool UtcCalendar(int64_t unixSeconds, CalendarTime* fields)
{
    FILETIME time{};
    SYSTEMTIME utc{};
    return FileTimeOfUnix(unixSeconds, &time) && ::FileTimeToSystemTime(&time, &utc) &&
           ToCalendar(utc, fields);
}

// The time zone's rules for the date in question, not the offset in force now (which
// FileTimeToLocalFileTime would apply to every date).
bool LocalCalendar(int64_t unixSeconds, CalendarTime* fields)
{
    FILETIME time{};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    return FileTimeOfUnix(unixSeconds, &time) && ::FileTimeToSystemTime(&time, &utc) &&
           ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) && ToCalendar(local, fields);
}

bool LocalCalendarToUnix(const CalendarTime& fields, int64_t* unixSeconds)
{
    SYSTEMTIME local{};
    SYSTEMTIME utc{};
    FILETIME time{};
    if (!ToSystemTime(fields, &local) || !::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) ||
        !::SystemTimeToFileTime(&utc, &time))
    {
        return false;
    }
    *unixSeconds = UnixOf(time);
    return true;
}

std::optional<std::u16string> DecodeLegacyName(std::string_view stored)
{
    // Well-formed UTF-8 (plain ASCII included) is what this library and POSIX archivers write; text in
    // an OEM code page with a letter above 127 is practically never well-formed UTF-8.
    if (IsWellFormedUtf8(stored) || stored.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    {
        return std::nullopt;
    }
    const int bytes = static_cast<int>(stored.size());
    const int units = ::MultiByteToWideChar(CP_OEMCP, 0, stored.data(), bytes, nullptr, 0);
    if (units <= 0)
    {
        return std::nullopt;
    }
    std::wstring wide(static_cast<size_t>(units), L'\0');
    if (::MultiByteToWideChar(CP_OEMCP, 0, stored.data(), bytes, wide.data(), units) != units)
    {
        return std::nullopt;
    }
    return FromW(wide.data(), wide.size());
}

void FillRandom(uint8_t* buffer, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const ULONG part = static_cast<ULONG>(std::min<size_t>(size - done, 1u << 20));
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, buffer + done, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        {
            std::fputs("ZipArchive: the system's random source failed\n", stderr);
            std::abort();
        }
        done += part;
    }
}

} // namespace parlo::zip::platform
