/*
 * Checks the localization script writers against what they promise. It covers where a target's
 * three scripts go, and that the generated gather, compile and report scripts say what the
 * engine's own scripts say. It also covers how gather steps are numbered and filters rooted, and
 * how manifest dependencies are either worked out or kept from the script on disk. For WriteScript
 * it checks that a file keeps its encoding and line ends, and that equal or read-only files are
 * left alone. Each test builds a project in a temporary folder, generates through the real disk
 * adapter and reads results back through ConfigFile. Tests that need the shared engine fixtures
 * skip themselves when the fixtures folder is not found.
 */
#include "EngineLayer/Headless/IniLocalizationSettings.h"
#include "EngineLayer/Headless/DiskFiles/DiskFileSystem.h"
#include "EngineLayer/Localization/LocalizationTargets.h"

#include "EngineLayer/Core/ConfigFile.h"
#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Testing/FakeLocalizationSettings.h"
#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace parlo
{
namespace
{

// The disk, through the port's adapter.
IFileSystem& Disk()
{
    // A function-local static, so every test shares one adapter, built on first use.
    static DiskFileSystem files;
    return files;
}

namespace Script = LocalizationConfigurationScript;
using testing::MakeTarget;
using testing::TempDir;
using testing::TempProject;

// Generated scripts end lines with CRLF while fixture files may not, so comparing with every
// carriage return removed checks the content alone.
std::string WithoutCr(std::string text)
{
    std::erase(text, '\r');
    return text;
}

// The bytes of ASCII text stored as UTF-16LE with a byte-order mark.
std::string Utf16(std::string_view ascii)
{
    // Only right for ASCII input: each char becomes its byte followed by a zero byte, so "ab"
    // gives FF FE 61 00 62 00. Callers that splice two results drop the second one's two mark
    // bytes with substr(2).
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii)
    {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// Whole seconds are enough, as DateBack sets a whole-second time. A failing stat is reported as a
// test failure and the zeroed struct's time is returned.
time_t ModifiedSeconds(const std::string& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mtim.tv_sec;
}

// Dates the file far back, so that any write would show in its modification time.
void DateBack(const std::string& path)
{
    // Both entries utimensat takes (access and modification time) get the same fixed value, which
    // the tests later compare against ModifiedSeconds.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Reads the CommandletClass of GatherTextStep0, 1, 2 and so on, stopping at the first missing
// step. A gap in the numbering therefore cuts the list short and shows up as a mismatch.
std::vector<std::string> StepClasses(const std::string& text)
{
    const ConfigFile script = ConfigFile::FromText(text);
    std::vector<std::string> classes;
    for (int step = 0;; ++step)
    {
        const auto value = script.GetString("GatherTextStep" + std::to_string(step), "CommandletClass");
        if (!value)
        {
            break;
        }
        classes.push_back(*value);
    }
    return classes;
}

TEST(LocalizationScriptTest, ScriptPathsAreUnderTheProjectsConfigFolder)
{
    TempProject project;
    const ProjectPaths paths = project.Paths();
    // The target name becomes the file-name prefix, so each path is the project folder plus
    // Config/Localization/<Name>_<Kind>.ini.
    const LocalizationTargetSettings target = MakeTarget("Game", {"en"});
    EXPECT_EQ(Script::GetGatherTextConfigPath(paths, target),
              project.Path() + "Config/Localization/Game_Gather.ini");
    EXPECT_EQ(Script::GetCompileTextConfigPath(paths, target),
              project.Path() + "Config/Localization/Game_Compile.ini");
    EXPECT_EQ(Script::GetWordCountReportConfigPath(paths, target),
              project.Path() + "Config/Localization/Game_GenerateReports.ini");
}

// The engine wrote these three scripts for the real project's Game target; ours must say the same.
// The project and the engine are laid out as on the machine that wrote them, relative to each other
// (the gather script names the engine's manifests by a path relative to the project).
TEST(LocalizationScriptTest, ScriptsMatchTheOnesTheEngineWroteForTheSameTarget)
{
    const std::string fixtures = testing::FixturesDir();
    // An empty folder name means the fixtures were not found, and the test skips rather than
    // fails.
    if (fixtures.empty())
    {
        GTEST_SKIP() << "the shared engine fixtures are not beside the repository";
    }
    const std::string project = fixtures + "/ue426-lostconnection/";
    TempDir root;
    // Only the project file and its editor config are copied; the expected scripts stay in the
    // fixture and are compared as text.
    root.Write("Dev/LostConnection/LostConnection.uproject", "{}");
    root.Write("Dev/LostConnection/Config/DefaultEditor.ini",
               *Files::LoadText(project + "Config/DefaultEditor.ini"));
    // The engine folder exists but holds no BaseEditor.ini, so the target set comes from the
    // project's DefaultEditor.ini alone. The folder layout keeps the engine where it sits relative
    // to the project, which is what the relative manifest paths depend on.
    Files::MakeDirectories(root.File("Program Files/Epic Games/UE_4.26/Engine/Config"));
    ProjectPaths paths;
    paths.ProjectDir = root.File("Dev/LostConnection/");
    paths.ProjectFilePath = paths.ProjectDir + "LostConnection.uproject";
    paths.EngineDir = root.File("Program Files/Epic Games/UE_4.26/Engine/");

    const auto targets = IniLocalizationSettings(Disk(), paths).GetGameTargetSet();
    // The fixture config has exactly one Game target, and the checks below index it without a
    // guard.
    ASSERT_EQ(targets.size(), 1u);
    const LocalizationTargetSettings& game = targets[0];
    EXPECT_EQ(WithoutCr(Script::GenerateGatherTextConfigFile(Disk(), paths, game)),
              WithoutCr(*Files::LoadText(project + "Config/Localization/Game_Gather.ini")));
    EXPECT_EQ(WithoutCr(Script::GenerateCompileTextConfigFile(paths, game)),
              WithoutCr(*Files::LoadText(project + "Config/Localization/Game_Compile.ini")));
    EXPECT_EQ(WithoutCr(Script::GenerateWordCountReportConfigFile(paths, game)),
              WithoutCr(*Files::LoadText(project + "Config/Localization/Game_GenerateReports.ini")));

    // Without an engine the engine's manifests are unknown and left out; the rest is the same.
    paths.EngineDir.clear();
    // No gather script exists under the temporary project, so there are no disk lines to keep
    // either, and the key must be absent.
    const std::string withoutEngine = Script::GenerateGatherTextConfigFile(Disk(), paths, game);
    EXPECT_EQ(withoutEngine.find("ManifestDependencies"), std::string::npos);
    EXPECT_EQ(ConfigFile::FromText(withoutEngine).GetString("CommonSettings", "NativeCulture"), "en");
}

TEST(LocalizationScriptTest, GatherScriptCarriesTheCommonSettingsAndNumbersEnabledStepsWithoutGaps)
{
    TempProject project;
    // The third argument is the native culture index: 1 picks "de" from the list.
    LocalizationTargetSettings target = MakeTarget("Menus", {"en", "de", "fr"}, 1);
    target.bGatherFromTextFilesEnabled = true;
    target.TextSearchDirectories = {{"Project", "Source"}};
    target.TextFileExtensions = {"h", "cpp"};
    target.bGatherFromMetaDataEnabled = true;
    target.MetaDataKeySpecifications = {{"DisplayName", "UObjectDisplayNames", "{FieldPath}"}};
    // Text files and metadata are on and packages off, so the steps run 0 source and 1 metadata,
    // then manifest, archive and report as 2, 3 and 4, with no gap where a packages step would go.
    const std::string text = Script::GenerateGatherTextConfigFile(Disk(), project.Paths(), target);
    const ConfigFile script = ConfigFile::FromText(text);

    EXPECT_EQ(script.GetString("CommonSettings", "SourcePath"), "Content/Localization/Menus");
    EXPECT_EQ(script.GetString("CommonSettings", "DestinationPath"), "Content/Localization/Menus");
    EXPECT_EQ(script.GetString("CommonSettings", "ManifestName"), "Menus.manifest");
    EXPECT_EQ(script.GetString("CommonSettings", "ArchiveName"), "Menus.archive");
    EXPECT_EQ(script.GetString("CommonSettings", "NativeCulture"), "de");
    EXPECT_EQ(script.GetArray("CommonSettings", "CulturesToGenerate"),
              (std::vector<std::string>{"en", "de", "fr"}));
    EXPECT_EQ(StepClasses(text), (std::vector<std::string>{"GatherTextFromSource", "GatherTextFromMetadata",
                                                           "GenerateGatherManifest", "GenerateGatherArchive",
                                                           "GenerateTextLocalizationReport"}));
    // A filter rooted at "Project" gets the %LOCPROJECTROOT% placeholder, and each extension
    // becomes a *.ext pattern.
    EXPECT_EQ(script.GetArray("GatherTextStep0", "SearchDirectoryPaths"),
              std::vector<std::string>{"%LOCPROJECTROOT%Source"});
    EXPECT_EQ(script.GetArray("GatherTextStep0", "FileNameFilters"),
              (std::vector<std::string>{"*.h", "*.cpp"}));
    EXPECT_EQ(script.GetString("GatherTextStep1", "InputKeys"), "DisplayName");
    // Report names come from the target name: Menus gives Menus.csv and Menus_Conflicts.txt.
    EXPECT_EQ(script.GetString("GatherTextStep4", "WordCountReportName"), "Menus.csv");
    EXPECT_EQ(script.GetString("GatherTextStep4", "ConflictReportName"), "Menus_Conflicts.txt");

    // Nothing enabled: only the manifest, archive and report steps, from 0.
    EXPECT_EQ(StepClasses(
                  Script::GenerateGatherTextConfigFile(Disk(), project.Paths(), MakeTarget("Bare", {"en"}))),
              (std::vector<std::string>{"GenerateGatherManifest", "GenerateGatherArchive",
                                        "GenerateTextLocalizationReport"}));
}

TEST(LocalizationScriptTest, NativeCultureIsLeftOutWhenTheIndexPointsNowhere)
{
    TempProject project;
    // -1 lies below the range and 2 is one past the end of a two-culture list. Both leave
    // NativeCulture out of the gather and compile scripts while both cultures stay listed.
    for (int32_t index : {-1, 2})
    {
        const LocalizationTargetSettings target = MakeTarget("Game", {"en", "de"}, index);
        for (const std::string& text : {Script::GenerateGatherTextConfigFile(Disk(), project.Paths(), target),
                                        Script::GenerateCompileTextConfigFile(project.Paths(), target)})
        {
            const ConfigFile script = ConfigFile::FromText(text);
            EXPECT_EQ(script.GetString("CommonSettings", "NativeCulture"), std::nullopt);
            EXPECT_EQ(script.GetArray("CommonSettings", "CulturesToGenerate").size(), 2u);
        }
    }
}

TEST(LocalizationScriptTest, WriteScriptUsesUtf16OnlyForNonAsciiTextAndCrLfLineEnds)
{
    TempProject project;
    const ProjectPaths paths = project.Paths();
    const LocalizationTargetSettings ascii = MakeTarget("Game", {"en", "de"});
    const std::string asciiPath = Script::GetCompileTextConfigPath(paths, ascii);
    ASSERT_TRUE(Script::WriteScript(Disk(), asciiPath, Script::GenerateCompileTextConfigFile(paths, ascii)));
    const std::string asciiBytes = project.Read("Config/Localization/Game_Compile.ini");
    // rfind at position 0 tests the prefix: an ASCII script is written with no byte-order mark and
    // with CRLF line ends.
    EXPECT_EQ(asciiBytes.rfind("[CommonSettings]\r\nSourcePath=Content/Localization/Game\r\n", 0), 0u);

    // The name holds bytes outside ASCII, which makes the whole report script non-ASCII.
    const LocalizationTargetSettings named = MakeTarget("Spiel\xC3\xA4", {"en"});
    const std::string namedPath = Script::GetWordCountReportConfigPath(paths, named);
    ASSERT_TRUE(
        Script::WriteScript(Disk(), namedPath, Script::GenerateWordCountReportConfigFile(paths, named)));
    const std::optional<std::vector<uint8_t>> bytes = Files::LoadBytes(namedPath);
    // More than the two mark bytes, so the indexing below is in range and there is content after
    // the mark.
    ASSERT_TRUE(bytes && bytes->size() > 2);
    EXPECT_EQ((*bytes)[0], 0xFF);
    EXPECT_EQ((*bytes)[1], 0xFE);
    // FromBytes decodes the UTF-16 back, and must give the same UTF-8 name and the report step.
    const ConfigFile back = ConfigFile::FromBytes(*bytes);
    EXPECT_EQ(back.GetString("CommonSettings", "ManifestName"), "Spiel\xC3\xA4.manifest");
    EXPECT_EQ(back.GetString("GatherTextStep0", "CommandletClass"), "GenerateTextLocalizationReport");
}

// A script is written in the form of the file it replaces, and a file that already says the same
// is not touched at all.
TEST(LocalizationScriptTest, WriteScriptKeepsTheFilesLineEndsAndEncoding)
{
    const std::string text = "[CommonSettings]\r\nSourcePath=Content/Localization/Game\r\n\r\n";
    const std::string lf = "[CommonSettings]\nSourcePath=Content/Localization/Game\n\n";
    const std::string named = "[CommonSettings]\r\nManifestName=Spiel\xC3\xA4.manifest\r\n\r\n";
    // The expected UTF-16LE bytes of `named` with LF ends, built in pieces: the ASCII parts come
    // through Utf16 without their second marks, and the non-ASCII character is spelled as its
    // two-byte little-endian unit.
    const std::string namedUtf16Lf = std::string("\xFF\xFE", 2) +
                                     Utf16("[CommonSettings]\nManifestName=Spiel").substr(2) +
                                     std::string("\xE4\0", 2) + Utf16(".manifest\n\n").substr(2);
    struct Case
    {
        const char* name;
        std::optional<std::string> before; // the file's bytes before, if there is one
        mode_t mode;
        std::string text;
        std::string after; // the file's bytes after
        std::optional<WriteOutcome> outcome; // none: refused, as the file is read-only
    };
    // Each case pairs the file's old bytes and mode with the text given to WriteScript and the
    // bytes expected afterwards. For example, "LF stays LF" passes CRLF text and must still end up
    // with LF bytes.
    const Case cases[] = {
        {"a new file gets CRLF", std::nullopt, 0644, text, text, WriteOutcome::Written},
        {"LF stays LF", "[CommonSettings]\nSourcePath=Old\n\n", 0644, text, lf, WriteOutcome::Written},
        {"CRLF stays CRLF", "[CommonSettings]\r\nSourcePath=Old\r\n\r\n", 0644, lf, text,
         WriteOutcome::Written},
        {"UTF-16 stays UTF-16 with its line ends", Utf16("[CommonSettings]\nSourcePath=Old\n\n"), 0644, text,
         Utf16(lf), WriteOutcome::Written},
        {"a UTF-8 byte-order mark stays", "\xEF\xBB\xBF[CommonSettings]\r\nSourcePath=Old\r\n", 0644, text,
         "\xEF\xBB\xBF" + text, WriteOutcome::Written},
        {"text that is not ASCII is UTF-16", std::nullopt, 0644, named,
         Utf16("[CommonSettings]\r\nManifestName=Spiel").substr(0) + std::string("\xE4\0", 2) +
             Utf16(".manifest\r\n\r\n").substr(2),
         WriteOutcome::Written},
        {"text that is not ASCII over LF UTF-8 is UTF-16 with LF", "[CommonSettings]\nManifestName=Old\n\n",
         0644, named, namedUtf16Lf, WriteOutcome::Written},
        {"the same LF text is not rewritten", lf, 0644, text, lf, WriteOutcome::Unchanged},
        {"the same UTF-16 text is not rewritten", Utf16(text), 0644, text, Utf16(text),
         WriteOutcome::Unchanged},
        {"a read-only script is not replaced", "[CommonSettings]\nSourcePath=Old\n\n", 0444, text,
         "[CommonSettings]\nSourcePath=Old\n\n", std::nullopt},
        {"a read-only script that says the same is fine", lf, 0444, text, lf, WriteOutcome::Unchanged},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("Config/Localization/Game_Gather.ini");
        if (c.before)
        {
            // The file is written before chmod so that 0444 applies to an existing file. DateBack
            // runs after both, so the time check only catches writes made by WriteScript.
            dir.Write("Config/Localization/Game_Gather.ini", *c.before);
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
            DateBack(path);
        }
        const Result<WriteOutcome> result = Script::WriteScript(Disk(), path, c.text);
        if (c.outcome)
        {
            ASSERT_TRUE(result) << result.status().ToString();
            EXPECT_EQ(*result, *c.outcome);
        }
        else
        {
            // A refused write must report this exact PermissionDenied status, naming the path.
            EXPECT_EQ(result.status(),
                      Status::PermissionDenied("Could not write " + path + ": the file is read-only"));
        }
        EXPECT_EQ(dir.Read("Config/Localization/Game_Gather.ini"), c.after);
        // Covers both the Unchanged and the refused cases, since an empty outcome compares unequal
        // to Written. The dated-back time must survive, proving that no write happened at all, not
        // merely a write of equal bytes.
        if (c.outcome != WriteOutcome::Written)
        {
            EXPECT_EQ(ModifiedSeconds(path), 1000000000);
        }
    }
}

TEST(LocalizationScriptTest, PathFiltersCarryTheirRootOnlyWhenTheSettingsGiveOne)
{
    struct Case
    {
        std::string root;
        std::string written;
    };
    // An empty root writes the pattern bare, while a named root puts its placeholder directly
    // before the pattern.
    const Case cases[] = {
        {"", "Content/Text/*"},
        {"Project", "%LOCPROJECTROOT%Content/Text/*"},
        {"Engine", "%LOCENGINEROOT%Content/Text/*"},
    };
    TempProject project;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("PathRoot=" + c.root);
        LocalizationTargetSettings target = MakeTarget("Game", {"en"});
        target.bGatherFromTextFilesEnabled = true;
        target.TextSearchDirectories = {{c.root, "Content/Text/*"}};
        target.TextExcludePathWildcards = {{c.root, "Content/Text/*"}};
        target.bGatherFromPackagesEnabled = true;
        target.PackageIncludePathWildcards = {{c.root, "Content/Text/*"}};
        target.PackageExcludePathWildcards = {{c.root, "Content/Text/*"}};
        target.bGatherFromMetaDataEnabled = true;
        target.MetaDataIncludePathWildcards = {{c.root, "Content/Text/*"}};
        target.MetaDataExcludePathWildcards = {{c.root, "Content/Text/*"}};
        const ConfigFile script =
            ConfigFile::FromText(Script::GenerateGatherTextConfigFile(Disk(), project.Paths(), target));
        EXPECT_EQ(script.GetArray("GatherTextStep0", "SearchDirectoryPaths"),
                  std::vector<std::string>{c.written});
        // All three gather kinds are on, so they take steps 0 to 2. Steps 0 and 1 append a fixed
        // exclude of their own after the settings' filter, and step 2 appends none.
        EXPECT_EQ(script.GetArray("GatherTextStep0", "ExcludePathFilters"),
                  (std::vector<std::string>{c.written, "Config/Localization/*"}));
        EXPECT_EQ(script.GetArray("GatherTextStep1", "IncludePathFilters"),
                  std::vector<std::string>{c.written});
        EXPECT_EQ(script.GetArray("GatherTextStep1", "ExcludePathFilters"),
                  (std::vector<std::string>{c.written, "Content/Localization/*"}));
        EXPECT_EQ(script.GetArray("GatherTextStep2", "IncludePathFilters"),
                  std::vector<std::string>{c.written});
        EXPECT_EQ(script.GetArray("GatherTextStep2", "ExcludePathFilters"),
                  std::vector<std::string>{c.written});
    }
}

// The engine writes the paths of its own manifests into a Game target's gather script. Without an
// engine they cannot be worked out again, so the lines the script on disk has are kept; what can be
// worked out (a Game target's manifest, an engine's with an engine configured) is written anew.
TEST(LocalizationScriptTest, ManifestDependenciesThatCannotBeWorkedOutAreKeptFromTheScriptOnDisk)
{
    const std::string engineGuid = "33482D004789784C9DA695A682ACCA1B";
    const std::string editorGuid = "AC8BFD2A41A2FB2893BB8EA0AF903E6D";
    const std::string storyGuid = "0123456789ABCDEF0123456789ABCDEF";
    const std::string section = "[/Script/Localization.LocalizationSettings]\n";
    const std::string gameTargets =
        "+GameTargetsSettings=(Name=\"Game\",Guid=AE0EA34A45461A25BA65A391026F19F8)\n"
        "+GameTargetsSettings=(Name=\"Story\",Guid=" +
        storyGuid + ")\n";
    const std::string engineTargets = "+EngineTargetsSettings=(Name=\"Engine\",Guid=" + engineGuid +
                                      ")\n"
                                      "+EngineTargetsSettings=(Name=\"Editor\",Guid=" +
                                      editorGuid + ")\n";
    // Lines as the engine would write them relative to the project. Without an engine they can
    // reach the output only by being kept from the disk script.
    const std::string engineLine = "../../UE_4.26/Engine/Content/Localization/Engine/Engine.manifest";
    const std::string editorLine = "../../UE_4.26/Engine/Content/Localization/Editor/Editor.manifest";
    const std::string storyLine = "Content/Localization/Story/Story.manifest";
    struct Case
    {
        const char* name;
        bool engineTargetsKnown; // the project's editor config lists the engine's targets
        bool withEngine;
        std::vector<std::string> dependencies;
        std::vector<std::string> additional;
        std::vector<std::string> onDisk; // the ManifestDependencies of the script on disk
        std::vector<std::string> written;
    };
    // In "a Game target's manifest is worked out", storyGuid maps to the Story target in
    // DefaultEditor.ini, so the lowercase story line on disk is replaced by
    // Content/Localization/Story/Story.manifest. The engine line cannot be computed and is kept.
    // With an engine at <project>/UE/Engine both engine manifests become UE/Engine/... paths, and
    // the stale ../Old line is dropped.
    const Case cases[] = {
        {"engine targets known, no engine",
         true,
         false,
         {engineGuid, editorGuid},
         {},
         {engineLine, editorLine},
         {engineLine, editorLine}},
        {"engine targets unknown, no engine",
         false,
         false,
         {engineGuid, editorGuid},
         {},
         {engineLine, editorLine},
         {engineLine, editorLine}},
        {"a dependency the target no longer has goes",
         true,
         false,
         {engineGuid},
         {},
         {engineLine, editorLine},
         {engineLine}},
        {"a Game target's manifest is worked out",
         false,
         false,
         {engineGuid, storyGuid},
         {},
         {engineLine, "Content/Localization/story/story.manifest"},
         {engineLine, storyLine}},
        {"additional manifests are written once",
         false,
         false,
         {engineGuid},
         {"Content/Extra/Extra.manifest"},
         {engineLine, "Content/Extra/Extra.manifest"},
         {engineLine, "Content/Extra/Extra.manifest"}},
        {"nothing on disk, nothing kept", true, false, {engineGuid, editorGuid}, {}, {}, {}},
        {"with an engine they are worked out",
         true,
         true,
         {engineGuid, editorGuid},
         {},
         {"../Old/Engine/Content/Localization/Engine/Engine.manifest"},
         {"UE/Engine/Content/Localization/Engine/Engine.manifest",
          "UE/Engine/Content/Localization/Editor/Editor.manifest"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempProject project;
        // The engine targets are listed only when engineTargetsKnown is set; the first two cases
        // show the kept lines are the same either way.
        project.Write("Config/DefaultEditor.ini",
                      section + gameTargets + (c.engineTargetsKnown ? engineTargets : ""));
        std::string onDisk = "[CommonSettings]\n";
        for (const std::string& line : c.onDisk)
        {
            // The disk script repeats ManifestDependencies once per line, in order, under
            // CommonSettings.
            onDisk += "ManifestDependencies=" + line + "\n";
        }
        project.Write("Config/Localization/Game_Gather.ini",
                      onDisk + "SourcePath=Content/Localization/Game\n");
        // The folder is made in every case but passed to Paths only when withEngine is set; an
        // empty engine path means no engine.
        Files::MakeDirectories(project.File("UE/Engine"));
        const ProjectPaths paths = project.Paths(c.withEngine ? project.File("UE/Engine") : std::string());
        LocalizationTargetSettings target = MakeTarget("Game", {"en"});
        target.TargetDependencies = c.dependencies;
        target.AdditionalManifestDependencies = c.additional;
        const ConfigFile script =
            ConfigFile::FromText(Script::GenerateGatherTextConfigFile(Disk(), paths, target));
        EXPECT_EQ(script.GetArray("CommonSettings", "ManifestDependencies"), c.written);
    }
}

// Without an engine, generating and writing the real project's three scripts leaves each file exactly
// as the engine wrote it (LF line ends, the engine's manifest paths, bare and rooted filters), even
// when source control has them read-only.
TEST(LocalizationScriptTest, WithoutAnEngineTheEnginesScriptsStayAsItWroteThem)
{
    const std::string fixtures = testing::FixturesDir();
    if (fixtures.empty())
    {
        GTEST_SKIP() << "the shared engine fixtures are not beside the repository";
    }
    const std::string fixture = fixtures + "/ue426-lostconnection/";
    TempProject project("LostConnection");
    for (const char* file :
         {"Config/DefaultEditor.ini", "Config/Localization/Game_Gather.ini",
          "Config/Localization/Game_Compile.ini", "Config/Localization/Game_GenerateReports.ini"})
    {
        const std::string path = project.WriteBytes(file, *Files::LoadBytes(fixture + file));
        // Every copied file is made read-only and dated back, so any rewrite would either fail or
        // move the modification time.
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        DateBack(path);
    }
    const ProjectPaths paths = project.Paths();
    const std::vector<LocalizationTargetSettings> targets =
        IniLocalizationSettings(Disk(), paths).GetGameTargetSet();
    ASSERT_EQ(targets.size(), 1u);
    const LocalizationTargetSettings& game = targets[0];
    const std::pair<std::string, std::string> scripts[] = {
        {Script::GetGatherTextConfigPath(paths, game),
         Script::GenerateGatherTextConfigFile(Disk(), paths, game)},
        {Script::GetCompileTextConfigPath(paths, game), Script::GenerateCompileTextConfigFile(paths, game)},
        {Script::GetWordCountReportConfigPath(paths, game),
         Script::GenerateWordCountReportConfigFile(paths, game)},
    };
    for (const auto& [path, text] : scripts)
    {
        SCOPED_TRACE(path);
        const Result<WriteOutcome> result = Script::WriteScript(Disk(), path, text);
        ASSERT_TRUE(result) << result.status().ToString();
        EXPECT_EQ(*result, WriteOutcome::Unchanged);
        // substr strips the project folder, leaving a relative path such as
        // Config/Localization/Game_Gather.ini to find the same file in the fixture. The bytes must
        // match exactly, LF line ends included.
        EXPECT_EQ(Files::LoadBytes(path), Files::LoadBytes(fixture + path.substr(project.Path().size())));
        EXPECT_EQ(ModifiedSeconds(path), 1000000000);
    }
}

} // namespace
} // namespace parlo
