/*
 * Keeps a folder of timestamped ZIP backups under the project's Saved folder. A file name is a
 * fixed-width UTC time to the millisecond, a dash, and either a run number or "before-restore", so
 * name order is time order. MakeFileName builds these names and ParseFileName reads them back,
 * rejecting anything else. List gathers the parsable files directly in the folder, sorted by name.
 * Add writes a backup under a ".writing" name, renames it to a name newer than any present, then
 * calls Prune to remove the oldest beyond the configured count. AddCopy is Add with a file copy as
 * the writer.
 */
#include "parloBackupHistory.h"

#include "parloSetting.h"

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Core/Log.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace
{

namespace chrono = std::chrono;

// The parts of a history file name: "20261213T101500.123Z" (20 characters), "-", the origin, ".zip".
constexpr size_t kTimeLength = 20;
constexpr std::string_view kRestoreOrigin = "before-restore";
constexpr std::string_view kExtension = ".zip";
// The suffix of a backup still being written: no listing or pruning takes it for a backup.
constexpr std::string_view kWritingSuffix = ".writing";

// False for empty text, so an empty number part is rejected.
bool AllDigits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Callers check AllDigits first, and at most five digits reach here, so the int cannot overflow;
// from_chars leaves 0 if nothing parses.
int ToNumber(std::string_view digits)
{
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

struct FUtcParts
{
    int Year, Month, Day, Hour, Minute, Second, Millisecond;
};

// Splits milliseconds since the Unix epoch: flooring to days keeps times before 1970 on the right
// day, and the remainder gives the clock time. Example: 1500 becomes 1970-01-01 00:00:01.500.
FUtcParts SplitUtc(int64_t utcMilliseconds)
{
    const chrono::sys_time<chrono::milliseconds> time{chrono::milliseconds(utcMilliseconds)};
    const chrono::sys_days day = chrono::floor<chrono::days>(time);
    const chrono::year_month_day date(day);
    const chrono::hh_mm_ss<chrono::milliseconds> clock(time - day);
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(clock.hours().count()),
            static_cast<int>(clock.minutes().count()),
            static_cast<int>(clock.seconds().count()),
            static_cast<int>(clock.subseconds().count())};
}

// "20261213T101500.123Z", or nothing when the text is not such a time.
std::optional<int64_t> ParseUtc(std::string_view text)
{
    // Positions: 0-7 are date digits, 8 is 'T', 9-14 are time digits, 15 is '.', 16-18 are
    // milliseconds, and 19 is 'Z'.
    if (text.size() != kTimeLength || text[8] != 'T' || text[15] != '.' || text[19] != 'Z' ||
        !AllDigits(text.substr(0, 8)) || !AllDigits(text.substr(9, 6)) || !AllDigits(text.substr(16, 3)))
    {
        return std::nullopt;
    }
    const chrono::year_month_day date{chrono::year(ToNumber(text.substr(0, 4))),
                                      chrono::month(static_cast<unsigned>(ToNumber(text.substr(4, 2)))),
                                      chrono::day(static_cast<unsigned>(ToNumber(text.substr(6, 2))))};
    const int hour = ToNumber(text.substr(9, 2));
    const int minute = ToNumber(text.substr(11, 2));
    const int second = ToNumber(text.substr(13, 2));
    // date.ok() rejects days such as February 30, and a second of 60 is rejected as well.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59)
    {
        return std::nullopt;
    }
    const chrono::sys_time<chrono::milliseconds> time = chrono::sys_days(date) + chrono::hours(hour) +
                                                        chrono::minutes(minute) + chrono::seconds(second) +
                                                        chrono::milliseconds(ToNumber(text.substr(16, 3)));
    // Example: "19700101T000001.500Z" gives 1500.
    return time.time_since_epoch().count();
}

parlo::IFileSystem& Files()
{
    return *parlo::Engine().FileSystem;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

// Milliseconds are left out of the displayed time.
std::string FparloBackupEntry::DisplayTime() const
{
    const FUtcParts t = SplitUtc(UtcMilliseconds);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second);
    return text;
}

std::string FparloBackupEntry::DisplayOrigin() const
{
    // A missing RunNumber marks a backup taken before a restore.
    return RunNumber ? "run " + std::to_string(*RunNumber) : std::string("before a restore");
}

std::string parloBackupHistory::GetFolder()
{
    return parlo::Engine().Paths.ProjectSavedDir() + "parlo/Backups";
}

// Example: 1500 with run 7 gives "19700101T000001.500Z-7.zip"; without a run number it gives
// "19700101T000001.500Z-before-restore.zip".
std::string parloBackupHistory::MakeFileName(int64_t utcMilliseconds, std::optional<int32_t> runNumber)
{
    const FUtcParts t = SplitUtc(utcMilliseconds);
    char time[32];
    std::snprintf(time, sizeof time, "%04d%02d%02dT%02d%02d%02d.%03dZ", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second, t.Millisecond);
    const std::string origin = runNumber ? std::to_string(*runNumber) : std::string(kRestoreOrigin);
    return std::string(time) + "-" + origin + std::string(kExtension);
}

std::optional<FparloBackupEntry> parloBackupHistory::ParseFileName(std::string_view fileName)
{
    // The shortest name is the time, the dash, one origin character and the extension: 20 + 1 + 1
    // + 4 = 26.
    if (fileName.size() < kTimeLength + 1 + kExtension.size() + 1 || fileName[kTimeLength] != '-' ||
        !EndsWith(fileName, kExtension))
    {
        return std::nullopt;
    }
    const std::optional<int64_t> time = ParseUtc(fileName.substr(0, kTimeLength));
    const std::string_view origin =
        fileName.substr(kTimeLength + 1, fileName.size() - kTimeLength - 1 - kExtension.size());
    if (!time)
    {
        return std::nullopt;
    }
    FparloBackupEntry entry;
    entry.FileName = std::string(fileName);
    entry.UtcMilliseconds = *time;
    if (origin == kRestoreOrigin)
    {
        return entry;
    }
    // A run number as the run draws it: 0 to 32767, written without leading zeros.
    if (!AllDigits(origin) || origin.size() > 5 || (origin.size() > 1 && origin.front() == '0') ||
        ToNumber(origin) > 32767)
    {
        return std::nullopt;
    }
    entry.RunNumber = ToNumber(origin);
    return entry;
}

std::vector<FparloBackupEntry> parloBackupHistory::List()
{
    const std::string folder = GetFolder();
    std::vector<FparloBackupEntry> entries;
    const parlo::Result<std::vector<std::string>> files = Files().ListFiles(folder);
    if (!files)
    {
        parlo::LogLine(parlo::LogTemp, parlo::LogVerbosity::Warning, files.status().message());
        return entries;
    }
    for (const std::string& path : *files)
    {
        // Only the folder's own files: ListFiles also gives those of folders below it.
        if (path.size() <= folder.size() + 1 || path.compare(0, folder.size() + 1, folder + "/") != 0 ||
            path.find('/', folder.size() + 1) != std::string::npos)
        {
            continue;
        }
        // Parses the name after the folder and its slash. Other files are skipped, among them
        // ".writing" files, since they do not end in ".zip".
        if (std::optional<FparloBackupEntry> entry =
                ParseFileName(std::string_view(path).substr(folder.size() + 1)))
        {
            entry->Path = path;
            entries.push_back(std::move(*entry));
        }
    }
    // The fixed-width time first: name order is time order.
    std::sort(entries.begin(), entries.end(),
              [](const FparloBackupEntry& a, const FparloBackupEntry& b) { return a.FileName < b.FileName; });
    return entries;
}

parlo::Result<std::string> parloBackupHistory::Add(std::optional<int32_t> runNumber, const FWriter& write,
                                                   const std::string& keepAlso)
{
    parlo::IFileSystem& files = Files();
    const std::string folder = GetFolder();
    if (const parlo::Status made = files.MakeFolders(folder); !made.ok())
    {
        return made;
    }
    // A name that sorts after every backup there, also for two backups in one millisecond (or a clock
    // set back): the later one then takes the millisecond after the newest.
    int64_t time = NowUtcMilliseconds();
    const std::vector<FparloBackupEntry> existing = List();
    if (!existing.empty())
    {
        const FparloBackupEntry& newest = existing.back();
        time = std::max(time, newest.UtcMilliseconds);
        // Example: the newest is at .500 with run 9 and the clock is at the same millisecond with
        // run 10. "...500Z-10.zip" sorts before "...500Z-9.zip", so the time moves to .501.
        if (MakeFileName(time, runNumber) <= newest.FileName)
        {
            time = newest.UtcMilliseconds + 1;
        }
    }
    std::string path = folder + "/" + MakeFileName(time, runNumber);
    // A failed Stat counts as no file; any clash with an existing name moves the time one
    // millisecond on.
    while (files.Stat(path).value_or(parlo::FileInfo{}).Exists())
    {
        path = folder + "/" + MakeFileName(++time, runNumber);
    }
    const std::string writingPath = path + std::string(kWritingSuffix);
    // Any file already at the writing path is removed first, and again on each failure, so none is
    // left behind.
    files.RemoveFile(writingPath);
    if (const parlo::Status written = write(writingPath); !written.ok())
    {
        files.RemoveFile(writingPath);
        return written;
    }
    // Only a completely written backup gets its final ".zip" name, so List never reports a partial
    // one.
    if (const parlo::Status renamed = files.Rename(writingPath, path); !renamed.ok())
    {
        files.RemoveFile(writingPath);
        return renamed;
    }
    // Pruning runs after the rename, so the new backup counts toward BackupsToKeep; as the newest
    // it is kept unless the count is 0 and it is not keepAlso.
    Prune(UparloSetting::GetDefault().BackupsToKeep, keepAlso);
    return path;
}

parlo::Result<std::string> parloBackupHistory::AddCopy(const std::string& archivePath, int32_t runNumber)
{
    // Add calls the writer before it returns, so the reference to archivePath stays valid.
    return Add(runNumber,
               [&archivePath](const std::string& path) { return Files().CopyFile(archivePath, path); });
}

std::vector<std::string> parloBackupHistory::Prune(int32_t count, const std::string& keepAlso)
{
    std::vector<std::string> notRemoved;
    std::vector<FparloBackupEntry> entries = List();
    // keepAlso is dropped before counting, so it is neither removed nor counted among the kept.
    std::erase_if(entries, [&](const FparloBackupEntry& entry) { return entry.Path == keepAlso; });
    // A negative count is treated as 0. Example: with 7 entries and a count of 5, indexes 0 and 1,
    // the two oldest, are removed.
    const size_t keep = static_cast<size_t>(std::max<int32_t>(count, 0));
    if (entries.size() <= keep)
    {
        return notRemoved;
    }
    for (size_t i = 0; i < entries.size() - keep; ++i)
    {
        // A failed removal is logged and returned to the caller, and the remaining removals still
        // run.
        if (const parlo::Status removed = Files().RemoveFile(entries[i].Path); !removed.ok())
        {
            parlo::LogLine(parlo::LogTemp, parlo::LogVerbosity::Warning,
                           "The old backup " + entries[i].Path +
                               " could not be removed: " + std::string(parlo::FailureReason(removed)) + ".");
            notRemoved.push_back(entries[i].Path);
        }
    }
    return notRemoved;
}

// Wall-clock time can go backwards; Add allows for that by never going below the newest backup's
// time.
int64_t parloBackupHistory::NowUtcMilliseconds()
{
    return chrono::duration_cast<chrono::milliseconds>(chrono::system_clock::now().time_since_epoch())
        .count();
}
