// parlo restore, run as a user runs it on a copy of the sample project: the backups two real
// translation runs (against the stand-in service on 127.0.0.1) leave, restoring one and undoing that,
// pruning, the list, and what is refused.

#include "EngineLayer/Core/Paths.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Testing/TempDir.h"
#include "Programs/parlo/Testing/ProgramRuns.h"
#include "ZipArchive/Testing/ZipTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace parlo::testing
{
namespace
{

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A ZIP archive with these members, names as given (also names no packing makes).
void WriteZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& members)
{
    std::vector<zip::testing::MemberSpec> specs;
    for (const auto& [name, data] : members)
    {
        specs.push_back({Utf8ToUtf16(name), std::vector<uint8_t>(data.begin(), data.end())});
    }
    fs::create_directories(path.parent_path());
    zip::testing::WriteFile(path, zip::testing::MakeArchive(specs));
}

// Each test works on its own copy of the sample project in a fresh temporary folder, so restores,
// pruning and permission changes never reach the sample the tests compare against.
class RestoreCommand : public ::testing::Test
{
protected:
    // The whole test is skipped, not failed, when the sample cannot be copied. Settings("") then
    // writes the base configuration, so every test starts from the same translate-only setup.
    void SetUp() override
    {
        if (!CopySampleProject(project_))
        {
            GTEST_SKIP() << "the sample project is not there";
        }
        Settings("");
    }

    // The plugin's settings for a run that only translates: these lines after the fixed ones.
    void Settings(const std::string& lines)
    {
        // The configuration is per platform under Saved/Config. The given lines are appended to
        // the same section, so Settings("BackupsToKeep=2\n") adds that one key after the fixed
        // ones.
        WriteText(project_ / "Saved" / "Config" / Paths::PlatformConfigName() / "Engine.ini",
                  "[/Script/parlo.parloSetting]\nHost=http://127.0.0.1:1\nTranslateAll=True\n"
                  "AutoCheckUpdate=False\nAuto_GatherText=False\nAuto_CompileText=False\n"
                  "Auto_GenerateWordCountReport=False\n" +
                      lines);
    }

    RunResult Parlo(std::vector<std::string> args)
    {
        // The project option is inserted after the first argument, so {"restore", "--yes"} becomes
        // {"restore", "--project", <copy>, "--yes"}. Every call therefore needs at least the
        // subcommand, and each call reuses output.txt in the temporary folder.
        args.insert(args.begin() + 1, {"--project", project_.string()});
        return RunParlo(args, dir_.File("output.txt"));
    }

    // --yes: TranslateAll asks before it replaces the translations of the run before.
    RunResult Translate(const std::string& host) { return Parlo({"translate", "--host", host, "--yes"}); }

    // Every project file outside Saved/ but the backup archive and the run's work files, with its content.
    std::map<std::string, std::string> ProjectFiles() const
    {
        std::map<std::string, std::string> files;
        // rfind(prefix, 0) is a prefix test, because it can only match at position 0. Anything
        // under Saved/ and any file whose name starts with parlo_ (such as parlo_bak.zip) is left
        // out, so comparisons see only the files a restore may rewrite.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(project_))
        {
            const std::string relative = fs::relative(entry.path(), project_).generic_string();
            if (entry.is_regular_file() && relative.rfind("Saved/", 0) != 0 &&
                entry.path().filename().string().rfind("parlo_", 0) != 0)
            {
                files[relative] = ReadFile(entry.path());
            }
        }
        return files;
    }

    // The names in the backup history folder, sorted.
    std::vector<std::string> Backups() const
    {
        std::vector<std::string> names;
        // A project where no run or test has created the history folder yields an empty list
        // instead of an iterator error.
        if (fs::exists(History()))
        {
            for (const fs::directory_entry& entry : fs::directory_iterator(History()))
            {
                names.push_back(entry.path().filename().string());
            }
        }
        // The names in these tests start with a fixed-width timestamp, so name order is time
        // order: index 0 is the oldest backup and back() is the newest.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path History() const { return project_ / "Saved" / "parlo" / "Backups"; }
    fs::path Localization(const std::string& relative) const
    {
        return project_ / "Content/Localization" / relative;
    }
    std::string Original(const std::string& relative) const
    {
        // Reads the checked-in sample under the repository root, not the copy, so the value stays
        // the untouched content even after a test has rewritten the copy.
        return ReadFile(fs::path(PARLO_REPO_ROOT) / "Examples/SampleGame/Content/Localization" / relative);
    }

    // dir_ must stay declared before project_: members are initialized in declaration order, and
    // project_'s initializer calls dir_.Path().
    TempDir dir_;
    fs::path project_ = fs::path(dir_.Path()) / "SampleGame";
};

// The run number in a history name: "20261213T101500.123Z-4711.zip" -> "4711".
std::string RunOf(const std::string& name)
{
    // Takes the text between the first '-' and the last four characters (".zip"). Traced on the
    // example: the dash is at index 20 and the size is 29, so substr(21, 29 - 20 - 1 - 4 = 4)
    // gives "4711".
    const size_t dash = name.find('-');
    return name.substr(dash + 1, name.size() - dash - 1 - 4);
}

TEST_F(RestoreCommand, RestoringTheFirstOfTwoRunsGivesTheFilesBackAndItsOwnBackupUndoesIt)
{
    // An empty URL means the service did not come up, and its log is printed instead.
    ServiceProcess service({"--no-apertium"}, dir_.File("service-log.txt"));
    ASSERT_FALSE(service.Url().empty()) << service.Log();
    // Snapshot taken before any run; restoring the oldest backup must reproduce it exactly.
    const std::map<std::string, std::string> original = ProjectFiles();

    const RunResult first = Translate(service.Url());
    ASSERT_EQ(first.ExitStatus, 0) << first.Output;
    // Without this guard, a run that wrote nothing would let the later comparison with the
    // original pass trivially.
    ASSERT_NE(ProjectFiles(), original) << "the run translated nothing";
    const RunResult second = Translate(service.Url());
    ASSERT_EQ(second.ExitStatus, 0) << second.Output;
    const std::map<std::string, std::string> translated = ProjectFiles();

    const std::vector<std::string> backups = Backups();
    // One backup per translate run: the first holds the untranslated files and the second holds
    // the first run's output.
    ASSERT_EQ(backups.size(), 2u);
    const RunResult listed = Parlo({"restore", "--list"});
    EXPECT_EQ(listed.ExitStatus, 0) << listed.Output;
    EXPECT_THAT(listed.Output, HasSubstr("newest first (BackupsToKeep=20)"));
    // backups is sorted oldest first while the list prints newest first, so backups[1] must occur
    // earlier in the output.
    EXPECT_LT(listed.Output.find(backups[1]), listed.Output.find(backups[0])) << listed.Output;
    for (const std::string& name : backups)
    {
        // Each listed line carries the file name, a UTC date and time, and the run number taken
        // from the name itself.
        EXPECT_THAT(listed.Output, ::testing::ContainsRegex("  " + name +
                                                            " +[0-9]{4}-[0-9]{2}-[0-9]{2} "
                                                            "[0-9:]{8} UTC  run " +
                                                            RunOf(name) + " "));
    }
    EXPECT_THAT(listed.Output, HasSubstr("7 files  targets: Game  cultures: en es ca fr de ja"));
    EXPECT_THAT(listed.Output, HasSubstr("Content/Localization/parlo_bak.zip: 7 files"));

    // RUN may be just the run number. Restoring the oldest backup must give back the untranslated
    // files.
    const RunResult restored = Parlo({"restore", "--yes", RunOf(backups[0])});
    ASSERT_EQ(restored.ExitStatus, 0) << restored.Output;
    EXPECT_EQ(ProjectFiles(), original);
    EXPECT_THAT(restored.Output, HasSubstr("Restoring from Saved/parlo/Backups/" + backups[0] + " (run " +
                                           RunOf(backups[0]) + ", "));
    EXPECT_THAT(restored.Output, HasSubstr("  changed    Content/Localization/Game/de/Game.archive\n"));

    const std::vector<std::string> after = Backups();
    // A restore first saves the files it will overwrite as a backup of its own. That backup is the
    // newest, so it sorts last.
    ASSERT_EQ(after.size(), 3u);
    const std::string own = after.back();
    EXPECT_THAT(own, ::testing::EndsWith("-before-restore.zip"));
    EXPECT_THAT(restored.Output, HasSubstr("'parlo restore " + own + "' puts them back"));

    // Here the backup is named by its full file name and the option comes after it, so the
    // argument order is free.
    const RunResult undone = Parlo({"restore", own, "--yes"});
    ASSERT_EQ(undone.ExitStatus, 0) << undone.Output;
    // Undoing must give back exactly the state after the second translate run.
    EXPECT_EQ(ProjectFiles(), translated);
    EXPECT_THAT(Parlo({"restore", "--list"}).Output,
                ::testing::ContainsRegex("  " + own + " +[0-9-]+ [0-9:]+ UTC  before a restore"));
}

TEST_F(RestoreCommand, APackingKeepsOnlyTheNewestBackupsAndNoOtherFile)
{
    // Three seeded backups plus the one this run writes make four. With a limit of two, the two
    // oldest must go.
    Settings("BackupsToKeep=2\n");
    // A -before-restore name counts as a backup for pruning, just like a run's backup.
    const std::vector<std::string> old = {"20250101T000000.000Z-1.zip",
                                          "20250102T000000.000Z-before-restore.zip",
                                          "20250103T000000.000Z-3.zip"};
    // A timestamp without milliseconds, a text file and a .writing file: pruning must leave each
    // of these as it was, content included.
    const std::vector<std::string> others = {"20250101T000000Z-9.zip", "notes.txt",
                                             "20250101T000000.000Z-1.zip.writing"};
    for (const std::string& name : old)
    {
        // Each archive's member content is its own file name, so the archives can be told apart.
        WriteZip(History() / name, {{"Game/de/Game.archive", name}});
    }
    for (const std::string& name : others)
    {
        WriteText(History() / name, name);
    }
    ServiceProcess service({"--no-apertium"}, dir_.File("service-log.txt"));
    ASSERT_FALSE(service.Url().empty()) << service.Log();

    const RunResult run = Translate(service.Url());

    ASSERT_EQ(run.ExitStatus, 0) << run.Output;
    std::vector<std::string> backups = Backups();
    for (const std::string& name : others)
    {
        // Each expected other file is removed from the list once it is found, so only backups
        // remain for the count below.
        const auto found = std::find(backups.begin(), backups.end(), name);
        ASSERT_NE(found, backups.end()) << name << " was removed";
        EXPECT_EQ(ReadFile(History() / name), name);
        backups.erase(found);
    }
    ASSERT_EQ(backups.size(), 2u) << ::testing::PrintToString(backups);
    // The newest seeded backup survives next to the run's own, which sorts after the 2025 names.
    EXPECT_EQ(backups[0], old[2]);
    // The run's history backup must hold the same bytes as the parlo_bak.zip it also leaves in
    // Content/Localization.
    EXPECT_EQ(ReadFile(History() / backups[1]), ReadFile(Localization("parlo_bak.zip")));
}

TEST_F(RestoreCommand, WithoutYesAndWithoutATerminalNothingIsRestoredButThePlanIsShown)
{
    const std::string name = "20260101T000000.000Z-12.zip";
    // The manifest equals the sample's while the de archive differs, so the plan shows one
    // unchanged file and one changed file.
    WriteZip(History() / name,
             {{"Game/Game.manifest", Original("Game/Game.manifest")}, {"Game/de/Game.archive", "old de"}});
    const std::map<std::string, std::string> before = ProjectFiles();

    // With no RUN given, the single backup is the one chosen. Without --yes and with no terminal
    // to ask on, the command exits with status 2 after printing the plan.
    const RunResult refused = Parlo({"restore"});
    EXPECT_EQ(refused.ExitStatus, 2) << refused.Output;
    EXPECT_THAT(refused.Output, HasSubstr("  unchanged  Content/Localization/Game/Game.manifest\n"
                                          "  changed    Content/Localization/Game/de/Game.archive\n"
                                          "1 changed, 0 new, 1 unchanged\n"));
    EXPECT_THAT(refused.Output, HasSubstr("there is no terminal to ask on; give --yes"));
    // An explicit --no exits with status 4 and saves no backup of its own: the history still holds
    // only the seeded file.
    const RunResult no = Parlo({"restore", "12", "--no"});
    EXPECT_EQ(no.ExitStatus, 4) << no.Output;
    EXPECT_THAT(no.Output, HasSubstr("not restored (--no)"));
    EXPECT_EQ(ProjectFiles(), before);
    EXPECT_EQ(Backups(), std::vector<std::string>{name});

    // Only the de archive differs, so only one file is restored. The command's own backup brings
    // the history to two.
    const RunResult yes = Parlo({"restore", "12", "--yes"});
    EXPECT_EQ(yes.ExitStatus, 0) << yes.Output;
    EXPECT_EQ(ReadFile(Localization("Game/de/Game.archive")), "old de");
    EXPECT_THAT(yes.Output, HasSubstr("restored 1 file from Saved/parlo/Backups/" + name));
    EXPECT_EQ(Backups().size(), 2u);

    // Once more: everything already holds the backup's content.
    const RunResult again = Parlo({"restore", name});
    EXPECT_EQ(again.ExitStatus, 0) << again.Output;
    EXPECT_THAT(again.Output, HasSubstr("nothing to restore: every file already holds the backup's content"));
}

TEST_F(RestoreCommand, AReadOnlyFileThatWouldChangeIsNamedAndNothingIsRestored)
{
    WriteZip(History() / "20260101T000000.000Z-12.zip",
             {{"Game/de/Game.archive", "old de"}, {"Game/fr/Game.archive", "old fr"}});
    const fs::path locked = Localization("Game/fr/Game.archive");
    // Read-only for everyone, so the fr archive, which the backup would change, cannot be written.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::map<std::string, std::string> before = ProjectFiles();

    // Both archives would change, so the single refusal blocks all of them (exit status 3), and
    // not even the command's own backup is saved.
    const RunResult result = Parlo({"restore", "--yes"});

    EXPECT_EQ(result.ExitStatus, 3) << result.Output;
    EXPECT_THAT(result.Output,
                HasSubstr("  refused    Game/fr/Game.archive: " + locked.string() + " is read-only"));
    EXPECT_THAT(result.Output,
                HasSubstr("refused: 1 selected file cannot be restored (named above); nothing was "
                          "restored"));
    EXPECT_EQ(ProjectFiles(), before);
    EXPECT_EQ(Backups().size(), 1u) << "no backup of its own either";
    // Masking with perms::all drops non-permission bits. The refused run must leave the file's
    // mode exactly as the test set it.
    EXPECT_EQ(fs::status(locked).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    // Left out, the read-only file does not stop the rest.
    const RunResult others = Parlo({"restore", "--yes", "--culture", "de"});
    EXPECT_EQ(others.ExitStatus, 0) << others.Output;
    EXPECT_EQ(ReadFile(Localization("Game/de/Game.archive")), "old de");
    EXPECT_EQ(ReadFile(locked), Original("Game/fr/Game.archive"));
}

struct HostileCase
{
    // The member name put into the archive, and the text expected after it on the "refused" line.
    const char* Member;
    const char* Reason;
};

TEST_F(RestoreCommand, MembersWhoseNamesLeadElsewhereAreRefusedAndNothingIsWritten)
{
    // The first three names escape through ".." or an absolute path. The last two stay inside the
    // folder but name a target or culture the project lacks.
    const HostileCase cases[] = {
        {"../../Config/DefaultGame.ini", "its name leads outside the localization folder"},
        {"/tmp/parlo_restore_escape.txt", "its name leads outside the localization folder"},
        {"Game/../../../Config/DefaultGame.ini", "its name leads outside the localization folder"},
        {"Config/DefaultGame.ini", "the project has no Game target named 'Config' (its Game targets: Game)"},
        {"Game/xx/Game.archive", "target Game has no culture 'xx'"},
    };
    // Cleared first so that a leftover from an earlier run cannot make the existence checks below
    // fail.
    fs::remove("/tmp/parlo_restore_escape.txt");
    const std::map<std::string, std::string> before = ProjectFiles();
    // The archive lies outside the project, so it is given with --file. The same path is rewritten
    // on each iteration.
    const fs::path hostile = fs::path(dir_.Path()) / "hostile.zip";
    for (const HostileCase& c : cases)
    {
        // A valid de member is paired with each bad one: a refusal must stop that valid member
        // from being written too.
        WriteZip(hostile, {{"Game/de/Game.archive", "old de"}, {c.Member, "[Overwritten]\n"}});

        const RunResult result = Parlo({"restore", "--file", hostile.string(), "--yes"});

        EXPECT_EQ(result.ExitStatus, 3) << result.Output;
        EXPECT_THAT(result.Output, HasSubstr(std::string("  refused    ") + c.Member + ": " + c.Reason));
        EXPECT_EQ(ProjectFiles(), before) << c.Member;
        EXPECT_FALSE(fs::exists("/tmp/parlo_restore_escape.txt"));
        // No history folder appears, so the refusal happens before the command would save its own
        // backup.
        EXPECT_FALSE(fs::exists(History())) << "nothing saved, nothing restored";
    }
}

TEST_F(RestoreCommand, CompileAfterwardsRunsCompileTextWithTheBuiltInCommandlets)
{
    const std::string de = Original("Game/de/Game.archive");
    WriteZip(History() / "20260101T000000.000Z-12.zip", {{"Game/de/Game.archive", de}});
    // An extra newline makes the copy differ from the backup, so the restore has one file to write
    // back before compiling.
    WriteText(Localization("Game/de/Game.archive"), de + "\n");
    ASSERT_FALSE(fs::exists(Localization("Game/de/Game.locres")));

    // --compile runs CompileText after the restore, which is what produces the .locres file
    // checked below.
    const RunResult result = Parlo({"restore", "--yes", "--compile"});

    EXPECT_EQ(result.ExitStatus, 0) << result.Output;
    EXPECT_EQ(ReadFile(Localization("Game/de/Game.archive")), de);
    EXPECT_TRUE(fs::exists(Localization("Game/de/Game.locres"))) << result.Output;
    EXPECT_THAT(result.Output, HasSubstr("CompileText done"));
}

struct UsageCase
{
    std::vector<std::string> Args;
    int ExitStatus;
    const char* Says;
};

TEST_F(RestoreCommand, WrongUsageAndUnknownBackupsAreExplained)
{
    // Before any backup exists, a plain restore fails with status 2 and names the folder it looked
    // in.
    const RunResult empty = Parlo({"restore"});
    EXPECT_EQ(empty.ExitStatus, 2) << empty.Output;
    EXPECT_THAT(empty.Output, HasSubstr("no backups in " + History().string() + " yet"));
    EXPECT_THAT(Parlo({"restore", "--list"}).Output, HasSubstr("No backups in"));

    // The seeded backup holds only a de member, which is why the "--culture fr" case below finds
    // nothing selected in it.
    WriteZip(History() / "20260101T000000.000Z-12.zip", {{"Game/de/Game.archive", "old de"}});
    WriteText(fs::path(dir_.Path()) / "not-a-zip.zip", "text");
    const std::map<std::string, std::string> before = ProjectFiles();
    // Every misuse exits with status 2, except an existing file that is not an archive, which
    // exits with status 1.
    const UsageCase cases[] = {
        {{"restore", "--bogus"}, 2, "unknown option '--bogus'"},
        {{"restore", "12", "--file", "x.zip"}, 2, "either as RUN or with --file"},
        {{"restore", "12", "13"}, 2, "more than one backup named"},
        {{"restore", "--list", "12"}, 2, "--list takes no other option"},
        {{"restore", "--target"}, 2, "--target needs a value"},
        {{"restore", "4242"}, 2, "no backup of run or with the name '4242'"},
        {{"restore", "Saved/x.zip"}, 2, "give a path with --file"},
        {{"restore", "--target", "Nope"}, 2, "--target Nope: the project has no Game target of that name"},
        {{"restore", "--culture", "xx"}, 2, "--culture xx: no selected Game target has that culture"},
        {{"restore", "--culture", "fr"}, 2, "holds no localization file selected by --target/--culture"},
        {{"restore", "--file", dir_.File("missing.zip")}, 2, "there is no such file"},
        {{"restore", "--file", dir_.File("not-a-zip.zip")}, 1, "cannot be opened as a ZIP archive"},
    };
    for (const UsageCase& c : cases)
    {
        const RunResult result = Parlo(c.Args);
        EXPECT_EQ(result.ExitStatus, c.ExitStatus) << ::testing::PrintToString(c.Args) << "\n"
                                                   << result.Output;
        EXPECT_THAT(result.Output, HasSubstr(c.Says)) << ::testing::PrintToString(c.Args);
    }
    // None of the failing calls changed a project file.
    EXPECT_EQ(ProjectFiles(), before);

    // Called without --project: help needs no project and exits with status 0.
    const RunResult help = RunParlo({"restore", "--help"}, dir_.File("help.txt"));
    EXPECT_EQ(help.ExitStatus, 0);
    EXPECT_THAT(help.Output, HasSubstr("Exit status:"));
    EXPECT_THAT(help.Output, HasSubstr("--culture C"));
}

} // namespace
} // namespace parlo::testing
