#pragma once

// Putting a backup of the localization files back (parlo restore): a backup of the history
// (parloBackupHistory), parlo_bak.zip or any ZIP archive made the same way.
//
// A member is put back only where packing would have read it now: <Target>/<ManifestName> and
// <Target>/<Culture>/<ArchiveName> of a Game target, as its gather script names them, in the target's
// source folder, and only when that folder lies inside the localization folder. A restore is planned
// whole before anything is written (every member read and checked against its CRC-32, every file
// compared with what is on disk) and is done only when nothing selected is refused: a member whose
// name leads elsewhere ("..", absolute) or that is not one of those files, and a file that would
// change but is read-only (source control), each stop the whole restore, so that the localization is
// never left half one state and half another. Before writing, the files about to be replaced are
// saved as a backup of the history of their own, so that restoring that one undoes the restore.
// Each file is written to a temporary file beside it and renamed over it; a file whose content is
// equal is not rewritten. Main thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Which files of a backup to put back.
struct FparloRestoreSelection
{
    std::vector<std::string> Targets;  // empty: every target
    std::vector<std::string> Cultures; // empty: manifests and archives; else only these cultures' archives

    // Whether the member of `target` for `culture` (empty: the manifest) is selected.
    bool Selects(std::string_view target, std::string_view culture) const;
};

enum class EparloRestoreChange
{
    Unchanged, // the file already holds the backup's content: it is not written
    Changed,   // the file is replaced
    New,       // there is no such file yet: it is made
};

const char* ToString(EparloRestoreChange change); // "unchanged", "changed", "new"

// A file the restore puts back.
struct FparloRestoreFile
{
    std::string Member; // its name in the backup
    std::string Path;   // the file it is written to
    EparloRestoreChange Change = EparloRestoreChange::Unchanged;
    std::vector<uint8_t> Content; // the backup's bytes of it
};

// A selected member that stops the restore.
struct FparloRestoreRefusal
{
    std::string Member;
    std::string Reason; // "its name leads outside the localization folder", "... is read-only ..."
};

// What a restore would do.
struct FparloRestorePlan
{
    std::string Archive; // the backup
    // The backup cannot be used at all (not there, not a ZIP archive, a damaged member, a gather
    // script without a key packing needs); nothing else is set then.
    std::string Error;
    std::vector<FparloRestoreFile> Files;      // the selected members that can be put back, in backup order
    std::vector<FparloRestoreRefusal> Refused; // the selected members that cannot: nothing is restored
    int32_t NotSelected = 0;                   // members left out by the selection

    bool CanRestore() const { return Error.empty() && Refused.empty(); }
    size_t Count(EparloRestoreChange change) const;
};

// The names of a backup's members as stored (folder entries too), or why it cannot be read.
struct FparloBackupMembers
{
    std::string Error;
    std::vector<std::string> Names;
};
FparloBackupMembers ReadBackupMembers(const std::string& archivePath);

// Reads the backup at `archivePath` and plans the restore of the selected members. Writes nothing.
FparloRestorePlan PlanRestore(const std::string& archivePath, const FparloRestoreSelection& selection);

// How a restore went.
struct FparloRestoreResult
{
    // Nothing was restored: the files as they were could not be saved first, or a file could not be
    // written (the files written before it were put back: see NotPutBack). Empty on success.
    std::string Error;
    bool bInterrupted = false;           // the editor is closing: stopped, and what was written is put back
    std::string SavedBackup;             // the history backup that holds the replaced files as they were;
                                         // empty when no file was replaced
    std::vector<std::string> Written;    // the files written, in plan order
    std::vector<std::string> NotPutBack; // after a failure: files that could not be put back (normally none)

    bool Succeeded() const { return Error.empty() && !bInterrupted; }
};

// Carries out a plan that CanRestore: saves the files it would replace (the changed ones) as they are
// as a backup of the history of their own, then writes every changed and new file. A plan that
// replaces nothing saves no backup; one without changes writes nothing. Pruning the history never
// removes `restoredFrom` (the backup being restored from, which may hold more than was selected).
FparloRestoreResult ApplyRestore(const FparloRestorePlan& plan, const std::string& restoredFrom);
