#pragma once

// The plugin's operations on the project's localization files: the Game targets' cultures, the
// localization folder and its work files, packing the upload, applying the returned archive and
// reading the Game manifest's keys. Stateless: every call reads the project afresh through the
// engine context, and touches files only through its file system (Engine().FileSystem).

#include "EngineLayer/Core/Status.h"
#include "EngineLayer/Localization/LocalizationTargets.h"
#include "ZipArchive/ZipResult.h"
#include "parloTranslationCheck.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ZipHandle;

// A map that keeps its entries in insertion order, as the engine's maps iterate. Adding a key that
// is present replaces its value in place.
template <typename Value> class TparloOrderedMap
{
public:
    using Entry = std::pair<std::string, Value>;

    void Add(std::string key, Value value)
    {
        for (Entry& entry : entries_)
        {
            if (entry.first == key)
            {
                entry.second = std::move(value);
                return;
            }
        }
        entries_.emplace_back(std::move(key), std::move(value));
    }

    const Value* Find(std::string_view key) const
    {
        for (const Entry& entry : entries_)
        {
            if (entry.first == key)
            {
                return &entry.second;
            }
        }
        return nullptr;
    }

    size_t Num() const { return entries_.size(); }
    bool IsEmpty() const { return entries_.empty(); }
    typename std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    typename std::vector<Entry>::const_iterator end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

// A file that packing puts into the archives: its member name, where it is read from, and whose it is.
struct FparloPackMember
{
    std::string Name;       // <Target>/<ManifestName> or <Target>/<Culture>/<ArchiveName>
    std::string SourcePath; // the file in the target's source folder (its gather script's SourcePath)
    std::string Target;
    std::string Culture; // empty for the manifest
    bool bNative = false; // the archive of the target's native culture
};

// What packing produced: the upload temp file, or why there is none.
struct FparloPackResult
{
    std::string UploadFilePath; // the shifted upload archive; empty on failure
    parlo::Status Failure;      // ok on success; else its message is the one to show
    std::string Detail;         // the file at fault and what to do, when the message does not say it

    bool Succeeded() const { return Failure.ok(); }
};

// One Game target's culture as its archive stands before a run: what the service would be given.
struct FparloCultureSurvey
{
    std::string Target;
    std::string Culture;
    bool bNative = false;    // the target's native culture: its archive is the source, not translated
    int32_t Entries = 0;     // entries in the archive (0 when it is missing or cannot be read)
    int32_t Translated = 0;  // entries with a translation
    int32_t ToTranslate = 0; // entries the service would translate: the untranslated ones, or all with
                             // TranslateAll
    int64_t Words = 0;       // words of their source texts (runs of characters between white space)
    int64_t Characters = 0;  // characters (Unicode code points) of their source texts, as providers bill
    std::string Problem;     // why the archive could not be read; empty when it was (or is missing)
};

// One entry of a culture's archive, as texts.
struct FparloArchiveEntryText
{
    std::string Namespace;
    std::string Key;
    std::string Source;
    std::string Translation; // "" when untranslated
};

// One Game target's culture archive as it stands, read.
struct FparloCultureArchive
{
    std::string Target;
    std::string Culture;
    bool bNative = false;
    std::string Path;
    std::vector<FparloArchiveEntryText> Entries; // in file order; none when missing or unreadable
    std::string Problem; // why it could not be read; "" when it was read or is missing
};

// One member of the returned archive that was not written.
struct FparloApplyFailure
{
    std::string Member;  // the member's name in the archive
    std::string Message; // why: the refusal, the ZIP library's message or the system's reason
};

// What applying the returned archive did.
struct FparloApplyResult
{
    parlo::Status Failure;              // not ok: the archive as a whole is unusable; nothing was written
    std::vector<std::string> Extracted; // members written, in archive order
    std::vector<FparloApplyFailure> Failed; // members not written; their old files are untouched
    bool bInterrupted = false; // the editor is closing: stopped, and what was written is put back
    // What became of the entries of each culture archive written (every Game target culture but the
    // native one), in archive order: newly translated, changed, unchanged, kept and rejected.
    std::vector<FparloCultureChanges> Cultures;

    bool Succeeded() const { return Failure.ok() && Failed.empty() && !bInterrupted; }
    // The number of returned translations that failed their check and were not applied.
    size_t RejectedCount() const;
};

class parloFileHelper
{
public:
    // Target name -> the names of its cultures, in target order and culture-list order. Of two
    // targets with one name the later one's list is kept (at the first one's place).
    static TparloOrderedMap<std::vector<std::string>> GetTargetCultures();

    // Target name -> the name of its native culture, in target order. A target whose native culture
    // index lies outside its culture list (refused at the start of every run) is left out.
    static TparloOrderedMap<std::string> GetTargetNativeCultures();

    // <ProjectDir>/Content/Localization, without a trailing slash.
    static std::string GetLocalizationFolder();

    // The work files: the localization folder followed directly by "/parlo_bak.zip",
    // "/parlo_upload.zip", "/parlo_upload_tmp.bin" and "/parlo_tmp_processed.bin".
    static std::string GetBackupArchivePath();
    static std::string GetUploadArchivePath();
    static std::string GetUploadTempFilePath();
    static std::string GetProcessedArchivePath();
    // Where packing writes the next backup archive until it replaces GetBackupArchivePath.
    static std::string GetNewBackupArchivePath();

    // The path of the target's gather script, made absolute.
    static std::string GetGatherConfigPath(const parlo::LocalizationTargetSettings& target);

    // The target's localization data: <ProjectDir>/Content/Localization/<Target>, where its
    // manifest, culture archives, compiled files and reports are.
    static std::string GetTargetDataFolder(const parlo::LocalizationTargetSettings& target);

    // Removes the run's work files (the upload archive and file, the returned archive, a backup
    // archive still being written); the backup archive of the last packing stays.
    static void RemoveWorkFiles();

    // The files packing puts into the archives, in packing order (see PackLocalizationForUpload), as
    // each Game target's gather script names them. Fails, the message naming the missing key and the
    // script at fault (also logged to LogTemp), when a gather script is missing, cannot be read or
    // lacks a key packing needs.
    static parlo::Result<std::vector<FparloPackMember>> GetPackMembers();

    // The ZIP library's message for `code` ("CRC error in file", ...), in UTF-8.
    static std::string DescribeZipResult(ZipResult code);

    // Member `index` of an open archive, read whole and checked against its size and CRC-32
    // (`declaredSize` is the size the archive states): nothing, with `result` set, when it cannot be
    // read intact. Only the data the member really has is held, whatever size it claims.
    static std::optional<std::vector<uint8_t>> ReadArchiveMember(ZipHandle* archive, int32_t index,
                                                                 uint32_t declaredSize, ZipResult& result);

    // The upload archive's password: the setting UploadPasswordPrefix followed by `rnd` in decimal.
    static std::string MakeUploadPassword(int32_t rnd);

    // Packs every Game target's manifest and culture archives into the backup archive (no password)
    // and the upload archive (password MakeUploadPassword(rnd)), both made in memory, then writes the
    // backup archive and the upload archive's bytes, each increased by 33, to the upload temp file.
    // Members are named <target>/<manifest> and <target>/<culture>/<archive>, in target order, the
    // manifest first; source files that do not exist are left out, and so are empty ones (with a
    // warning in the log: the archive takes no empty member, and an empty file holds nothing to
    // translate).
    //
    // Fails, with the message to show, when a target's gather script lacks SourcePath,
    // DestinationPath, ManifestName or ArchiveName (the message is also logged to LogTemp at Error;
    // nothing is written then), when a source file exists but cannot be read ("could not be read:
    // <path>: <reason>") or added, or when an archive or the temp file cannot be written ("Could not
    // write the upload file <path>: <reason>"). The new backup archive is written beside the old one
    // (GetNewBackupArchivePath) and replaces it only when complete, so a packing that fails leaves
    // the previous backup as it was. The completed backup is also kept in the backup history
    // (parloBackupHistory) under the run number `rnd`; a copy that cannot be kept there is a
    // warning, not a failure.
    static FparloPackResult PackLocalizationForUpload(int32_t rnd);

    // Takes the returned archive at `path` (its bytes each increased by 67), shifts it back in place
    // and extracts every member into the localization folder under its name. The whole archive is
    // checked first: a file that is missing, unreadable or not a ZIP archive after the shift, or a
    // member whose data is damaged, is reported as Failure and nothing is written. Then each member
    // is written through the file system, which replaces its target only when complete; a member is
    // refused (and named in Failed, its file left as it was) when its name points outside the
    // localization folder, names the backup archive or a work file (parlo_*), or its target is
    // read-only, and one that cannot be written is named in Failed with the system's reason. When
    // the editor is asked to close during extraction, the members written so far are put back and
    // bInterrupted is set.
    //
    // The culture archives of the Game targets (<target>/<culture>/<name>.archive of a culture the
    // target lists, its native culture excepted) are read and merged with the project's archive of the
    // same path (MergeReturnedArchive), their changes listed in Cultures. With the setting
    // CheckTranslations on, a translation that fails its check keeps the project's translation (or
    // stays untranslated), as does an entry the service returned without translation; such an archive
    // is written in the engine's archive format, any other is written as returned. A culture archive
    // that cannot be read as an archive is then refused (named in Failed) rather than written unchecked.
    static FparloApplyResult ApplyTranslatedArchive(std::string path);

    // Packs as PackLocalizationForUpload does, but into `folder` (its backup and upload archives,
    // the upload not shifted) and nothing else: for a dry run, which must not touch the project.
    // UploadFilePath is the upload archive in `folder`.
    static FparloPackResult PackInto(const std::string& folder, int32_t rnd);

    // Every Game target's cultures, in target order, as their archives stand now (read only). The
    // paths come from the gather scripts as packing takes them; empty when a script lacks them.
    static std::vector<FparloCultureArchive> ReadCultureArchives();
    static std::vector<FparloCultureSurvey> SurveyCultures(bool bTranslateAll);

    // The keys of <ProjectDir>/Content/Localization/Game/Game.manifest (UTF-16LE or UTF-8) in
    // document order: for each object in the root's "Children", the "Key" of each object in its
    // "Keys" (empty when missing). Elements that are not objects are skipped. A fresh list on every
    // call; empty when the file is missing or not a JSON object.
    static std::vector<std::string> ReadManifestKeys();
};
