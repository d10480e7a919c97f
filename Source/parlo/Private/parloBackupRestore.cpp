/*
 * Plans and applies restores of localization backups. PlanRestore reads the backup into memory
 * through OpenedArchive and lists its stored names. It drops the members the selection leaves out
 * and refuses any name that is not a member packing writes now. It then reads each accepted member
 * and compares it with the file on disk, marking it Unchanged, Changed or New. ApplyRestore runs
 * only a plan with no error and no refusals: it first saves the changed files as they are now into
 * a history backup through SaveReplacedFiles, then writes each changed or new file while a step
 * journal keeps the old ones, so that a failure or an exit request puts every earlier write back.
 * ReadBackupMembers uses the same opening and name listing to show what a backup holds.
 */
#include "parloBackupRestore.h"

#include "parloBackupHistory.h"
#include "parloFileHelper.h"
#include "parloStepJournal.h"

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "ZipArchive/Zip.h"

#include <algorithm>
#include <optional>
#include <set>

namespace
{

parlo::IFileSystem& Files()
{
    // Dereferenced without a check: the engine's file system must exist before any function here
    // runs.
    return *parlo::Engine().FileSystem;
}

// A backup read into memory through the file system and opened there, closed however the function
// using it ends. Handle is null when the file could not be read (ReadFailure says why) or is not a
// ZIP archive (ZipLastReaderResult says why).
class OpenedArchive
{
public:
    // A failed read leaves Handle null and ReadFailure set; after a good read ReadFailure keeps
    // its default, which callers test with ok() before they look at Handle.
    explicit OpenedArchive(const std::string& path)
    {
        parlo::Result<std::vector<uint8_t>> bytes = Files().ReadFile(path);
        if (!bytes)
        {
            ReadFailure = bytes.status();
            return;
        }
        // The bytes are moved into the member before opening, because the reader works on this
        // buffer in place and it must outlive Handle; the size is narrowed to 32 bits for the
        // reader.
        Bytes = std::move(*bytes);
        Handle =
            ZipOpenArchive(Bytes.data(), static_cast<uint32_t>(Bytes.size()), ZipLocation::Memory, nullptr);
    }
    // Closing here releases the reader on every return path of PlanRestore and ReadBackupMembers.
    ~OpenedArchive()
    {
        if (Handle != nullptr)
        {
            ZipClose(Handle);
        }
    }
    // Copies would close the same handle twice, and the handle points into this object's own
    // Bytes.
    OpenedArchive(const OpenedArchive&) = delete;
    OpenedArchive& operator=(const OpenedArchive&) = delete;

    parlo::Status ReadFailure;
    std::vector<uint8_t> Bytes; // the reader reads them in place
    ZipHandle* Handle = nullptr;
};

// The names of the archive's members as stored, in archive order; empty when all were read, else the
// member that was not and why.
std::string StoredNames(ZipHandle* archive, std::vector<std::string>& names)
{
    ZipEntryInfo entry{};
    // The code reads the member count from entry.index of the whole-archive query (index -1); when
    // that query fails the count is 0, and the archive yields no names and an empty result.
    const int32_t count = ZipGetEntry(archive, -1, &entry) == ZipOk ? entry.index : 0;
    for (int32_t index = 0; index < count; ++index)
    {
        char16_t stored[ZipMaxPath];
        const ZipResult found = ZipGetStoredName(archive, index, stored);
        if (found != ZipOk)
        {
            // Stops at the first name that cannot be read; names read before it stay in `names`,
            // and callers treat any non-empty result as a damaged archive.
            return "member " + std::to_string(index) + ": " + parloFileHelper::DescribeZipResult(found);
        }
        names.push_back(parlo::Utf16ToUtf8(stored));
    }
    return std::string();
}

// Splits at any one of the separator characters and keeps empty parts: "a//b" gives "a", "", "b",
// and "" gives one empty part, so the result is never empty.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t end = text.find_first_of(separators, start);
        parts.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
        {
            return parts;
        }
        start = end + 1;
    }
}

// Whether the stored name could lead out of the folder it is extracted into: an absolute name, a
// drive, or a ".." part (backslashes count as separators, as on Windows).
bool LeadsElsewhere(std::string_view name)
{
    // An empty name counts as leading elsewhere; a drive such as "C:/escape.txt" is caught by its
    // second character before any splitting.
    if (name.empty() || name.front() == '/' || name.front() == '\\' || (name.size() >= 2 && name[1] == ':'))
    {
        return true;
    }
    const std::vector<std::string_view> parts = Split(name, "/\\");
    // Only a whole part equal to ".." counts: "a..b" and "..." pass, while "Game/../x" and "..\x"
    // are caught.
    return std::any_of(parts.begin(), parts.end(), [](std::string_view part) { return part == ".."; });
}

// The target and culture a member name speaks of, as packing names members: the first part, and the
// second of three parts (empty otherwise).
std::pair<std::string_view, std::string_view> TargetAndCulture(std::string_view name)
{
    // Split never returns an empty list, so front() is always valid. "Game/de/Game.archive" gives
    // ("Game", "de"), "Game/Game.manifest" gives ("Game", ""), and a name of one or four parts
    // also gets an empty culture.
    const std::vector<std::string_view> parts = Split(name, "/");
    return {parts.front(), parts.size() == 3 ? parts[1] : std::string_view()};
}

bool IsInside(const std::string& path, const std::string& folder)
{
    // Both paths are made full before comparing, so relative spellings of the same folder match.
    const std::string fullPath = parlo::Paths::ConvertRelativePathToFull(path);
    std::string fullFolder = parlo::Paths::ConvertRelativePathToFull(folder);
    // The trailing slash keeps a sibling such as ".../LocalizationOld" from counting as inside
    // ".../Localization", and the strict size check means the folder itself is not inside itself.
    if (fullFolder.empty() || fullFolder.back() != '/')
    {
        fullFolder += '/';
    }
    return fullPath.size() > fullFolder.size() && fullPath.compare(0, fullFolder.size(), fullFolder) == 0;
}

// Why a selected member is not put back, when its name is not one of the files packing writes now.
std::string NameRefusal(const std::string& name, const std::vector<FparloPackMember>& packed)
{
    // Called only for names PlanRestore has already refused, to give the most specific reason: a
    // name that leads elsewhere first, then an unknown target, then an unknown culture, then a
    // name that is not one of the target's files.
    if (LeadsElsewhere(name))
    {
        return "its name leads outside the localization folder";
    }
    const auto [target, culture] = TargetAndCulture(name);
    std::vector<const FparloPackMember*> ofTarget;
    for (const FparloPackMember& member : packed)
    {
        if (member.Target == target)
        {
            ofTarget.push_back(&member);
        }
    }
    // The known targets listed in the message are taken from the members without a culture.
    if (ofTarget.empty())
    {
        std::string known;
        for (const FparloPackMember& member : packed)
        {
            if (member.Culture.empty())
            {
                known += (known.empty() ? "" : ", ") + member.Target;
            }
        }
        return "the project has no Game target named '" + std::string(target) + "'" +
               (known.empty() ? std::string(" (it has none)") : " (its Game targets: " + known + ")");
    }
    const bool bKnownCulture = std::any_of(ofTarget.begin(), ofTarget.end(),
                                           [&](const FparloPackMember* m) { return m->Culture == culture; });
    // An empty culture (a name of two parts or another shape) skips this check and falls through
    // to the list of expected names.
    if (!culture.empty() && !bKnownCulture)
    {
        return "target " + std::string(target) + " has no culture '" + std::string(culture) + "'";
    }
    std::string expected;
    for (const FparloPackMember* member : ofTarget)
    {
        // An archive is shown with its culture replaced by "<culture>" and only its file name
        // kept, e.g. "Game/<culture>/Game.archive"; the find() keeps each shown form once, since
        // every culture of a target gives the same text.
        const std::string shown =
            member->Culture.empty()
                ? member->Name
                : std::string(target) + "/<culture>/" + member->Name.substr(member->Name.rfind('/') + 1);
        if (expected.find(shown) == std::string::npos)
        {
            expected += (expected.empty() ? "" : ", ") + shown;
        }
    }
    return "it is not a file of target " + std::string(target) + " as its gather script names them (" +
           expected + ")";
}

// The files the plan replaces, as they are now and under the names they have in the backup, as a ZIP
// archive made in memory. An empty file is left out (the archive takes no empty member from memory),
// with a warning.
parlo::Result<std::vector<uint8_t>> ArchiveOfReplacedFiles(const FparloRestorePlan& plan)
{
    struct Replaced
    {
        const FparloRestoreFile* File;
        std::vector<uint8_t> Bytes;
    };
    std::vector<Replaced> replaced;
    uint64_t capacity = 64 * 1024;
    for (const FparloRestoreFile& file : plan.Files)
    {
        // Only Changed files have content on disk that the restore would lose; New files do not
        // exist yet and Unchanged ones are not written.
        if (file.Change != EparloRestoreChange::Changed)
        {
            continue;
        }
        parlo::Result<std::vector<uint8_t>> bytes = Files().ReadFile(file.Path);
        if (!bytes)
        {
            // A file that cannot be read fails the whole save, so ApplyRestore then writes
            // nothing.
            return bytes.status();
        }
        if (bytes->empty())
        {
            parlo::LogLine(parlo::LogTemp, parlo::LogVerbosity::Warning,
                           file.Path + " is empty: the backup of the files a restore replaces leaves it out");
            continue;
        }
        // The capacity estimate starts at 64 KiB and grows per file by its size, an eighth of it,
        // twice the name length and 512; e.g. a 1000-byte file named "Game/en/Game.archive" (20
        // characters) adds 1000 + 125 + 40 + 512 = 1677.
        capacity += bytes->size() + bytes->size() / 8 + 2 * file.Member.size() + 512;
        replaced.push_back({&file, std::move(*bytes)});
    }
    // The archive calls take 32-bit sizes, so an estimate that reaches UINT32_MAX is refused
    // before any archive is made.
    if (capacity >= UINT32_MAX)
    {
        return parlo::Status::InvalidArgument("the files are too large for one archive (4 GiB)");
    }
    ZipHandle* archive =
        ZipCreateArchive(nullptr, static_cast<uint32_t>(capacity), ZipLocation::Memory, nullptr);
    if (archive == nullptr)
    {
        return parlo::Status::IoError("cannot make the archive: " +
                                      parloFileHelper::DescribeZipResult(ZipLastWriterResult.load()));
    }
    for (const Replaced& file : replaced)
    {
        // Members keep their backup names, so restoring this archive puts each file back where it
        // was.
        const ZipResult added = ZipAddFromMemory(archive, parlo::Utf8ToUtf16(file.File->Member).c_str(),
                                                 file.Bytes.data(), static_cast<uint32_t>(file.Bytes.size()));
        if (added != ZipOk)
        {
            // The handle is closed on each failure path, since nothing else owns it.
            ZipClose(archive);
            return parlo::Status::IoError("cannot add " + file.File->Path + ": " +
                                          parloFileHelper::DescribeZipResult(added));
        }
    }
    void* block = nullptr;
    uint32_t length = 0;
    const ZipResult finished = ZipGetArchiveBytes(archive, &block, &length);
    std::vector<uint8_t> bytes;
    if (finished == ZipOk)
    {
        // The bytes are copied out while the archive is still open; ZipClose then runs on both
        // paths.
        bytes.assign(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + length);
    }
    ZipClose(archive);
    if (finished != ZipOk)
    {
        return parlo::Status::IoError("cannot finish the archive: " +
                                      parloFileHelper::DescribeZipResult(finished));
    }
    return bytes;
}

// Saves the files the plan replaces, as they are now and under the names they have in the backup, as a
// backup of the history. Its path, or why it could not be saved.
parlo::Result<std::string> SaveReplacedFiles(const FparloRestorePlan& plan, const std::string& restoredFrom)
{
    // The archive is built fully in memory before the history is touched, so a read failure adds
    // no backup.
    const parlo::Result<std::vector<uint8_t>> archive = ArchiveOfReplacedFiles(plan);
    if (!archive)
    {
        return archive.status();
    }
    // No run number marks it as a restore's own backup; `restoredFrom` goes in as keepAlso, so the
    // pruning this Add does cannot remove the backup being restored from.
    return parloBackupHistory::Add(
        std::nullopt,
        [&archive](const std::string& path) { return Files().WriteFile(path, *archive).status(); },
        restoredFrom);
}

} // namespace

bool FparloRestoreSelection::Selects(std::string_view target, std::string_view culture) const
{
    const auto contains = [](const std::vector<std::string>& list, std::string_view value)
    { return std::find(list.begin(), list.end(), value) != list.end(); };
    // Targets filter first. With Cultures set, a manifest (empty culture) is never selected, so
    // {{}, {"de"}} picks only the de archives of every target.
    if (!Targets.empty() && !contains(Targets, target))
    {
        return false;
    }
    return Cultures.empty() || (!culture.empty() && contains(Cultures, culture));
}

const char* ToString(EparloRestoreChange change)
{
    switch (change)
    {
    case EparloRestoreChange::Unchanged:
        return "unchanged";
    case EparloRestoreChange::Changed:
        return "changed";
    case EparloRestoreChange::New:
        return "new";
    }
    // Reached only for a value outside the three enumerators.
    return "changed";
}

size_t FparloRestorePlan::Count(EparloRestoreChange change) const
{
    return static_cast<size_t>(std::count_if(
        Files.begin(), Files.end(), [&](const FparloRestoreFile& file) { return file.Change == change; }));
}

FparloBackupMembers ReadBackupMembers(const std::string& archivePath)
{
    FparloBackupMembers members;
    OpenedArchive archive(archivePath);
    if (!archive.ReadFailure.ok())
    {
        members.Error = archive.ReadFailure.message();
    }
    else
    {
        // After a good read, a null handle means the bytes are not a ZIP archive, described by the
        // reader's last result; otherwise Error is what StoredNames reports, empty when every name
        // was read. Names read before a failure are kept.
        members.Error = archive.Handle == nullptr
                            ? parloFileHelper::DescribeZipResult(ZipLastReaderResult.load())
                            : StoredNames(archive.Handle, members.Names);
    }
    return members;
}

FparloRestorePlan PlanRestore(const std::string& archivePath, const FparloRestoreSelection& selection)
{
    FparloRestorePlan plan;
    plan.Archive = archivePath;
    // The pack members are the files packing would write now; without them no name can be checked,
    // so the plan fails before the backup is even opened.
    const parlo::Result<std::vector<FparloPackMember>> packed = parloFileHelper::GetPackMembers();
    if (!packed)
    {
        plan.Error = "the localization files cannot be named: " + packed.status().message();
        return plan;
    }
    OpenedArchive archive(archivePath);
    // A missing backup gets its own message, apart from other read failures and from content that
    // is not a ZIP archive.
    if (archive.ReadFailure.IsNotFound())
    {
        plan.Error = "there is no file " + archivePath;
        return plan;
    }
    if (!archive.ReadFailure.ok())
    {
        plan.Error =
            archivePath + " cannot be read: " + std::string(parlo::FailureReason(archive.ReadFailure));
        return plan;
    }
    if (archive.Handle == nullptr)
    {
        plan.Error = archivePath + " cannot be opened as a ZIP archive: " +
                     parloFileHelper::DescribeZipResult(ZipLastReaderResult.load());
        return plan;
    }

    const std::string localization = parloFileHelper::GetLocalizationFolder();
    std::set<std::string> seen;
    std::vector<std::string> names;
    // A name that cannot be read fails the whole plan instead of refusing one member.
    if (const std::string damaged = StoredNames(archive.Handle, names); !damaged.empty())
    {
        plan.Error = archivePath + " is damaged: " + damaged;
        return plan;
    }
    // The position in `names` is the member's index in the archive, which is used below to read
    // its content.
    for (int32_t index = 0; index < static_cast<int32_t>(names.size()); ++index)
    {
        const std::string& name = names[static_cast<size_t>(index)];
        // Folder entries are skipped before the selection, so they count neither as files nor in
        // NotSelected.
        if (!name.empty() && (name.back() == '/' || name.back() == '\\'))
        {
            continue; // a folder entry: nothing to put back
        }
        const auto [target, culture] = TargetAndCulture(name);
        // The selection is checked before any name check, so a hostile name that the selection
        // leaves out only counts in NotSelected and is never refused.
        if (!selection.Selects(target, culture))
        {
            ++plan.NotSelected;
            continue;
        }
        const auto member = std::find_if(packed->begin(), packed->end(),
                                         [&](const FparloPackMember& m) { return m.Name == name; });
        // A name must equal a pack member's name exactly, and LeadsElsewhere is tested as well;
        // NameRefusal then finds the reason to show.
        if (member == packed->end() || LeadsElsewhere(name))
        {
            plan.Refused.push_back({name, NameRefusal(name, *packed)});
            continue;
        }
        // A valid member name is still refused when the gather script's SourcePath puts its file
        // outside the localization folder.
        if (!IsInside(member->SourcePath, localization))
        {
            plan.Refused.push_back({name, "its file " + member->SourcePath +
                                              " is outside the localization folder (the gather script's "
                                              "SourcePath leads there)"});
            continue;
        }
        // A second copy of a name is refused, and that alone blocks the whole restore.
        if (!seen.insert(name).second)
        {
            plan.Refused.push_back({name, "the backup holds it more than once"});
            continue;
        }

        ZipEntryInfo entry{};
        ZipResult read = ZipGetEntry(archive.Handle, index, &entry);
        // ReadArchiveMember gets the entry's stored uncompressed size and sets `read` when it
        // fails, so the message below names whichever step failed.
        std::optional<std::vector<uint8_t>> content =
            read == ZipOk
                ? parloFileHelper::ReadArchiveMember(archive.Handle, index, entry.uncompressedSize, read)
                : std::nullopt;
        if (!content)
        {
            plan.Error =
                archivePath + " is damaged: " + name + ": " + parloFileHelper::DescribeZipResult(read);
            // Files and Refused are cleared so that a plan with an Error carries nothing else.
            plan.Files.clear();
            plan.Refused.clear();
            return plan;
        }

        FparloRestoreFile file;
        file.Member = name;
        file.Path = member->SourcePath;
        file.Content = std::move(*content);
        const parlo::Result<std::vector<uint8_t>> current = Files().ReadFile(file.Path);
        // Only a missing file becomes New; any other read failure refuses the member, since its
        // current content can be neither compared nor saved.
        if (!current && current.status().IsNotFound())
        {
            file.Change = EparloRestoreChange::New;
        }
        else
        {
            if (!current)
            {
                plan.Refused.push_back({name, file.Path + " cannot be read: " +
                                                  std::string(parlo::FailureReason(current.status()))});
                continue;
            }
            // Byte-for-byte equality decides Unchanged: a backup holding "en A" against a file
            // holding "en A" is not rewritten.
            file.Change =
                *current == file.Content ? EparloRestoreChange::Unchanged : EparloRestoreChange::Changed;
            // Read-only matters only for a file that would change, so a read-only file that
            // already matches does not block the restore; a failed Stat counts as writable.
            if (file.Change == EparloRestoreChange::Changed &&
                Files().Stat(file.Path).value_or(parlo::FileInfo{}).ReadOnly)
            {
                plan.Refused.push_back(
                    {name, file.Path + " is read-only (under source control and not checked out?)"});
                continue;
            }
        }
        plan.Files.push_back(std::move(file));
    }
    return plan;
}

FparloRestoreResult ApplyRestore(const FparloRestorePlan& plan, const std::string& restoredFrom)
{
    FparloRestoreResult result;
    // CanRestore also fails for a plan with an Error, e.g. a missing backup, so such a plan never
    // writes.
    if (!plan.CanRestore())
    {
        result.Error = "the restore was refused; nothing was restored";
        return result;
    }
    // A restore that only makes new files replaces nothing and saves nothing.
    if (plan.Count(EparloRestoreChange::Changed) > 0)
    {
        // The save comes before any write, so when it fails nothing has been touched.
        const parlo::Result<std::string> saved = SaveReplacedFiles(plan, restoredFrom);
        if (!saved)
        {
            result.Error = "the files could not be saved in the backup history first (" +
                           saved.status().message() + "); nothing was restored";
            return result;
        }
        result.SavedBackup = *saved;
    }

    // Every replaced file is kept until the last one is written, so that a failure or an interrupt
    // puts them all back. Writing replaces files (a temporary file renamed over the old one), so a
    // second link keeps an old file at no cost.
    FparloStepJournal journal("Restore", FparloStepJournal::EKeep::Link);
    // Files are written in plan order, which is backup order, and Written follows it.
    for (const FparloRestoreFile& file : plan.Files)
    {
        if (file.Change == EparloRestoreChange::Unchanged)
        {
            continue;
        }
        // Checked before each file, so a stop after some writes undoes them through the journal
        // and reports Written empty; SavedBackup stays set if it was made.
        if (parlo::IsEngineExitRequested())
        {
            result.NotPutBack = journal.Restore();
            result.Written.clear();
            result.bInterrupted = true;
            return result;
        }
        // Keep runs before the write so the journal can put this file back; when it fails, earlier
        // files are put back and this one is never written.
        if (!journal.Keep(file.Path))
        {
            result.NotPutBack = journal.Restore();
            result.Written.clear();
            result.Error = file.Path + " could not be kept for undoing the restore; nothing was restored";
            return result;
        }
        const parlo::Status saved = Files().WriteFile(file.Path, file.Content).status();
        if (!saved.ok())
        {
            result.NotPutBack = journal.Restore();
            result.Written.clear();
            // The message depends on whether the journal put every earlier file back; NotPutBack
            // lists the ones it could not.
            result.Error =
                "could not write " + file.Path + ": " + std::string(parlo::FailureReason(saved)) +
                (result.NotPutBack.empty() ? "; the files written before it were put back, nothing "
                                             "was restored"
                                           : "; some files written before it could not be put back");
            return result;
        }
        // Written grows only after a successful write; every failure path clears it because the
        // journal has undone those writes.
        result.Written.push_back(file.Path);
    }
    return result;
}
