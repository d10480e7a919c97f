/*
 * Exercises the built-in GatherText commandlet end to end, on temporary project folders on the
 * real disk. The tests check the manifest and archives it writes, translations kept by
 * ConditionArchive, the order the files already had, and that unchanged outputs keep both bytes
 * and modification time. They also cover read-only outputs, file-system refusals, and command-line
 * and script errors. FreshDir gives each test a folder of its own. DateBack and Snapshot together
 * show any rewrite, and ProblemCounter collects warnings and errors through a log sink while
 * registered. Tests built on the shared fixture project or the sample project skip themselves when
 * those folders are absent.
 */
#include "LocalizationTools/Commandlets/GatherTextRunner.h"

#include "EngineLayer/Core/ConfigFile.h"
#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Core/Utf8Path.h"
#include "EngineLayer/Testing/RecordingFileSystem.h"
#include "EngineLayer/Testing/TempDir.h"
#include "LocalizationTools/Commandlets/GatherDataSteps.h"
#include "LocalizationTools/Data/Archive.h"
#include "LocalizationTools/Data/Manifest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace parlo::loc
{
namespace
{

namespace fs = std::filesystem;

// A project outside the repository root. Tests that use it skip when it is absent, and they work
// on a writable copy made by CopyOfFixture.
const std::string kFixtureProject = PARLO_REPO_ROOT "/../shared/fixtures/ue426-lostconnection";

// The file system the commandlets and the tests' own reads and writes go through: the real disk.
testing::RecordingFileSystem& Disk()
{
    // A function-local static, built on first use and shared by every test that calls Disk().
    static testing::RecordingFileSystem disk;
    return disk;
}

fs::path FreshDir(const std::string& name)
{
    // The process id in the name keeps test processes that run side by side out of each other's
    // folders.
    const fs::path dir =
        fs::temp_directory_path() / ("parlo-gather-" + name + "-" + std::to_string(getpid()));
    testing::RemoveTestTree(Utf8PathText(dir)); // a folder an earlier run with this process id left
    fs::create_directories(dir);
    return dir;
}

void Write(const fs::path& path, const std::string& text)
{
    ASSERT_TRUE(Files::SaveText(path.string(), text)) << path;
}

// One line per key, "namespace|key|source|path". An entry with two keys, such as "Same" with KeyB
// and Key_A, gives two lines in the order ForEachEntry visits them.
std::vector<std::string> ManifestLines(const Manifest& m)
{
    std::vector<std::string> out;
    ForEachEntry(m.root,
                 [&](const std::string& ns, const ManifestEntry& e)
                 {
                     for (const ManifestKey& k : e.keys)
                     {
                         out.push_back(ns + "|" + k.key + "|" + e.source.text + "|" + k.path);
                     }
                 });
    return out;
}

// One line per entry, "namespace|key|source|translation". An empty translation leaves the line
// ending in '|', as in "Hud|Go|Back|".
std::vector<std::string> ArchiveLines(const Archive& a)
{
    std::vector<std::string> out;
    ForEachEntry(a.root, [&](const std::string& ns, const ArchiveEntry& e)
                 { out.push_back(ns + "|" + e.key + "|" + e.source.text + "|" + e.translation.text); });
    return out;
}

// Gathers *.h and *.cpp below Source except Source/ThirdParty, then writes the manifest, archives
// for en (native) and de, a word-count report and a conflict report.
const char kGatherScript[] = "[CommonSettings]\n"
                             "SourcePath=Content/Localization/Game\n"
                             "DestinationPath=Content/Localization/Game\n"
                             "ManifestName=Game.manifest\n"
                             "ArchiveName=Game.archive\n"
                             "NativeCulture=en\n"
                             "CulturesToGenerate=en\n"
                             "CulturesToGenerate=de\n"
                             "\n"
                             "[GatherTextStep0]\n"
                             "CommandletClass=GatherTextFromSource\n"
                             "SearchDirectoryPaths=%LOCPROJECTROOT%Source\n"
                             "ExcludePathFilters=Source/ThirdParty/*\n"
                             "FileNameFilters=*.h\n"
                             "FileNameFilters=*.cpp\n"
                             "ShouldGatherFromEditorOnlyData=false\n"
                             "\n"
                             "[GatherTextStep1]\n"
                             "CommandletClass=GenerateGatherManifest\n"
                             "\n"
                             "[GatherTextStep2]\n"
                             "CommandletClass=GenerateGatherArchive\n"
                             "\n"
                             "[GatherTextStep3]\n"
                             "CommandletClass=GenerateTextLocalizationReport\n"
                             "bWordCountReport=true\n"
                             "WordCountReportName=Game.csv\n"
                             "bConflictReport=true\n"
                             "ConflictReportName=Game_Conflicts.txt\n";

TEST(GatherText, GathersASourceTreeIntoManifestAndArchives)
{
    const fs::path project = FreshDir("tree");
    Write(project / "Game.uproject", "{\"FileVersion\": 3}");
    Write(project / "Config/Localization/Game_Gather.ini", kGatherScript);
    Write(project / "Source/Game/Menu.cpp", "#define LOCTEXT_NAMESPACE \"Menu\"\n"
                                            "FText Back() { return LOCTEXT(\"Back\", \"Back\"); }\n"
                                            "FText Quit() { return LOCTEXT(\"Quit\", \"Quit game\"); }\n"
                                            "FText Again() { return LOCTEXT(\"Back\", \"Go back\"); }\n"
                                            "#undef LOCTEXT_NAMESPACE\n");
    Write(project / "Source/Game/Hud.h",
          "inline FText Ammo() { return NSLOCTEXT(\"Hud\", \"Ammo\", \"Ammo\"); }\n"
          "inline FText Go() { return NSLOCTEXT(\"Hud\", \"Go\", \"Back\"); }\n");
    Write(project / "Source/Game/Notes.txt", "NSLOCTEXT(\"Hud\", \"Txt\", \"not a source file\")");
    Write(project / "Source/ThirdParty/Lib.h", "NSLOCTEXT(\"Lib\", \"X\", \"excluded\")");
    // A manifest from an earlier gather, in the engine's order: a source text that is gone and an
    // asset text (kept).
    Manifest old;
    FindOrAddNamespace(old.root, "Menu")
        .children.push_back(ManifestEntry{{"Old", Json::object()},
                                          {{"Removed", "Source/Game/Menu.cpp - line 9", Json::object()}},
                                          Json::object()});
    // The manifest's Menu/Old points at Menu.cpp, which this gather reads and no longer finds
    // there, so it is dropped. Ui/PlayButton comes from an asset path the source gather cannot
    // see, so it is kept.
    FindOrAddNamespace(old.root, "Ui")
        .children.push_back(ManifestEntry{{"Play", Json::object()},
                                          {{"PlayButton", "/Game/UI/Menu.Menu", Json::object()}},
                                          Json::object()});
    ASSERT_TRUE(
        WriteManifest(Disk(), (project / "Content/Localization/Game/Game.manifest").string(), old).ok());
    // A German archive with one translation.
    Archive de;
    FindOrAddNamespace(de.root, "Hud")
        .children.push_back(
            ArchiveEntry{{"Ammo", Json::object()}, {"Munition", Json::object()}, "Ammo", Json::object()});
    ASSERT_TRUE(
        WriteArchive(Disk(), (project / "Content/Localization/Game/de/Game.archive").string(), de).ok());

    // Mixed-case switches ("-run=gathertext", "-CONFIG=") and a quoted config path exercise the
    // case-blind matching and Unquote.
    const int code = RunCommandletCommandLine(
        Disk(), {(project / "Game.uproject").string(), "-run=gathertext",
                 "-CONFIG=\"" + (project / "Config/Localization/Game_Gather.ini").string() + "\"",
                 "-unattended", "-nopause", "-EnableSCC", "-DisableSCCSubmit"});
    ASSERT_EQ(code, 0);

    const std::string folder = (project / "Content/Localization/Game").string();
    Result<Manifest> readManifest = ReadManifest(Disk(), folder + "/Game.manifest");
    ASSERT_TRUE(readManifest.ok()) << readManifest.status().ToString();
    Manifest& manifest = *readManifest;
    EXPECT_EQ(ManifestLines(manifest), (std::vector<std::string>{
                                           "Hud|Ammo|Ammo|Source/Game/Hud.h - line 1",
                                           "Hud|Go|Back|Source/Game/Hud.h - line 2",
                                           "Menu|Back|Back|Source/Game/Menu.cpp - line 2",
                                           "Menu|Quit|Quit game|Source/Game/Menu.cpp - line 3",
                                           "Ui|PlayButton|Play|/Game/UI/Menu.Menu",
                                       }));
    Result<Archive> readEn = ReadArchive(Disk(), folder + "/en/Game.archive");
    ASSERT_TRUE(readEn.ok()) << readEn.status().ToString();
    Archive& en = *readEn;
    // en is the native culture, so every entry's translation is its source, including the kept
    // asset text Play.
    EXPECT_EQ(ArchiveLines(en),
              (std::vector<std::string>{"Hud|Ammo|Ammo|Ammo", "Hud|Go|Back|Back", "Menu|Back|Back|Back",
                                        "Menu|Quit|Quit game|Quit game", "Ui|PlayButton|Play|Play"}));
    Result<Archive> readDeAfter = ReadArchive(Disk(), folder + "/de/Game.archive");
    ASSERT_TRUE(readDeAfter.ok()) << readDeAfter.status().ToString();
    Archive& deAfter = *readDeAfter;
    // Hud/Ammo keeps "Munition" because its source is unchanged. Every other entry is new to de
    // and gets an empty translation.
    EXPECT_EQ(ArchiveLines(deAfter),
              (std::vector<std::string>{"Hud|Ammo|Ammo|Munition", "Hud|Go|Back|", "Menu|Back|Back|",
                                        "Menu|Quit|Quit game|", "Ui|PlayButton|Play|"}));
    // The files are in the engine's form.
    const auto bytes = Files::LoadBytes(folder + "/de/Game.archive");
    ASSERT_TRUE(bytes.has_value());
    // The file must hold exactly the UTF-16LE encoding, with BOM, of the archive's text.
    EXPECT_EQ(*bytes, EncodeUtf16LeWithBom(ArchiveToText(deAfter)));

    const std::string conflicts = Files::LoadText(folder + "/Game_Conflicts.txt").value_or("missing");
    EXPECT_NE(conflicts.find("\"Menu\", key \"Back\": \"Back\" and \"Go back\""), std::string::npos)
        << conflicts;
    const std::string csv = Files::LoadText(folder + "/Game.csv").value_or("");
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), "Date/Time,Word Count,en,de\n");
    // Words by text: Ammo 1, Back 1, Back 1, Quit game 2, Play 1, total 6. en counts 6 since every
    // native entry is translated. de counts 1, the single word of Ammo, its only translated entry.
    EXPECT_NE(csv.find(",6,6,1\n"), std::string::npos) << csv; // Ammo, Back, Back, Quit game, Play
    fs::remove_all(project);
}

// K1's source is unchanged, so it keeps Gleich and its extra "Optional" field. K2's source
// changed, so the old "Changed"/"Alt" entry stays next to a new empty "Changed now". K3 is new and
// gets an empty translation. K8 has left the manifest but is translated, so it stays. K9 has left
// and is untranslated, so it goes. New entries take their place by source text: "Brand new" before
// "Changed", "Changed now" right after it.
TEST(GatherText, ConditioningKeepsEveryTranslation)
{
    Manifest manifest;
    auto add = [&](const char* ns, const char* source, const char* key)
    {
        ManifestNamespace& node = FindOrAddNamespace(manifest.root, ns);
        node.children.push_back(
            ManifestEntry{{source, Json::object()}, {{key, "p", Json::object()}}, Json::object()});
    };
    add("A", "Same", "K1");
    add("A", "Changed now", "K2");
    add("A", "Brand new", "K3");
    SortManifest(manifest);
    Archive existing;
    auto entry = [](const char* source, const char* translation, const char* key)
    {
        return ArchiveEntry{
            {source, Json::object()}, {translation, Json::object()}, key, Json::object({{"Optional", true}})};
    };
    // In the order the engine writes an archive: by source text.
    FindOrAddNamespace(existing.root, "A").children = {
        entry("Changed", "Alt", "K2"), entry("Gone", "Gone", "K8"), entry("Same", "Gleich", "K1"),
        entry("Untranslated", "", "K9")};
    const Archive conditioned = ConditionArchive(manifest, existing, false);
    EXPECT_EQ(ArchiveLines(conditioned),
              (std::vector<std::string>{"A|K3|Brand new|", "A|K2|Changed|Alt", "A|K2|Changed now|",
                                        "A|K8|Gone|Gone", "A|K1|Same|Gleich"}));
    EXPECT_EQ(FindArchiveEntry(conditioned, "A", "K1")->extra["Optional"], true);

    // For the native culture, K8 goes because its translation "Gone" only repeats its source. New
    // entries K2 "Changed now" and K3 take their source as translation. K9 goes as before.
    const Archive native = ConditionArchive(manifest, existing, true);
    EXPECT_EQ(ArchiveLines(native),
              (std::vector<std::string>{"A|K3|Brand new|Brand new", "A|K2|Changed|Alt",
                                        "A|K2|Changed now|Changed now", "A|K1|Same|Gleich"}));
    // Conditioning twice changes nothing.
    EXPECT_EQ(ArchiveToText(ConditionArchive(manifest, conditioned, false)), ArchiveToText(conditioned));
}

// A copy of the fixture project that its owner may change (the shared fixtures have no write bits).
fs::path CopyOfFixture(const std::string& name)
{
    // fs::copy keeps the fixture's modes, so write permission for the owner is added to every file
    // and folder copied.
    const fs::path project = FreshDir(name);
    fs::copy(kFixtureProject, project, fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(project))
    {
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    }
    return project;
}

// Every file below a folder: its bytes, mode and modification time, by relative path.
struct FileState
{
    // The file's whole content, compared byte for byte.
    std::vector<uint8_t> bytes;
    fs::perms mode;
    // After DateBack, a rewrite with the same bytes still shows here, because the write sets the
    // current time.
    fs::file_time_type modified;

    // The defaulted comparison covers bytes, mode and time, so a copy, a chmod or a rewrite each
    // make two states differ.
    bool operator==(const FileState&) const = default;
};

// Keys are paths relative to `folder` with forward slashes, e.g. "ru/Game.archive" when taken at
// the Game folder. Only regular files are recorded, and value() throws if a file cannot be read.
std::map<std::string, FileState> Snapshot(const fs::path& folder)
{
    std::map<std::string, FileState> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        if (entry.is_regular_file())
        {
            files[fs::relative(entry.path(), folder).generic_string()] =
                FileState{Files::LoadBytes(entry.path().string()).value(), entry.status().permissions(),
                          entry.last_write_time()};
        }
    }
    return files;
}

// Dates every file below the folder far back, so that a rewrite would show in its time.
void DateBack(const fs::path& folder)
{
    // 24 * 365 * 10 hours is about ten years back. Any write during the test gives a time far from
    // this one.
    const fs::file_time_type longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 10);
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        if (entry.is_regular_file())
        {
            fs::last_write_time(entry.path(), longAgo);
        }
    }
}

// Collects the warnings and errors logged while it is installed.
class ProblemCounter : public LogSink
{
public:
    // Verbosities at or below Warning count as problems, so Display lines such as "Executing ..."
    // are not collected.
    void Write(const LogCategory&, LogVerbosity verbosity, std::string_view message) override
    {
        if (verbosity <= LogVerbosity::Warning)
        {
            // The mutex guards problems_ between Write and Problems.
            std::lock_guard<std::mutex> lock(mutex_);
            problems_.emplace_back(message);
        }
    }
    // Returns a copy taken under the lock, so callers never hold a reference into problems_.
    std::vector<std::string> Problems()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return problems_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> problems_;
};

// The relative -config path is resolved against the project folder by RunCommandletCommandLine,
// provided the current folder holds no file at that path.
int RunScript(const fs::path& project, const char* script)
{
    return RunCommandletCommandLine(Disk(),
                                    {(project / "LostConnection.uproject").string(), "-run=GatherText",
                                     std::string("-config=Config/Localization/") + script, "-unattended",
                                     "-nopause", "-EnableSCC", "-DisableSCCSubmit"});
}

TEST(GatherText, FixtureGatherKeepsItsDataAndAddsAReportRow)
{
    if (!fs::is_directory(kFixtureProject))
    {
        GTEST_SKIP() << "fixtures not present at " << kFixtureProject;
    }
    // Works on a copy, since the run writes into the project.
    const fs::path project = CopyOfFixture("fixture");
    const fs::path game = project / "Content/Localization/Game";
    const std::string csvBefore = Files::LoadText((game / "Game.csv").string()).value();

    // Its gather script has an asset step (kept with a warning), then manifest, archives, report.
    ASSERT_EQ(RunGatherTextScript(Disk(), project / "Config/Localization/Game_Gather.ini", project,
                                  "2030.01.02-03.04.05"),
              0);
    for (const char* file : {"Game.manifest", "en/Game.archive", "ru/Game.archive"})
    {
        SCOPED_TRACE(file);
        EXPECT_EQ(Files::LoadBytes((game / file).string()),
                  Files::LoadBytes(kFixtureProject + "/Content/Localization/Game/" + file));
    }
    // The run appends exactly one row, dated by the timestamp passed in. 96 words are counted for
    // the source and for both cultures.
    EXPECT_EQ(Files::LoadText((game / "Game.csv").string()), csvBefore + "2030.01.02-03.04.05,96,96,96\n");
    // An empty conflict report means no key was gathered with two sources.
    EXPECT_EQ(Files::LoadText((game / "Game_Conflicts.txt").string()), "");

    // Its compile script through the runner reproduces the engine's compiled files.
    ASSERT_EQ(
        RunCommandletCommandLine(Disk(), {(project / "LostConnection.uproject").string(), "-run=GatherText",
                                          "-config=Config/Localization/Game_Compile.ini"}),
        0);
    for (const char* file : {"en/Game.locres", "ru/Game.locres", "Game.locmeta"})
    {
        EXPECT_EQ(Files::LoadBytes((game / file).string()),
                  Files::LoadBytes(kFixtureProject + "/Content/Localization/Game/" + file))
            << file;
    }
    fs::remove_all(project);
}

// Gathering, compiling and reporting an unchanged project, twice, touches no file but the word-count
// report, which gains one row per report: the engine's manifest, archives, compiled files and
// scripts keep their bytes and their modification times.
TEST(GatherText, FixtureRunsChangeNothingButTheWordCountReport)
{
    if (!fs::is_directory(kFixtureProject))
    {
        GTEST_SKIP() << "fixtures not present at " << kFixtureProject;
    }
    const fs::path project = CopyOfFixture("unchanged");
    // Dating every file back before the snapshot makes any rewrite visible in its modification
    // time.
    DateBack(project);
    std::map<std::string, FileState> before = Snapshot(project);
    const std::string csv = "Content/Localization/Game/Game.csv";
    const std::string csvBefore(before[csv].bytes.begin(), before[csv].bytes.end());
    for (int round = 0; round < 2; ++round)
    {
        for (const char* script : {"Game_Gather.ini", "Game_Compile.ini", "Game_GenerateReports.ini"})
        {
            EXPECT_EQ(RunScript(project, script), 0) << script;
        }
    }
    std::map<std::string, FileState> after = Snapshot(project);
    const std::string csvAfter(after[csv].bytes.begin(), after[csv].bytes.end());
    // rfind at position 0 returning 0 means the new report starts with the whole old one, so rows
    // were only appended.
    ASSERT_EQ(csvAfter.rfind(csvBefore, 0), 0u);
    const std::string added = csvAfter.substr(csvBefore.size());
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 4) << added; // two gathers, two reports
    // The report is the one file expected to change, so it is left out of the file-by-file
    // comparison.
    before.erase(csv);
    after.erase(csv);
    for (const auto& [file, state] : before)
    {
        SCOPED_TRACE(file);
        ASSERT_TRUE(after.count(file));
        EXPECT_TRUE(after[file].bytes == state.bytes);
        EXPECT_TRUE(after[file].modified == state.modified);
    }
    // Equal sizes also mean the runs created no new file.
    EXPECT_EQ(after.size(), before.size());
    fs::remove_all(project);
}

// A file that source control has not checked out (no write bits) is never replaced by a commandlet.
// One that would not change is no failure; one that would is left as it is, the step goes on with
// its other outputs and the run fails with an error that names the file.
TEST(GatherText, ReadOnlyOutputsAreLeftAsTheyAreAndNamed)
{
    if (!fs::is_directory(kFixtureProject))
    {
        GTEST_SKIP() << "fixtures not present at " << kFixtureProject;
    }
    // Each case makes one output read-only before running one script, optionally after changing
    // the project so that output would change.
    struct Case
    {
        const char* name;
        const char* script;
        const char* readOnly; // below Content/Localization/Game
        std::function<void(const fs::path& game)> change;
        int exitCode;
        std::vector<std::string> written; // other outputs written all the same
    };
    // Adds a Common/Cancel entry with an asset path to the manifest. The gather keeps such
    // entries, so the archives would gain a text they lack.
    const auto addText = [](const fs::path& game)
    {
        Result<Manifest> readManifest = ReadManifest(Disk(), (game / "Game.manifest").string());
        ASSERT_TRUE(readManifest.ok()) << readManifest.status().ToString();
        Manifest& manifest = *readManifest;
        FindOrAddNamespace(manifest.root, "Common")
            .children.push_back(
                ManifestEntry{{"Cancel", Json::object()},
                              {{"CancelButtonText", "/Game/UI/Common.Common", Json::object()}},
                              Json::object()});
        SortManifest(manifest);
        ASSERT_TRUE(WriteManifest(Disk(), (game / "Game.manifest").string(), manifest).ok());
    };
    // Wraps every ru translation in brackets, so compiling would produce a different ru .locres.
    const auto retranslate = [](const fs::path& game)
    {
        Result<Archive> readRu = ReadArchive(Disk(), (game / "ru/Game.archive").string());
        ASSERT_TRUE(readRu.ok()) << readRu.status().ToString();
        Archive& ru = *readRu;
        ForEachEntryMutable(ru.root, [](const std::string&, ArchiveEntry& entry)
                            { entry.translation.text = "[" + entry.translation.text + "]"; });
        ASSERT_TRUE(WriteArchive(Disk(), (game / "ru/Game.archive").string(), ru).ok());
    };
    // An unchanged read-only output is no failure (exit 0). One that would change is left as it
    // is, exit 1, and the other outputs are still written, like en/Game.archive. The word-count
    // report gains a row on every report, so a read-only one always fails. A read-only manifest
    // that already holds the added text would not change, and both archives still gain the text.
    const std::vector<Case> cases = {
        {"an unchanged read-only archive", "Game_Gather.ini", "ru/Game.archive", nullptr, 0, {}},
        {"an unchanged read-only .locres", "Game_Compile.ini", "ru/Game.locres", nullptr, 0, {}},
        {"an archive that would gain a text",
         "Game_Gather.ini",
         "ru/Game.archive",
         addText,
         1,
         {"en/Game.archive"}},
        {"a .locres that would change", "Game_Compile.ini", "ru/Game.locres", retranslate, 1, {}},
        {"the word-count report", "Game_GenerateReports.ini", "Game.csv", nullptr, 1, {}},
        {"a read-only manifest that already holds the new text",
         "Game_Gather.ini",
         "Game.manifest",
         addText,
         0,
         {"en/Game.archive", "ru/Game.archive"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path project = CopyOfFixture("readonly");
        const fs::path game = project / "Content/Localization/Game";
        if (c.change)
        {
            c.change(game);
        }
        // Replaces the mode with read bits only, so every write bit is removed.
        fs::permissions(game / c.readOnly,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        DateBack(project);
        const std::map<std::string, FileState> before = Snapshot(game);
        auto problems = std::make_shared<ProblemCounter>();
        {
            // The sink is registered only while the script runs, so the test's own reads and
            // writes are not counted.
            LogSinkRegistration registration(problems);
            EXPECT_EQ(RunScript(project, c.script), c.exitCode);
        }
        const std::map<std::string, FileState> after = Snapshot(game);
        // The read-only output keeps its bytes, mode and time whatever the exit code.
        EXPECT_TRUE(after.at(c.readOnly) == before.at(c.readOnly));
        for (const std::string& file : c.written)
        {
            EXPECT_FALSE(after.at(file).bytes == before.at(file).bytes) << file;
        }
        const std::string expected =
            "cannot write " + (game / c.readOnly).generic_string() + ": the file is read-only";
        const std::vector<std::string> logged = problems->Problems();
        const bool named =
            std::any_of(logged.begin(), logged.end(),
                        [&](const std::string& line) { return line.find(expected) != std::string::npos; });
        // The "cannot write ... read-only" error appears exactly when the run fails.
        EXPECT_EQ(named, c.exitCode != 0) << ::testing::PrintToString(logged);
        testing::RemoveTestTree(Utf8PathText(project));
    }
}

// The engine orders what it writes by its own comparison of texts and keys, which need not be ours
// (here "Ab" before "A_B", "KeyB" before "Key_A"). Gathering an unchanged project writes its files
// back byte for byte; a new text is merged in at its sorted place.
TEST(GatherText, GatheringKeepsTheOrderTheFilesHad)
{
    const fs::path project = FreshDir("order");
    Write(project / "Game.uproject", "{\"FileVersion\": 3}");
    Write(
        project / "Config/Localization/Game_Gather.ini",
        "[CommonSettings]\nSourcePath=Content/Localization/Game\nDestinationPath=Content/Localization/Game\n"
        "ManifestName=Game.manifest\nArchiveName=Game.archive\nNativeCulture=en\nCulturesToGenerate=en\n"
        "CulturesToGenerate=de\n\n[GatherTextStep0]\nCommandletClass=GatherTextFromSource\n"
        "SearchDirectoryPaths=Source\nFileNameFilters=*.cpp\n\n[GatherTextStep1]\n"
        "CommandletClass=GenerateGatherManifest\n\n[GatherTextStep2]\nCommandletClass="
        "GenerateGatherArchive\n");
    // Every key gets an asset path, so the source gather, which finds nothing below Source at
    // first, keeps all these entries.
    const auto manifestEntry = [](const char* source, std::vector<const char*> keys)
    {
        ManifestEntry entry{{source, Json::object()}, {}, Json::object()};
        for (const char* key : keys)
        {
            entry.keys.push_back({key, std::string("/Game/UI/Menu.Menu:") + key, Json::object()});
        }
        return entry;
    };
    Manifest manifest;
    FindOrAddNamespace(manifest.root, "Hud").children = {manifestEntry("Ammo", {"Ammo"})};
    FindOrAddNamespace(manifest.root, "Menu").children = {
        manifestEntry("Ab", {"K1"}), manifestEntry("A_B", {"K2"}), manifestEntry("Same", {"KeyB", "Key_A"})};
    const fs::path game = project / "Content/Localization/Game";
    ASSERT_TRUE(WriteManifest(Disk(), (game / "Game.manifest").string(), manifest).ok());
    // Archives are built in the manifest's order: en translates each text as itself, de as "de:"
    // plus the source.
    for (const char* culture : {"en", "de"})
    {
        Archive archive;
        ForEachEntry(manifest.root,
                     [&](const std::string& ns, const ManifestEntry& entry)
                     {
                         for (const ManifestKey& key : entry.keys)
                         {
                             const std::string translation =
                                 culture == std::string("en") ? entry.source.text : "de:" + entry.source.text;
                             FindOrAddNamespace(archive.root, ns)
                                 .children.push_back(
                                     {entry.source, {translation, Json::object()}, key.key, Json::object()});
                         }
                     });
        ASSERT_TRUE(WriteArchive(Disk(), (game / culture / "Game.archive").string(), archive).ok());
    }
    // Creates the search folder, which holds no files until the second run.
    fs::create_directories(project / "Source");
    const std::map<std::string, FileState> before = Snapshot(game);

    ASSERT_EQ(RunGatherTextScript(Disk(), project / "Config/Localization/Game_Gather.ini", project,
                                  "2030.01.02-03.04.05"),
              0);
    const std::map<std::string, FileState> after = Snapshot(game);
    // The first run gathers nothing new, so every file must come back byte for byte in the order
    // written above.
    for (const auto& [file, state] : before)
    {
        EXPECT_TRUE(after.at(file).bytes == state.bytes) << file;
    }

    // Adds Menu/K3 with source "B". It goes in by source text after "A_B" and before "Same", and
    // the existing entries keep their relative order. In de it gets an empty translation.
    Write(project / "Source/Menu.cpp", "FText B() { return NSLOCTEXT(\"Menu\", \"K3\", \"B\"); }\n");
    ASSERT_EQ(RunGatherTextScript(Disk(), project / "Config/Localization/Game_Gather.ini", project,
                                  "2030.01.02-03.04.05"),
              0);
    Result<Manifest> readGathered = ReadManifest(Disk(), (game / "Game.manifest").string());
    ASSERT_TRUE(readGathered.ok()) << readGathered.status().ToString();
    Manifest& gathered = *readGathered;
    EXPECT_EQ(ManifestLines(gathered),
              (std::vector<std::string>{
                  "Hud|Ammo|Ammo|/Game/UI/Menu.Menu:Ammo", "Menu|K1|Ab|/Game/UI/Menu.Menu:K1",
                  "Menu|K2|A_B|/Game/UI/Menu.Menu:K2", "Menu|K3|B|Source/Menu.cpp - line 1",
                  "Menu|KeyB|Same|/Game/UI/Menu.Menu:KeyB", "Menu|Key_A|Same|/Game/UI/Menu.Menu:Key_A"}));
    Result<Archive> readDe = ReadArchive(Disk(), (game / "de/Game.archive").string());
    ASSERT_TRUE(readDe.ok()) << readDe.status().ToString();
    Archive& de = *readDe;
    EXPECT_EQ(ArchiveLines(de),
              (std::vector<std::string>{"Hud|Ammo|Ammo|de:Ammo", "Menu|K1|Ab|de:Ab", "Menu|K2|A_B|de:A_B",
                                        "Menu|K3|B|", "Menu|KeyB|Same|de:Same", "Menu|Key_A|Same|de:Same"}));
    fs::remove_all(project);
}

TEST(GatherText, SampleProjectRunsAllThreeScriptsWithoutAWarning)
{
    const fs::path sample = PARLO_REPO_ROOT "/Examples/SampleGame";
    if (!fs::exists(sample / "Config/Localization/Game_Gather.ini"))
    {
        GTEST_SKIP() << "no sample project scripts at " << sample;
    }
    // Works on a copy, since the scripts write into the project.
    const fs::path project = FreshDir("sample");
    fs::copy(sample, project, fs::copy_options::recursive);
    const std::string uproject = (project / "SampleGame.uproject").string();
    const std::string csvBefore =
        Files::LoadText((project / "Content/Localization/Game/Game.csv").string()).value_or("");
    // How many rows the report already has, which the count at the end is checked against.
    const long linesBefore = std::count(csvBefore.begin(), csvBefore.end(), '\n');
    auto counter = std::make_shared<ProblemCounter>();
    LogSinkRegistration registration(counter);
    for (const char* script : {"Game_Gather.ini", "Game_Compile.ini", "Game_GenerateReports.ini"})
    {
        EXPECT_EQ(RunCommandletCommandLine(Disk(),
                                           {uproject, "-run=GatherText",
                                            "-config=" + (project / "Config/Localization" / script).string(),
                                            "-unattended", "-nopause", "-EnableSCC", "-DisableSCCSubmit"}),
                  0)
            << script;
    }
    // Not even a warning is allowed, so every step of the sample scripts must be built in.
    EXPECT_EQ(counter->Problems(), std::vector<std::string>{});

    const Result<std::vector<uint8_t>> compileBytes =
        Disk().ReadFile((project / "Config/Localization/Game_Compile.ini").string());
    ASSERT_TRUE(compileBytes.ok()) << compileBytes.status().ToString();
    const ConfigFile compile = ConfigFile::FromBytes(*compileBytes);
    // The cultures are read from the compile script itself, so the check follows whatever cultures
    // the sample project lists.
    const std::vector<std::string> cultures = compile.GetArray("CommonSettings", "CulturesToGenerate");
    ASSERT_FALSE(cultures.empty());
    const fs::path game = project / "Content/Localization/Game";
    for (const std::string& culture : cultures)
    {
        const auto locres = Files::LoadBytes((game / culture / "Game.locres").string());
        ASSERT_TRUE(locres.has_value()) << culture;
        // At least 17 bytes, so that index 16 below is in range.
        ASSERT_GE(locres->size(), 17u);
        EXPECT_EQ((*locres)[0], 0x0E);
        EXPECT_EQ((*locres)[16], 3); // version
    }
    EXPECT_TRUE(Files::Exists((game / "Game.locmeta").string()));
    // The gather and the report script each added a row (under a new header when there was none).
    const std::string csv = Files::LoadText((game / "Game.csv").string()).value_or("");
    // With no report before, the gather and report scripts write a header and two rows, 3 lines in
    // all. Otherwise they add two rows.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), linesBefore == 0 ? 3 : linesBefore + 2) << csv;
    fs::remove_all(project);
}

// A project in a folder named with a space and non-ASCII letters, given as UTF-8 as everywhere in
// parlo: the manifest names its source files relative to the project (on Windows a path made from
// plain text would be read in the ANSI code page and no longer lie inside the project).
TEST(GatherText, AProjectInAFolderWithNonAsciiLettersGetsProjectRelativeSourcePaths)
{
    // The folder name is given as UTF-8 bytes and turned into a path through Utf8Path, like every
    // path in these tests.
    const fs::path project = FreshDir("non-ascii") / Utf8Path("Spiel \xC3\x9C" "bersetzung \xE6\x97\xA5\xE6\x9C\xAC");
    const std::string projectText = Utf8PathText(project);
    ASSERT_TRUE(Files::SaveText(projectText + "/Game.uproject", "{\"FileVersion\": 3}"));
    ASSERT_TRUE(Files::SaveText(projectText + "/Config/Localization/Game_Gather.ini", kGatherScript));
    ASSERT_TRUE(Files::SaveText(projectText + "/Source/Game/Men\xC3\xBC.cpp",
                                "FText Back() { return NSLOCTEXT(\"Menu\", \"Back\", \"Back\"); }\n"));

    // The relative -config is resolved against the project folder, which comes from the project
    // file given as UTF-8.
    ASSERT_EQ(RunCommandletCommandLine(Disk(), {projectText + "/Game.uproject", "-run=GatherText",
                                                "-config=Config/Localization/Game_Gather.ini"}),
              0);
    Result<Manifest> manifest = ReadManifest(Disk(), projectText + "/Content/Localization/Game/Game.manifest");
    ASSERT_TRUE(manifest.ok()) << manifest.status().ToString();
    EXPECT_EQ(ManifestLines(*manifest),
              std::vector<std::string>{"Menu|Back|Back|Source/Game/Men\xC3\xBC.cpp - line 1"});
    // Removes the FreshDir folder above the project as well.
    fs::remove_all(project.parent_path());
}

// The commandlets read and write the project only through the file system they are given: a file
// the system refuses fails its step with the file's name and the system's reason and leaves what
// could not be read as it was; a source file or folder that cannot be read is skipped with a warning.
TEST(GatherText, FileSystemRefusalsNameTheFileAndTheReason)
{
    const fs::path project = FreshDir("refusals");
    const fs::path game = project / "Content/Localization/Game";
    const std::string script = (project / "Config/Localization/Game_Gather.ini").generic_string();
    // `pathSuffix` picks the file or folder the file system refuses, `errorNumber` is the errno it
    // reports, and `exitCode` is the run's expected result.
    struct Case
    {
        const char* name;
        FileOp op;
        std::string pathSuffix;
        int errorNumber;
        int exitCode;
        std::string problem;              // the one warning or error logged
        std::vector<std::string> written; // below Content/Localization/Game
        std::vector<std::string> notWritten;
    };
    // A failed write of de/Game.archive comes after the manifest and en archive were written, and
    // stops the run before the report step. An unreadable manifest fails step 1 before anything is
    // written. An unreadable report fails step 3 after the manifest and archives. An unreadable
    // source file or source folder only logs a warning and the run exits 0.
    const std::vector<Case> cases = {
        {"an archive that cannot be written",
         FileOp::Write,
         "de/Game.archive",
         EIO,
         1,
         "GatherTextStep2 (GenerateGatherArchive) failed: cannot write " +
             (game / "de/Game.archive").generic_string() + ": Input/output error",
         {"Game.manifest", "en/Game.archive"},
         {"Game.csv"}},
        {"a manifest that cannot be read",
         FileOp::Read,
         "Game.manifest",
         EACCES,
         1,
         "GatherTextStep1 (GenerateGatherManifest) failed: cannot read " + (game / "Game.manifest").generic_string() +
             ": Permission denied",
         {},
         {"Game.manifest", "en/Game.archive"}},
        {"a word-count report that cannot be read",
         FileOp::Read,
         "Game.csv",
         EACCES,
         1,
         "GatherTextStep3 (GenerateTextLocalizationReport) failed: cannot read " +
             (game / "Game.csv").generic_string() + ": Permission denied",
         {"Game.manifest", "en/Game.archive"},
         {"Game.csv"}},
        {"a source file that cannot be read",
         FileOp::Read,
         "Menu.cpp",
         EACCES,
         0,
         "cannot read " + (project / "Source/Game/Menu.cpp").generic_string() + ": Permission denied; skipped.",
         {"Game.manifest", "en/Game.archive", "Game.csv"},
         {}},
        {"a source folder that cannot be listed",
         FileOp::List,
         "/Source",
         EACCES,
         0,
         "Could not list " + (project / "Source").generic_string() + ": Permission denied; nothing gathered there.",
         {"en/Game.archive", "Game.csv"},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a new tree, because earlier cases wrote outputs into it.
        fs::remove_all(project);
        Write(project / "Game.uproject", "{\"FileVersion\": 3}");
        Write(script, kGatherScript);
        Write(project / "Source/Game/Menu.cpp",
              "FText Back() { return NSLOCTEXT(\"Menu\", \"Back\", \"Back\"); }\n");
        Manifest old;
        FindOrAddNamespace(old.root, "Ui")
            .children.push_back(ManifestEntry{{"Play", Json::object()},
                                              {{"PlayButton", "/Game/UI/Menu.Menu", Json::object()}},
                                              Json::object()});
        ASSERT_TRUE(WriteManifest(Disk(), (game / "Game.manifest").generic_string(), old).ok());
        Write(game / "Game.csv", "Date/Time,Word Count,en,de\n2020.01.01-00.00.00,1,1,0\n");

        // A new RecordingFileSystem per case, so Paths lists only this run's operations. The setup
        // above wrote through Disk() and Files instead.
        testing::RecordingFileSystem files;
        // Makes the file system refuse `op` for the case's path with the case's errno. For
        // example, "/Source" with List refuses the listing of the project's Source folder.
        files.FailWhen(c.op, c.pathSuffix, c.errorNumber);
        auto problems = std::make_shared<ProblemCounter>();
        {
            LogSinkRegistration registration(problems);
            EXPECT_EQ(RunGatherTextScript(files, script, project, "2030.01.02-03.04.05"), c.exitCode);
        }
        // Exactly one problem is logged. For a failed step it is the runner's "failed:" line,
        // which carries the step's status message.
        EXPECT_EQ(problems->Problems(), std::vector<std::string>{c.problem});
        const std::vector<std::string> reads = files.Paths(FileOp::Read);
        // The script itself must have been read through the given file system and not directly
        // from disk.
        EXPECT_NE(std::find(reads.begin(), reads.end(), script), reads.end())
            << "the script is read through it";
        const std::vector<std::string> writes = files.Paths(FileOp::Write);
        for (const std::string& file : c.written)
        {
            EXPECT_NE(std::find(writes.begin(), writes.end(), (game / file).generic_string()), writes.end()) << file;
        }
        for (const std::string& file : c.notWritten)
        {
            EXPECT_EQ(std::find(writes.begin(), writes.end(), (game / file).generic_string()), writes.end()) << file;
        }
    }
    fs::remove_all(project);
}

TEST(GatherText, CommandLineAndScriptErrors)
{
    // Covers a quoted project file, mixed-case -Run and -ENABLESCC, and a quoted config path with
    // a space.
    const Result<CommandletCommandLine> parsed = ParseCommandletCommandLine(
        {"\"P.uproject\"", "-Run=GatherText", "-config=\"C:/a b/x.ini\"", "-ENABLESCC"});
    ASSERT_TRUE(parsed.ok()) << parsed.status().ToString();
    EXPECT_EQ(parsed->projectFile, "P.uproject");
    EXPECT_EQ(parsed->run, "GatherText");
    EXPECT_EQ(parsed->config, "C:/a b/x.ini");
    EXPECT_TRUE(parsed->enableScc);
    EXPECT_FALSE(parsed->disableSccSubmit);
    EXPECT_EQ(ParseCommandletCommandLine({"-config=x.ini"}).status(),
              Status::InvalidArgument("missing -run=GatherText"));
    EXPECT_EQ(ParseCommandletCommandLine({"-run=GatherText"}).status(),
              Status::InvalidArgument("missing -config=\"<script.ini>\""));
    EXPECT_EQ(
        ParseCommandletCommandLine({"a.uproject", "b.uproject", "-run=GatherText", "-config=x"}).status(),
        Status::InvalidArgument("more than one project file: a.uproject, b.uproject"));

    const fs::path project = FreshDir("errors");
    Write(project / "P.uproject", "{}");
    const std::string uproject = (project / "P.uproject").string();
    // An unknown -run, a missing script and a missing project file are each bad input (exit 2)
    // before any step runs.
    EXPECT_EQ(RunCommandletCommandLine(Disk(), {uproject, "-run=ResavePackages", "-config=x.ini"}), 2);
    EXPECT_EQ(RunCommandletCommandLine(Disk(), {uproject, "-run=GatherText", "-config=missing.ini"}), 2);
    EXPECT_EQ(RunCommandletCommandLine(
                  Disk(), {(project / "Nope.uproject").string(), "-run=GatherText", "-config=x.ini"}),
              2);
    // InternationalizationExport is not built in, so RunStep fails the step and the run exits 1,
    // not 2.
    Write(project / "Config/Localization/Export.ini",
          "[GatherTextStep0]\nCommandletClass=InternationalizationExport\n");
    EXPECT_EQ(RunCommandletCommandLine(
                  Disk(), {uproject, "-run=GatherText", "-config=Config/Localization/Export.ini"}),
              1);
    // Class names compare without regard to case, as engine names do.
    Write(project / "Config/Localization/Meta.ini",
          "[GatherTextStep0]\nCommandletClass=GatherTextFromMetadata\n");
    // "GatherTextFromMetadata" matches GatherTextFromMetaData without regard to case. It only
    // warns, so the run exits 0.
    EXPECT_EQ(RunCommandletCommandLine(Disk(),
                                       {uproject, "-run=GatherText", "-config=Config/Localization/Meta.ini"}),
              0);
    // No [GatherTextStep0] section, so bad input (exit 2).
    Write(project / "Config/Localization/NoSteps.ini", "[CommonSettings]\nSourcePath=x\n");
    EXPECT_EQ(RunCommandletCommandLine(
                  Disk(), {uproject, "-run=GatherText", "-config=Config/Localization/NoSteps.ini"}),
              2);
    // The compile step fails (exit 1) when the manifest is missing, and says so.
    Write(
        project / "Config/Localization/Compile.ini",
        "[CommonSettings]\nSourcePath=Content/Localization/Game\nDestinationPath=Content/Localization/Game\n"
        "ManifestName=Game.manifest\nArchiveName=Game.archive\nResourceName=Game.locres\nNativeCulture=en\n"
        "CulturesToGenerate=en\n[GatherTextStep0]\nCommandletClass=GenerateTextLocalizationResource\n");
    EXPECT_EQ(RunCommandletCommandLine(
                  Disk(), {uproject, "-run=GatherText", "-config=Config/Localization/Compile.ini"}),
              1);
    // Without a project file the project is the folder that holds Config/Localization.
    CommandletCommandLine noProject;
    noProject.config = (project / "Config/Localization/Compile.ini").string();
    // The script lies in Config/Localization, so the project is two folders up from it.
    EXPECT_EQ(ProjectDirFor(noProject, noProject.config), project);
    fs::remove_all(project);
}

} // namespace
} // namespace parlo::loc
