// The platform layer on POSIX systems: file descriptors, UTF-8 paths, anonymous mappings.

#include "ZipArchive/Platform/ZipPlatform.h"
#include "ZipArchive/TextCodec.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlo::zip::platform
{
namespace
{

// The one place where the library's paths become the system's. Member names and Windows-style paths
// separate parts with "\"; on POSIX both separators become "/". POSIX takes long paths as they are.
std::string NativePath(const std::u16string& path)
{
    std::string utf8 = Utf16ToUtf8(path);
    for (char& c : utf8)
    {
        if (c == '\\')
        {
            c = '/';
        }
    }
    return utf8;
}

int64_t SecondsOf(const timespec& t)
{
    return static_cast<int64_t>(t.tv_sec);
}

// 100-nanosecond units since 1601 to a timespec.
timespec TimespecOf(uint64_t fileTime)
{
    constexpr int64_t kUnixEpochIn1601Units = 116444736000000000LL;
    const int64_t units = static_cast<int64_t>(fileTime) - kUnixEpochIn1601Units;
    timespec t{};
    t.tv_sec = static_cast<time_t>(units / 10000000);
    t.tv_nsec = static_cast<long>((units % 10000000) * 100);
    if (t.tv_nsec < 0)
    {
        t.tv_sec -= 1;
        t.tv_nsec += 1000000000L;
    }
    return t;
}

bool ToCalendar(const tm& t, CalendarTime* fields)
{
    fields->year = t.tm_year + 1900;
    fields->month = t.tm_mon + 1;
    fields->day = t.tm_mday;
    fields->hour = t.tm_hour;
    fields->minute = t.tm_min;
    fields->second = t.tm_sec;
    return true;
}

} // namespace

const char16_t kPathSeparator = u'/';

const size_t kMaxPathLength = PATH_MAX - 1;

ZipFileHandle InvalidFile()
{
    return -1;
}

bool IsValidFile(ZipFileHandle file)
{
    return file >= 0;
}

ZipFileHandle OpenForRead(const std::u16string& path)
{
    int fd;
    do
    {
        fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ZipFileHandle CreateForWrite(const std::u16string& path)
{
    int fd;
    do
    {
        fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ZipFileHandle CreateTempBeside(const std::u16string& target, bool readOnly, std::u16string* tempPath)
{
    // O_EXCL gives a fresh file: an existing file or link of the name is never followed. The mode
    // goes through the umask like any new file's.
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    const std::string base = NativePath(target) + ".partial-";
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        uint8_t random[8];
        FillRandom(random, sizeof random);
        std::string path = base;
        for (uint8_t r : random)
        {
            path += kDigits[r % 36];
        }
        int fd;
        do
        {
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, readOnly ? 0444 : 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0)
        {
            *tempPath = Utf8ToUtf16(path);
            return fd;
        }
        if (errno != EEXIST)
        {
            break;
        }
    }
    return -1;
}

void Close(ZipFileHandle file)
{
    if (file >= 0)
    {
        ::close(file);
    }
}

int64_t Read(ZipFileHandle file, void* buffer, size_t size)
{
    for (;;)
    {
        const ssize_t n = ::read(file, buffer, size);
        if (n >= 0 || errno != EINTR)
        {
            return n;
        }
    }
}

int64_t ReadAt(ZipFileHandle file, uint64_t offset, void* buffer, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const ssize_t n =
            ::pread(file, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n < 0)
        {
            return -1;
        }
        if (n == 0)
        {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

size_t Write(ZipFileHandle file, const void* data, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const ssize_t n = ::write(file, static_cast<const char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

bool Seek(ZipFileHandle file, uint64_t offset)
{
    return ::lseek(file, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool Tell(ZipFileHandle file, uint64_t* offset)
{
    const off_t at = ::lseek(file, 0, SEEK_CUR);
    if (at < 0)
    {
        return false;
    }
    *offset = static_cast<uint64_t>(at);
    return true;
}

bool FileSize(ZipFileHandle file, uint64_t* size)
{
    struct stat st
    {
    };
    if (::fstat(file, &st) != 0)
    {
        return false;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool GetFileInfo(ZipFileHandle file, FileInfo* info)
{
    struct stat st
    {
    };
    if (::fstat(file, &st) != 0)
    {
        return false;
    }
    // POSIX has no hidden, system or archive flags; a regular file counts as "changed since the last
    // backup", as a fresh file does on systems that keep the flag.
    uint32_t dos = 0;
    if ((st.st_mode & S_IWUSR) == 0)
    {
        dos |= 0x01;
    }
    if (S_ISDIR(st.st_mode))
    {
        dos |= 0x10;
    }
    else
    {
        dos |= 0x20;
    }
    info->dosAttributes = dos;
    info->size = static_cast<uint64_t>(st.st_size);
    info->accessTime = SecondsOf(st.st_atim);
    info->modificationTime = SecondsOf(st.st_mtim);
    // The status-change time is the nearest POSIX has to a creation time.
    info->creationTime = SecondsOf(st.st_ctim);
    return true;
}

bool SetFileTimes(ZipFileHandle file, uint64_t /*creation*/, uint64_t access, uint64_t modification)
{
    const timespec times[2] = {TimespecOf(access), TimespecOf(modification)};
    return ::futimens(file, times) == 0;
}

PathKind GetPathKind(const std::u16string& path)
{
    struct stat st
    {
    };
    if (::lstat(NativePath(path).c_str(), &st) != 0)
    {
        return PathKind::Missing;
    }
    if (S_ISDIR(st.st_mode))
    {
        return PathKind::Directory;
    }
    if (S_ISREG(st.st_mode))
    {
        return (st.st_mode & S_IWUSR) == 0 ? PathKind::ReadOnlyFile : PathKind::File;
    }
    return PathKind::Other;
}

bool MakeDirectory(const std::u16string& path)
{
    return ::mkdir(NativePath(path).c_str(), 0777) == 0;
}

bool ReplaceFile(const std::u16string& from, const std::u16string& to)
{
    return ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool RemoveFile(const std::u16string& path)
{
    return ::unlink(NativePath(path).c_str()) == 0;
}

std::u16string CurrentDirectory()
{
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr)
    {
        return {};
    }
    std::u16string result = Utf8ToUtf16(cwd);
    std::free(cwd);
    return result;
}

void* AllocateBlock(size_t size)
{
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void FreeBlock(void* block, size_t size)
{
    if (block != nullptr)
    {
        ::munmap(block, size);
    }
}

int64_t NowUnixSeconds()
{
    return static_cast<int64_t>(::time(nullptr));
}

bool UtcCalendar(int64_t unixSeconds, CalendarTime* fields)
{
    const time_t t = static_cast<time_t>(unixSeconds);
    tm parts{};
    return ::gmtime_r(&t, &parts) != nullptr && ToCalendar(parts, fields);
}

bool LocalCalendar(int64_t unixSeconds, CalendarTime* fields)
{
    const time_t t = static_cast<time_t>(unixSeconds);
    tm parts{};
    return ::localtime_r(&t, &parts) != nullptr && ToCalendar(parts, fields);
}

namespace
{
// Days from 1970-01-01 to the given civil date in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool UtcOffsetAt(int64_t unixSeconds, int64_t* offsetSeconds)
{
    const time_t t = static_cast<time_t>(unixSeconds);
    tm parts{};
    if (::localtime_r(&t, &parts) == nullptr)
    {
        return false;
    }
    *offsetSeconds = parts.tm_gmtoff;
    return true;
}
} // namespace

// Computed from localtime_r's UTC offset rather than with mktime: mktime re-reads the time zone
// and rewrites the C library's zone globals on every call, which races with other threads that
// convert times at the same moment.
bool LocalCalendarToUnix(const CalendarTime& fields, int64_t* unixSeconds)
{
    const int64_t wallAsUtc = DaysFromCivil(fields.year, fields.month, fields.day) * 86400 +
                              int64_t{fields.hour} * 3600 + int64_t{fields.minute} * 60 + fields.second;
    int64_t offset = 0;
    if (!UtcOffsetAt(wallAsUtc, &offset))
    {
        return false;
    }
    // The offset at the wall time read as UTC can differ from the one at the true instant when a
    // daylight-saving change lies between them; one more look settles it.
    int64_t offsetAtInstant = 0;
    if (!UtcOffsetAt(wallAsUtc - offset, &offsetAtInstant))
    {
        return false;
    }
    *unixSeconds = wallAsUtc - offsetAtInstant;
    return true;
}

std::optional<std::u16string> DecodeLegacyName(std::string_view /*stored*/)
{
    return std::nullopt;
}

void FillRandom(uint8_t* buffer, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const ssize_t n = ::getrandom(buffer + done, size - done, 0);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            std::fputs("ZipArchive: the system's random source failed\n", stderr);
            std::abort();
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace parlo::zip::platform
