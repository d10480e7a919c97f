#pragma once

// The history of the localization backups. Content/Localization/parlo_bak.zip holds the files as they
// were before the latest packing and is replaced by the next one; the history keeps more of them, in
// <Project>/Saved/parlo/Backups:
//   <UTC time>-<run number>.zip      the backup of a packing, under the run's number (the "Rnd" of its
//                                    upload), e.g. 20261213T101500.123Z-4711.zip
//   <UTC time>-before-restore.zip    the files a restore replaced, as they were before it
// The time (UTC, to the millisecond) comes first and has a fixed width, so that the names sort by
// time. Every member is a file of the localization as packing names it: <Target>/<ManifestName> and
// <Target>/<Culture>/<ArchiveName>.
//
// Only the newest BackupsToKeep (a setting) stay: adding a backup removes the oldest beyond that
// number. Only files whose names have one of the forms above are ever listed or removed; anything
// else in the folder is left alone. Files are touched through the engine's file system. Main thread.

#include "EngineLayer/Core/Status.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One backup of the history.
struct FparloBackupEntry
{
    std::string Path;                 // the file, absolute
    std::string FileName;             // its name in the history folder
    int64_t UtcMilliseconds = 0;      // when it was made: milliseconds since 1970-01-01 UTC
    std::optional<int32_t> RunNumber; // the run whose packing made it; none for a restore's own backup

    // The time as people read it: "2026-12-13 10:15:00 UTC".
    std::string DisplayTime() const;
    // "run 4711" or "before a restore".
    std::string DisplayOrigin() const;
};

class parloBackupHistory
{
public:
    // <Project>/Saved/parlo/Backups, without a trailing slash.
    static std::string GetFolder();

    // The file name of a backup made at `utcMilliseconds` (since 1970-01-01 UTC) by the run
    // `runNumber`, or by a restore when there is none.
    static std::string MakeFileName(int64_t utcMilliseconds, std::optional<int32_t> runNumber);
    // The backup a file name stands for, or nothing when the name does not have the history's form.
    // Path is left empty.
    static std::optional<FparloBackupEntry> ParseFileName(std::string_view fileName);

    // The backups in the history folder, oldest first (none when the folder does not exist).
    static std::vector<FparloBackupEntry> List();

    // Adds a backup made now by the run `runNumber` (none: a restore's own backup): `write` makes the
    // file at the path it is given (a temporary name in the history folder, which no listing shows)
    // and returns why when it cannot; the file then takes its name in the history at once. Then the
    // oldest backups beyond BackupsToKeep are removed, never `keepAlso` (a backup being restored
    // from), and a backup that cannot be removed is a warning in the log. Returns the new backup's
    // path, or why nothing was added (the writer's failure, or the folder's or the rename's with the
    // system's reason).
    using FWriter = std::function<parlo::Status(const std::string& path)>;
    static parlo::Result<std::string> Add(std::optional<int32_t> runNumber, const FWriter& write,
                                          const std::string& keepAlso = std::string());

    // Add with a copy of the archive at `archivePath` (the backup of a packing).
    static parlo::Result<std::string> AddCopy(const std::string& archivePath, int32_t runNumber);

    // Removes the oldest backups so that `count` remain, never `keepAlso`. Returns the paths it could
    // not remove (each logged as a warning).
    static std::vector<std::string> Prune(int32_t count, const std::string& keepAlso = std::string());

    // Milliseconds since 1970-01-01 UTC now, from the system's clock.
    static int64_t NowUtcMilliseconds();
};
