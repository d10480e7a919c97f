// The backup history (names, listing, pruning, packing's copies) and restoring a backup (the plan,
// what is refused, writing, undoing), on a temporary project with fake targets.

#include "parloBackupHistory.h"
#include "parloBackupRestore.h"
#include "parloFileHelper.h"
#include "parloSetting.h"

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Testing/FakeEngine.h"
#include "ZipArchive/Testing/ZipTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using parlo::testing::FakeEngine;
using parlo::testing::MakeTarget;

// 2026-12-13 10:15:00.123 UTC.
constexpr int64_t kSomeTime = 1797156900123;

// Writes a ZIP archive with the library: each member's name as given (also names no packing makes).
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members)
{
    // Builds the archive bytes with the test support's writer and saves them; an ASSERT_TRUE in a
    // void helper ends only this function, not the calling test.
    std::vector<parlo::zip::testing::MemberSpec> specs;
    for (const auto& [name, data] : members)
    {
        specs.push_back({parlo::Utf8ToUtf16(name), std::vector<uint8_t>(data.begin(), data.end())});
    }
    ASSERT_TRUE(parlo::Files::SaveBytes(path, parlo::zip::testing::MakeArchive(specs)));
}

// Every member of a ZIP archive by name, with its content.
std::map<std::string, std::string> ZipContents(const std::string& path)
{
    // A missing file is read as no bytes instead of stopping the test.
    const std::vector<uint8_t> bytes = parlo::Files::LoadBytes(path).value_or(std::vector<uint8_t>());
    return parlo::zip::testing::ReadMembers(std::string(bytes.begin(), bytes.end()), nullptr);
}

class BackupTest : public ::testing::Test
{
protected:
    // The Game target with cultures en, de and fr (fr not translated yet: it has no archive), its
    // gather script naming the standard files.
    void SetUp() override
    {
        // fr has no files, so a restore that holds fr's archive makes it as a New file.
        engine.Localization.AddTarget(MakeTarget("Game", {"en", "de", "fr"}, 0));
        WriteGatherScript("Game", "Content/Localization/Game");
        SetFiles("manifest A", "en A", "de A");
    }

    void WriteGatherScript(const std::string& target, const std::string& sourcePath)
    {
        // SourcePath gives the folder the target's members are read from and written to, and
        // ManifestName and ArchiveName give the file names that members such as
        // "Game/de/Game.archive" must match.
        engine.Project.Write("Config/Localization/" + target + "_Gather.ini",
                             "[CommonSettings]\nSourcePath=" + sourcePath +
                                 "\nDestinationPath=" + sourcePath + "\nManifestName=" + target +
                                 ".manifest\nArchiveName=" + target + ".archive\n");
    }

    void SetFiles(const std::string& manifest, const std::string& en, const std::string& de)
    {
        engine.Project.Write("Content/Localization/Game/Game.manifest", manifest);
        engine.Project.Write("Content/Localization/Game/en/Game.archive", en);
        engine.Project.Write("Content/Localization/Game/de/Game.archive", de);
    }

    // Always manifest, en, de, the order every expectation on Files() follows.
    std::vector<std::string> Files() const
    {
        return {engine.Project.Read("Content/Localization/Game/Game.manifest"),
                engine.Project.Read("Content/Localization/Game/en/Game.archive"),
                engine.Project.Read("Content/Localization/Game/de/Game.archive")};
    }

    std::string History(const std::string& name) const
    {
        return parloBackupHistory::GetFolder() + "/" + name;
    }

    std::vector<std::string> HistoryNames() const
    {
        std::vector<std::string> names;
        // List() filters names and sorts oldest first, so this shows only what the history counts
        // as backups.
        for (const FparloBackupEntry& entry : parloBackupHistory::List())
        {
            names.push_back(entry.FileName);
        }
        return names;
    }

    void SetBackupsToKeep(const std::string& count)
    {
        std::string error;
        // Saved at user scope before any Add, whose pruning uses it.
        ASSERT_TRUE(SaveparloSettingText(EparloSettingScope::User, "BackupsToKeep", count, error)) << error;
    }

    FakeEngine engine;
};

// ---- The history --------------------------------------------------------------------------------

struct NameCase
{
    const char* Name;
    bool bValid;
    // The expected run number: none both for a restore's own backup and for a name that is
    // refused.
    std::optional<int32_t> Run;
};

TEST_F(BackupTest, HistoryNamesCarryTheUtcTimeAndTheRunAndNothingElseIsTakenForOne)
{
    EXPECT_EQ(parloBackupHistory::MakeFileName(kSomeTime, 4711), "20261213T101500.123Z-4711.zip");
    EXPECT_EQ(parloBackupHistory::MakeFileName(kSomeTime, std::nullopt),
              "20261213T101500.123Z-before-restore.zip");
    // A zero millisecond still prints as "000", keeping the fixed width that makes names sort by
    // time.
    EXPECT_EQ(parloBackupHistory::MakeFileName(0, 0), "19700101T000000.000Z-0.zip");

    // Runs from 0 to 32767 are accepted, without leading zeros; the suffix must be exactly ".zip"
    // in lower case; the time needs its milliseconds and a real date and clock time, so month 13,
    // February 30 and hour 24 are refused.
    const NameCase cases[] = {
        {"20261213T101500.123Z-4711.zip", true, 4711},
        {"20261213T101500.123Z-0.zip", true, 0},
        {"20261213T101500.123Z-32767.zip", true, 32767},
        {"20261213T101500.123Z-before-restore.zip", true, std::nullopt},
        {"20261213T101500.123Z-32768.zip", false, std::nullopt},
        {"20261213T101500.123Z-04711.zip", false, std::nullopt},
        {"20261213T101500.123Z-.zip", false, std::nullopt},
        {"20261213T101500.123Z-abc.zip", false, std::nullopt},
        {"20261213T101500.123Z-4711.zip.writing", false, std::nullopt},
        {"20261213T101500.123Z-4711.ZIP", false, std::nullopt},
        {"20261213T101500Z-4711.zip", false, std::nullopt},
        {"20261313T101500.123Z-1.zip", false, std::nullopt},
        {"20260230T101500.123Z-1.zip", false, std::nullopt},
        {"20261213T246000.000Z-1.zip", false, std::nullopt},
        {"parlo_bak.zip", false, std::nullopt},
        {"notes.txt", false, std::nullopt},
    };
    // Each valid name must parse to kSomeTime and print back unchanged through MakeFileName;
    // DisplayTime drops the milliseconds.
    for (const NameCase& c : cases)
    {
        const std::optional<FparloBackupEntry> entry = parloBackupHistory::ParseFileName(c.Name);
        ASSERT_EQ(entry.has_value(), c.bValid) << c.Name;
        if (entry)
        {
            EXPECT_EQ(entry->RunNumber, c.Run) << c.Name;
            EXPECT_EQ(entry->UtcMilliseconds, kSomeTime) << c.Name;
            EXPECT_EQ(entry->DisplayTime(), "2026-12-13 10:15:00 UTC");
            EXPECT_EQ(parloBackupHistory::MakeFileName(entry->UtcMilliseconds, entry->RunNumber), c.Name);
        }
    }
}

TEST_F(BackupTest, PruningKeepsTheNewestAndLeavesEveryOtherFileAlone)
{
    // Given in sorted order: the before-restore backup follows run 5 at the same time because '5'
    // sorts before 'b', and .001 follows .000.
    const std::vector<std::string> backups = {
        "20250101T000000.000Z-5.zip", "20250101T000000.000Z-before-restore.zip", "20250102T000000.000Z-1.zip",
        "20260101T000000.000Z-32767.zip", "20260101T000000.001Z-0.zip"};
    // None of these has the exact form or lies directly in the folder, so listing and pruning must
    // skip every one.
    const std::vector<std::string> others = {"notes.txt", "20200101T000000Z-1.zip",
                                             "20200101T000000.000Z-1.zip.writing",
                                             "sub/20200101T000000.000Z-1.zip"};
    for (const std::string& name : backups)
    {
        engine.Project.Write("Saved/parlo/Backups/" + name, name);
    }
    for (const std::string& name : others)
    {
        engine.Project.Write("Saved/parlo/Backups/" + name, name);
    }
    EXPECT_EQ(HistoryNames(), backups) << "oldest first";

    // The backup being restored from stays whatever its age.
    EXPECT_TRUE(parloBackupHistory::Prune(2, History(backups[0])).empty());
    EXPECT_EQ(HistoryNames(), (std::vector<std::string>{backups[0], backups[3], backups[4]}));
    // Without keepAlso only the newest remains.
    EXPECT_TRUE(parloBackupHistory::Prune(1).empty());
    EXPECT_EQ(HistoryNames(), (std::vector<std::string>{backups[4]}));
    for (const std::string& name : others)
    {
        EXPECT_EQ(engine.Project.Read("Saved/parlo/Backups/" + name), name);
    }
}

TEST_F(BackupTest, BackupsAddedInOneMillisecondStillSortInTheOrderTheyWereMade)
{
    // With three kept, four adds plus the future file must end with exactly the last three added.
    SetBackupsToKeep("3");
    // One from the future (a clock set back since): the new ones still come after it.
    const std::string future = "29991231T235959.999Z-1.zip";
    engine.Project.Write("Saved/parlo/Backups/" + future, "future");
    std::vector<std::string> added;
    // Runs 9, none, 1 and 9 again: a repeated run number and a restore's own backup each get a
    // name of their own.
    for (const std::optional<int32_t> run : {std::optional<int32_t>(9), std::optional<int32_t>(),
                                             std::optional<int32_t>(1), std::optional<int32_t>(9)})
    {
        const parlo::Result<std::string> path = parloBackupHistory::Add(
            run, [&](const std::string& at) { return engine.FileSystem.WriteFile(at, at).status(); });
        ASSERT_TRUE(path) << path.status().ToString();
        // The last added file holds its name plus ".writing", a temporary name that ParseFileName
        // refuses, so it never shows in a listing.
        added.push_back(path->substr(path->rfind('/') + 1));
    }
    // The newest three stay (BackupsToKeep), in the order they were added.
    EXPECT_EQ(HistoryNames(), (std::vector<std::string>{added[1], added[2], added[3]}));
    // New names sort after the future file, so the future file counts as the oldest and is pruned
    // first.
    EXPECT_GT(added[1], future);
    // Each was written under a temporary name first and then took its own.
    EXPECT_NE(engine.Project.Read("Saved/parlo/Backups/" + added[3]).find(added[3] + ".writing"),
              std::string::npos);

    // The writer leaves a partial file and fails: Add returns that status unchanged, the history
    // stays as before and no file is left behind.
    const parlo::Result<std::string> failed =
        parloBackupHistory::Add(5,
                                [](const std::string& at)
                                {
                                    parlo::Files::SaveText(at, "half");
                                    return parlo::Status::IoError("the disk is full");
                                });
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.status(), parlo::Status::IoError("the disk is full"));
    EXPECT_EQ(HistoryNames(), (std::vector<std::string>{added[1], added[2], added[3]}));
    EXPECT_EQ(parlo::Files::ListFiles(parloBackupHistory::GetFolder()).size(), 3u)
        << "no half-written file left";
}

TEST_F(BackupTest, EveryPackingKeepsItsBackupUnderItsRunNumber)
{
    // Run 4321 is packed before run 17; the list follows time, not run number, so the larger run
    // comes first.
    ASSERT_TRUE(parloFileHelper::PackLocalizationForUpload(4321).Succeeded());
    SetFiles("manifest B", "en B", "de B");
    ASSERT_TRUE(parloFileHelper::PackLocalizationForUpload(17).Succeeded());

    const std::vector<FparloBackupEntry> entries = parloBackupHistory::List();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].RunNumber, 4321);
    EXPECT_EQ(entries[1].RunNumber, 17);
    const std::map<std::string, std::string> first = {{"Game/Game.manifest", "manifest A"},
                                                      {"Game/en/Game.archive", "en A"},
                                                      {"Game/de/Game.archive", "de A"}};
    EXPECT_EQ(ZipContents(entries[0].Path), first);
    // The newest history backup is byte-for-byte the same as parlo_bak.zip, the file each packing
    // replaces.
    EXPECT_EQ(parlo::Files::LoadBytes(entries[1].Path),
              parlo::Files::LoadBytes(parloFileHelper::GetBackupArchivePath()));
    const int64_t now = parloBackupHistory::NowUtcMilliseconds();
    EXPECT_LE(entries[1].UtcMilliseconds, now);
    // Allows a minute of slack between packing and now.
    EXPECT_GT(entries[1].UtcMilliseconds, now - 60 * 1000);
}

TEST_F(BackupTest, AHistoryThatCannotBeWrittenIsAWarningAndPackingGoesOn)
{
    // Making the history folder fails with a permission error; packing must still succeed, keep
    // parlo_bak.zip and only log a warning.
    engine.FileSystem.FailWhen(parlo::FileOp::MakeFolders, "Saved/parlo/Backups", EACCES);

    const FparloPackResult packed = parloFileHelper::PackLocalizationForUpload(3);

    EXPECT_TRUE(packed.Succeeded()) << packed.Failure.ToString();
    EXPECT_TRUE(parlo::Files::Exists(parloFileHelper::GetBackupArchivePath()));
    bool bWarned = false;
    for (const parlo::testing::CapturedLine& line : engine.Log->Lines())
    {
        bWarned = bWarned || (line.Verbosity == parlo::LogVerbosity::Warning &&
                              line.Message.find("was not kept in the backup history") != std::string::npos);
    }
    EXPECT_TRUE(bWarned) << engine.Log->Text();
}

// ---- Restoring ----------------------------------------------------------------------------------

TEST_F(BackupTest, RestoringPutsTheFilesBackAndItsOwnBackupUndoesIt)
{
    // The first packing's backup holds manifest A, en A and de A; then every file but the manifest
    // is changed.
    ASSERT_TRUE(parloFileHelper::PackLocalizationForUpload(1).Succeeded());
    const std::string backup = parloBackupHistory::List().back().Path;
    SetFiles("manifest A", "en B", "de B");
    engine.Project.Write("Config/DefaultGame.ini", "[Untouched]\n");

    // An empty selection selects every member.
    const FparloRestorePlan plan = PlanRestore(backup, {});
    ASSERT_TRUE(plan.CanRestore()) << plan.Error;
    std::vector<std::pair<std::string, EparloRestoreChange>> changes;
    for (const FparloRestoreFile& file : plan.Files)
    {
        changes.emplace_back(file.Member, file.Change);
        // Each path is the localization folder plus the member name, because Game's SourcePath
        // lies there.
        EXPECT_EQ(file.Path, engine.Project.File("Content/Localization/" + file.Member));
    }
    EXPECT_EQ(changes, (std::vector<std::pair<std::string, EparloRestoreChange>>{
                           {"Game/Game.manifest", EparloRestoreChange::Unchanged},
                           {"Game/en/Game.archive", EparloRestoreChange::Changed},
                           {"Game/de/Game.archive", EparloRestoreChange::Changed}}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"manifest A", "en B", "de B"})) << "planning writes nothing";

    const FparloRestoreResult restored = ApplyRestore(plan, backup);
    ASSERT_TRUE(restored.Succeeded()) << restored.Error;
    EXPECT_EQ(Files(), (std::vector<std::string>{"manifest A", "en A", "de A"}));
    EXPECT_EQ(restored.Written,
              (std::vector<std::string>{engine.Project.File("Content/Localization/Game/en/Game.archive"),
                                        engine.Project.File("Content/Localization/Game/de/Game.archive")}));
    // The replaced files as they were, and only those.
    EXPECT_EQ(ZipContents(restored.SavedBackup),
              (std::map<std::string, std::string>{{"Game/en/Game.archive", "en B"},
                                                  {"Game/de/Game.archive", "de B"}}));
    // The restore's own backup is the newest in the history and has no run number.
    EXPECT_EQ(parloBackupHistory::List().back().Path, restored.SavedBackup);
    EXPECT_EQ(parloBackupHistory::List().back().RunNumber, std::nullopt);

    // Restoring the restore's own backup undoes it; passing it as restoredFrom keeps pruning from
    // removing it.
    const FparloRestorePlan undo = PlanRestore(restored.SavedBackup, {});
    ASSERT_TRUE(undo.CanRestore());
    ASSERT_TRUE(ApplyRestore(undo, restored.SavedBackup).Succeeded());
    EXPECT_EQ(Files(), (std::vector<std::string>{"manifest A", "en B", "de B"}));
    EXPECT_EQ(engine.Project.Read("Config/DefaultGame.ini"), "[Untouched]\n");

    // Restoring what is already there writes nothing and adds no backup.
    const size_t backups = parloBackupHistory::List().size();
    // Both files already hold the backup's content, so the plan has two Unchanged files, and
    // ApplyRestore writes nothing and saves no backup.
    const FparloRestorePlan again = PlanRestore(restored.SavedBackup, {});
    EXPECT_EQ(again.Count(EparloRestoreChange::Unchanged), 2u);
    const FparloRestoreResult nothing = ApplyRestore(again, restored.SavedBackup);
    EXPECT_TRUE(nothing.Succeeded());
    EXPECT_TRUE(nothing.Written.empty());
    EXPECT_EQ(nothing.SavedBackup, "");
    EXPECT_EQ(parloBackupHistory::List().size(), backups);
}

TEST_F(BackupTest, TargetsAndCulturesSelectWhatIsRestored)
{
    // A second target, with de only, to test selecting by target.
    engine.Localization.AddTarget(MakeTarget("Menus", {"de"}, 0));
    WriteGatherScript("Menus", "Content/Localization/Menus");
    const std::string backup = engine.Project.File("backup.zip");
    WriteZip(backup, {{"Game/Game.manifest", "m"},
                      {"Game/en/Game.archive", "e"},
                      {"Game/de/Game.archive", "d"},
                      {"Menus/Menus.manifest", "mm"},
                      {"Menus/de/Menus.archive", "md"}});

    struct Case
    {
        FparloRestoreSelection Selection;
        std::vector<std::string> Members;
    };
    // A culture list selects only those cultures' archives, so no manifest appears; results keep
    // backup order (en before de) whatever order the selection gives.
    const Case cases[] = {
        {{},
         {"Game/Game.manifest", "Game/en/Game.archive", "Game/de/Game.archive", "Menus/Menus.manifest",
          "Menus/de/Menus.archive"}},
        {{{"Menus"}, {}}, {"Menus/Menus.manifest", "Menus/de/Menus.archive"}},
        {{{}, {"de"}}, {"Game/de/Game.archive", "Menus/de/Menus.archive"}},
        {{{"Game"}, {"de", "en"}}, {"Game/en/Game.archive", "Game/de/Game.archive"}},
    };
    for (const Case& c : cases)
    {
        const FparloRestorePlan plan = PlanRestore(backup, c.Selection);
        ASSERT_TRUE(plan.CanRestore()) << plan.Error;
        std::vector<std::string> members;
        for (const FparloRestoreFile& file : plan.Files)
        {
            members.push_back(file.Member);
        }
        EXPECT_EQ(members, c.Members);
        // The five members split between selected files and NotSelected.
        EXPECT_EQ(plan.NotSelected, static_cast<int32_t>(5 - c.Members.size()));
    }
    // Planning alone never makes the Saved/parlo folder.
    EXPECT_FALSE(fs::exists(engine.Project.File("Saved/parlo"))) << "planning writes nothing";
    const FparloRestorePlan menus = PlanRestore(backup, {{"Menus"}, {}});
    // Menus had no files, so both are New: nothing is saved, and Game's files stay as they were.
    ASSERT_TRUE(ApplyRestore(menus, backup).Succeeded());
    EXPECT_EQ(engine.Project.Read("Content/Localization/Menus/de/Menus.archive"), "md");
    EXPECT_EQ(Files(), (std::vector<std::string>{"manifest A", "en A", "de A"}));
}

struct RefusedCase
{
    const char* Member;
    const char* Reason;
};

TEST_F(BackupTest, AMemberThatMayNotBeWrittenRefusesTheWholeRestore)
{
    engine.Project.Write("Config/DefaultGame.ini", "[Original]\n");
    fs::remove("/tmp/parlo_restore_escape.txt");
    // Each case adds one bad member beside a valid de archive that would change de, and reasons
    // are matched as prefixes. In the duplicate case the first de archive is taken and the second
    // refused; "parlo_bak.zip" has one part, so the whole name is read as the target.
    const RefusedCase cases[] = {
        {"../../Config/DefaultGame.ini", "its name leads outside the localization folder"},
        {"/tmp/parlo_restore_escape.txt", "its name leads outside the localization folder"},
        {"Game/../../../Config/DefaultGame.ini", "its name leads outside the localization folder"},
        {"C:/escape.txt", "its name leads outside the localization folder"},
        {"Menus/Menus.manifest", "the project has no Game target named 'Menus' (its Game targets: Game)"},
        {"Game/ja/Game.archive", "target Game has no culture 'ja'"},
        {"Game/Game.txt",
         "it is not a file of target Game as its gather script names them (Game/Game.manifest, "
         "Game/<culture>/Game.archive)"},
        {"Game/de/Game.archive", "the backup holds it more than once"},
        {"parlo_bak.zip", "the project has no Game target named 'parlo_bak.zip'"},
    };
    for (const RefusedCase& c : cases)
    {
        const std::string backup = engine.Project.File("hostile.zip");
        WriteZip(backup, {{"Game/de/Game.archive", "de from the backup"}, {c.Member, "payload"}});

        const FparloRestorePlan plan = PlanRestore(backup, {});
        EXPECT_TRUE(plan.Error.empty()) << c.Member << ": " << plan.Error;
        ASSERT_EQ(plan.Refused.size(), 1u) << c.Member;
        EXPECT_EQ(plan.Refused[0].Member, c.Member);
        // rfind(reason, 0) == 0 tests that the reason starts with the expected text, allowing
        // detail after it.
        EXPECT_EQ(plan.Refused[0].Reason.rfind(c.Reason, 0), 0u)
            << c.Member << ": " << plan.Refused[0].Reason;
        EXPECT_FALSE(plan.CanRestore());

        // The refused plan writes nothing: no localization file, no path outside the project
        // folder, no history backup.
        const FparloRestoreResult result = ApplyRestore(plan, backup);
        EXPECT_FALSE(result.Succeeded()) << c.Member;
        EXPECT_EQ(Files(), (std::vector<std::string>{"manifest A", "en A", "de A"})) << c.Member;
        EXPECT_EQ(engine.Project.Read("Config/DefaultGame.ini"), "[Original]\n") << c.Member;
        EXPECT_FALSE(fs::exists("/tmp/parlo_restore_escape.txt"));
        EXPECT_FALSE(fs::exists(engine.Project.File("escape.txt")));
        EXPECT_TRUE(parloBackupHistory::List().empty()) << c.Member;
    }
    // Left out by the selection, a name that leads elsewhere is not looked at.
    const std::string backup = engine.Project.File("hostile.zip");
    WriteZip(backup, {{"Game/de/Game.archive", "de from the backup"}, {"../../Config/DefaultGame.ini", "x"}});
    // Selecting only Game leaves the "../.." member out as NotSelected, so the plan can run.
    const FparloRestorePlan selected = PlanRestore(backup, {{"Game"}, {}});
    EXPECT_TRUE(selected.CanRestore());
    EXPECT_EQ(selected.NotSelected, 1);
}

TEST_F(BackupTest, AFolderOutsideTheLocalizationFolderIsRefused)
{
    engine.Localization.AddTarget(MakeTarget("Dialog", {"en"}, 0));
    // Dialog's SourcePath lies under Content/Text, outside the localization folder, so even its
    // valid member name is refused.
    WriteGatherScript("Dialog", "Content/Text/Dialog");
    const std::string backup = engine.Project.File("backup.zip");
    WriteZip(backup, {{"Dialog/en/Dialog.archive", "x"}});

    const FparloRestorePlan plan = PlanRestore(backup, {});

    ASSERT_EQ(plan.Refused.size(), 1u);
    EXPECT_EQ(plan.Refused[0].Reason,
              "its file " + engine.Project.File("Content/Text/Dialog/en/Dialog.archive") +
                  " is outside the localization folder (the gather script's SourcePath leads there)");
    EXPECT_FALSE(fs::exists(engine.Project.File("Content/Text/Dialog/en/Dialog.archive")));
}

TEST_F(BackupTest, AReadOnlyFileThatWouldChangeRefusesTheRestore)
{
    const std::string backup = engine.Project.File("backup.zip");
    WriteZip(backup, {{"Game/en/Game.archive", "en A"}, {"Game/de/Game.archive", "de from the backup"}});
    const std::string en = engine.Project.File("Content/Localization/Game/en/Game.archive");
    const std::string de = engine.Project.File("Content/Localization/Game/de/Game.archive");
    // en is made read-only with content equal to the backup's.
    fs::permissions(en, fs::perms::owner_read);

    // Read-only but unchanged: nothing to write there.
    const FparloRestorePlan unchanged = PlanRestore(backup, {{}, {"en"}});
    // The read-only file matches the backup, so it blocks nothing.
    EXPECT_TRUE(unchanged.CanRestore());

    // de is read-only and differs from the backup, so it is refused and the file keeps "de A".
    fs::permissions(de, fs::perms::owner_read);
    const FparloRestorePlan plan = PlanRestore(backup, {});
    ASSERT_EQ(plan.Refused.size(), 1u);
    EXPECT_EQ(plan.Refused[0].Member, "Game/de/Game.archive");
    EXPECT_NE(plan.Refused[0].Reason.find(de + " is read-only"), std::string::npos) << plan.Refused[0].Reason;
    EXPECT_FALSE(ApplyRestore(plan, backup).Succeeded());
    EXPECT_EQ(engine.Project.Read("Content/Localization/Game/de/Game.archive"), "de A");
    fs::permissions(en, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(de, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(BackupTest, AMemberLargerThanOneReadIsReadWhole)
{
    // About 300 KiB of text, more than one read of a member, to check that a member is read whole.
    std::string large;
    for (int i = 0; large.size() < 300 * 1024; ++i)
    {
        large += "entry " + std::to_string(i * 7919 % 100003) + "\n";
    }
    const std::string backup = engine.Project.File("backup.zip");
    // The empty en member becomes empty Content and is written as an empty file.
    WriteZip(backup, {{"Game/de/Game.archive", large}, {"Game/en/Game.archive", ""}});

    const FparloRestorePlan plan = PlanRestore(backup, {});

    ASSERT_TRUE(plan.CanRestore()) << plan.Error;
    ASSERT_EQ(plan.Files.size(), 2u);
    EXPECT_EQ(plan.Files[0].Content, std::vector<uint8_t>(large.begin(), large.end()));
    EXPECT_TRUE(plan.Files[1].Content.empty());
    ASSERT_TRUE(ApplyRestore(plan, backup).Succeeded());
    EXPECT_EQ(Files(), (std::vector<std::string>{"manifest A", "", large}));
}

TEST_F(BackupTest, ADamagedOrForeignBackupIsAnErrorAndNothingIsWritten)
{
    const std::string backup = engine.Project.File("backup.zip");
    WriteZip(backup, {{"Game/de/Game.archive", std::string(4000, 'd')}});
    std::vector<uint8_t> bytes = *parlo::Files::LoadBytes(backup);
    // The member's data follows its local header (30 bytes), name and extra field.
    const size_t data = 30 + (bytes[26] | bytes[27] << 8) + (bytes[28] | bytes[29] << 8);
    // Local header bytes 26-27 and 28-29 hold the name and extra field lengths (little endian), so
    // `data` is the offset of the first data byte; flipping one byte there damages the content
    // while the names stay readable.
    bytes[data + 5] ^= 0xFF;
    ASSERT_TRUE(parlo::Files::SaveBytes(backup, bytes));

    FparloRestorePlan plan = PlanRestore(backup, {});
    // The damage shows only when the member is read, so the error names the member, and the plan
    // has no files.
    EXPECT_EQ(plan.Error.rfind(backup + " is damaged: Game/de/Game.archive: ", 0), 0u) << plan.Error;
    EXPECT_TRUE(plan.Files.empty());

    engine.Project.Write("backup.zip", "not a ZIP archive");
    plan = PlanRestore(backup, {});
    EXPECT_EQ(plan.Error.rfind(backup + " cannot be opened as a ZIP archive", 0), 0u) << plan.Error;

    plan = PlanRestore(engine.Project.File("missing.zip"), {});
    EXPECT_EQ(plan.Error, "there is no file " + engine.Project.File("missing.zip"));
    // A plan with an Error is refused by ApplyRestore.
    EXPECT_FALSE(ApplyRestore(plan, backup).Succeeded());
    EXPECT_EQ(Files(), (std::vector<std::string>{"manifest A", "en A", "de A"}));
}

TEST_F(BackupTest, AFileThatCannotBeWrittenPutsBackTheOnesWrittenBeforeIt)
{
    // fr's archive cannot be written.
    engine.FileSystem.FailWhen(parlo::FileOp::Write, "Game/fr/Game.archive", ENOSPC);
    // Writing fr's archive fails with no space. fr has no file yet, so it is New; the manifest and
    // de change and are written before it in backup order, and an empty NotPutBack means both were
    // put back.
    const std::string backup = engine.Project.File("backup.zip");
    WriteZip(backup, {{"Game/Game.manifest", "manifest X"},
                      {"Game/de/Game.archive", "de X"},
                      {"Game/fr/Game.archive", "fr X"}});

    const FparloRestorePlan plan = PlanRestore(backup, {});
    ASSERT_TRUE(plan.CanRestore());
    const FparloRestoreResult result = ApplyRestore(plan, backup);

    EXPECT_FALSE(result.Succeeded());
    EXPECT_NE(result.Error.find("could not write " +
                                engine.Project.File("Content/Localization/Game/fr/Game.archive")),
              std::string::npos)
        << result.Error;
    EXPECT_TRUE(result.NotPutBack.empty());
    EXPECT_EQ(Files(), (std::vector<std::string>{"manifest A", "en A", "de A"}));
}

TEST_F(BackupTest, ARestoreStoppedBecauseTheEditorClosesWritesNothing)
{
    const std::string backup = engine.Project.File("backup.zip");
    WriteZip(backup, {{"Game/en/Game.archive", "en X"}, {"Game/de/Game.archive", "de X"}});
    const FparloRestorePlan plan = PlanRestore(backup, {});
    // The exit is requested before applying, so the first check in the loop stops the restore
    // before any localization file is written.
    parlo::RequestEngineExit();

    const FparloRestoreResult result = ApplyRestore(plan, backup);

    EXPECT_TRUE(result.bInterrupted);
    EXPECT_TRUE(result.Written.empty());
    EXPECT_EQ(Files(), (std::vector<std::string>{"manifest A", "en A", "de A"}));
}

} // namespace
