/*
 * Tests how IniLocalizationSettings reads localization target sets from the editor config files.
 * The test files use the editor's own text form: sections, "-" lines that remove a value and "+"
 * lines that add one, quoted values, comments, UTF-16 with CRLF line endings, and an engine
 * BaseEditor.ini below the project's. The files are read through a RecordingFileSystem, which logs
 * every read and can be made to fail. This lets the tests prove that each call reads afresh, and
 * that failures and malformed values are skipped with warnings. A final test reads real fixture
 * projects when they are present.
 */
#include "EngineLayer/Headless/IniLocalizationSettings.h"

#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Testing/CapturingLogSink.h"
#include "EngineLayer/Testing/RecordingFileSystem.h"
#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace parlo
{
namespace
{

using testing::TempProject;

// The engine's default Game target, as an engine's BaseEditor.ini adds it and a project's
// DefaultEditor.ini removes it again.
const std::string kDefaultGame =
    "(Name=\"Game\",Guid=AE0EA34A45461A25BA65A391026F19F8,TargetDependencies=("
    "33482D004789784C9DA695A682ACCA1B,"
    "AC8BFD2A41A2FB2893BB8EA0AF903E6D),AdditionalManifestDependencies=,RequiredModuleNames=,"
    "GatherFromTextFiles=("
    "IsEnabled=False,SearchDirectories=,ExcludePathWildcards=,FileExtensions=((Pattern=\"h\"),(Pattern="
    "\"cpp\"),("
    "Pattern=\"ini\"))),GatherFromPackages=(IsEnabled=False,IncludePathWildcards=,ExcludePathWildcards=,"
    "FileExtensions=((Pattern=\"umap\"),(Pattern=\"uasset\")),ShouldGatherFromEditorOnlyData=False),"
    "GatherFromMetaData=(IsEnabled=False,IncludePathWildcards=,ExcludePathWildcards=,KeySpecifications=,"
    "ShouldGatherFromEditorOnlyData=False),NativeCultureIndex=-1,SupportedCulturesStatistics=((CultureName="
    "\"en\")))";

// A project's DefaultEditor.ini in the editor's shape: the default Game target removed, then the
// project's targets added (the second with empty arrays and no native culture), a quoted value, a
// comment, and another section with the same key name that must not count.
std::string ProjectEditorIni()
{
    // The "-" line repeats kDefaultGame exactly. The engine test relies on it to drop the default
    // entry added by BaseEditor.ini.
    return "[/Script/UnrealEd.EditorEngine]\n"
           "GameTargetsSettings=(Name=\"NotATarget\")\n"
           "\n"
           "; localization targets\n"
           "[/Script/Localization.LocalizationSettings]\n"
           "-GameTargetsSettings=" +
           kDefaultGame +
           "\n"
           "+GameTargetsSettings=(Name=\"Game\",Guid=AE0EA34A45461A25BA65A391026F19F8,TargetDependencies=,"
           "AdditionalManifestDependencies=,RequiredModuleNames=,GatherFromTextFiles=(IsEnabled=True,"
           "SearchDirectories=((Path=\"Source/"
           "\")),ExcludePathWildcards=,FileExtensions=((Pattern=\"h\"),(Pattern=\"cpp\")),"
           "ShouldGatherFromEditorOnlyData=False),GatherFromPackages=(IsEnabled=True,IncludePathWildcards=(("
           "PathRoot="
           "Project,Pattern=\"Content/Text/"
           "*\")),ExcludePathWildcards=,FileExtensions=((Pattern=\"umap\"),(Pattern="
           "\"uasset\")),Collections=,ExcludeClasses=,ShouldExcludeDerivedClasses=False,"
           "ShouldGatherFromEditorOnlyData="
           "False,SkipGatherCache=False),CompileSettings=(SkipSourceCheck=True,ValidateFormatPatterns=True,"
           "ValidateSafeWhitespace=False),NativeCultureIndex=1,SupportedCulturesStatistics=((CultureName="
           "\"de\"),"
           "(CultureName=\"en\",WordCount=24),(CultureName=\"pt-BR\")))\n"
           "+GameTargetsSettings=\"(Name=\\\"Dialogue\\\",Guid=00000000000000000000000000000002,"
           "TargetDependencies=,"
           "NativeCultureIndex=-1,SupportedCulturesStatistics=)\"\n";
}

// Compares only the fields listed below, in order. A size mismatch ends this helper, not the
// calling test.
void ExpectSameTargets(const std::vector<LocalizationTargetSettings>& a,
                       const std::vector<LocalizationTargetSettings>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].Name, b[i].Name);
        EXPECT_EQ(a[i].Guid, b[i].Guid);
        EXPECT_EQ(a[i].NativeCultureIndex, b[i].NativeCultureIndex);
        ASSERT_EQ(a[i].SupportedCulturesStatistics.size(), b[i].SupportedCulturesStatistics.size());
        for (size_t c = 0; c < a[i].SupportedCulturesStatistics.size(); ++c)
        {
            EXPECT_EQ(a[i].SupportedCulturesStatistics[c].CultureName,
                      b[i].SupportedCulturesStatistics[c].CultureName);
            EXPECT_EQ(a[i].SupportedCulturesStatistics[c].WordCount,
                      b[i].SupportedCulturesStatistics[c].WordCount);
        }
        EXPECT_EQ(a[i].bGatherFromTextFilesEnabled, b[i].bGatherFromTextFilesEnabled);
        EXPECT_EQ(a[i].bGatherFromPackagesEnabled, b[i].bGatherFromPackagesEnabled);
        EXPECT_EQ(a[i].TextFileExtensions, b[i].TextFileExtensions);
        EXPECT_EQ(a[i].bSkipSourceCheck, b[i].bSkipSourceCheck);
    }
}

// Puts '\r' before every '\n', so "a\nb\n" becomes "a\r\nb\r\n".
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '\n')
        {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// Only the LocalizationSettings section counts. Its "-" line removes an entry that no lower file
// added, and its two "+" lines add Game and Dialogue in that order.
TEST(IniLocalizationSettingsTest, GameTargetSetAppliesRemoveThenAddLinesInOrder)
{
    TempProject project;
    project.Write("Config/DefaultEditor.ini", ProjectEditorIni());
    testing::RecordingFileSystem files;
    IniLocalizationSettings settings(files, project.Paths());
    const std::vector<LocalizationTargetSettings> targets = settings.GetGameTargetSet();

    ASSERT_EQ(targets.size(), 2u);
    const LocalizationTargetSettings& game = targets[0];
    EXPECT_EQ(game.Name, "Game");
    EXPECT_EQ(game.Guid, "AE0EA34A45461A25BA65A391026F19F8");
    EXPECT_EQ(game.NativeCultureIndex, 1);
    ASSERT_EQ(game.SupportedCulturesStatistics.size(), 3u);
    EXPECT_EQ(game.SupportedCulturesStatistics[0].CultureName, "de");
    EXPECT_EQ(game.SupportedCulturesStatistics[1].CultureName, "en");
    EXPECT_EQ(game.SupportedCulturesStatistics[1].WordCount, 24);
    EXPECT_EQ(game.SupportedCulturesStatistics[2].CultureName, "pt-BR");
    // A culture given without WordCount reads as 0.
    EXPECT_EQ(game.SupportedCulturesStatistics[2].WordCount, 0);
    // An empty "TargetDependencies=" gives an empty list, not a list with one empty entry.
    EXPECT_TRUE(game.TargetDependencies.empty());
    EXPECT_TRUE(game.bGatherFromTextFilesEnabled);
    ASSERT_EQ(game.TextSearchDirectories.size(), 1u);
    EXPECT_EQ(game.TextSearchDirectories[0].Pattern, "Source/");
    EXPECT_EQ(game.TextFileExtensions, (std::vector<std::string>{"h", "cpp"}));
    EXPECT_TRUE(game.bGatherFromPackagesEnabled);
    ASSERT_EQ(game.PackageIncludePathWildcards.size(), 1u);
    EXPECT_EQ(game.PackageIncludePathWildcards[0].PathRoot, "Project");
    EXPECT_EQ(game.PackageIncludePathWildcards[0].Pattern, "Content/Text/*");
    EXPECT_TRUE(game.PackageExcludePathWildcards.empty());
    EXPECT_TRUE(game.bSkipSourceCheck);

    const LocalizationTargetSettings& dialogue = targets[1];
    EXPECT_EQ(dialogue.Name, "Dialogue");
    EXPECT_EQ(dialogue.NativeCultureIndex, -1);
    EXPECT_TRUE(dialogue.SupportedCulturesStatistics.empty());
    EXPECT_FALSE(dialogue.bGatherFromPackagesEnabled);
}

TEST(IniLocalizationSettingsTest, EngineDefaultsAreRemovedByTheProjectsMinusLine)
{
    TempProject project;
    project.Write("Config/DefaultEditor.ini", ProjectEditorIni());
    project.Write("Engine/Config/BaseEditor.ini",
                  "[/Script/Localization.LocalizationSettings]\n+GameTargetsSettings=" + kDefaultGame + "\n");
    testing::RecordingFileSystem files;
    // Passing the project's own Engine folder makes BaseEditor.ini below it part of the layered
    // config.
    IniLocalizationSettings settings(files, project.Paths(project.File("Engine")));
    const std::vector<LocalizationTargetSettings> targets = settings.GetGameTargetSet();
    ASSERT_EQ(targets.size(), 2u);
    // The engine's default adds a Game with NativeCultureIndex -1. A result of 1 means the
    // project's "-" line removed it and its "+" line added the project's version.
    EXPECT_EQ(targets[0].NativeCultureIndex, 1); // the project's Game, not the engine's default
    EXPECT_EQ(targets[1].Name, "Dialogue");

    // Without the project's file, the engine's default target is what the editor would show.
    project.Write("Config/DefaultEditor.ini", "");
    const std::vector<LocalizationTargetSettings> defaults = settings.GetGameTargetSet();
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_EQ(defaults[0].NativeCultureIndex, -1);
}

TEST(IniLocalizationSettingsTest, Utf16WithBomAndCrLfReadsLikeUtf8)
{
    TempProject utf8;
    utf8.Write("Config/DefaultEditor.ini", ProjectEditorIni());
    TempProject utf16;
    utf16.WriteBytes("Config/DefaultEditor.ini", EncodeUtf16LeWithBom(WithCrLf(ProjectEditorIni())));
    // The file must really start with the byte order mark the encoder wrote, or the comparison
    // below would prove nothing.
    ASSERT_EQ(utf16.Read("Config/DefaultEditor.ini").substr(0, 2), "\xFF\xFE");

    testing::RecordingFileSystem files;
    const auto fromUtf8 = IniLocalizationSettings(files, utf8.Paths()).GetGameTargetSet();
    const auto fromUtf16 = IniLocalizationSettings(files, utf16.Paths()).GetGameTargetSet();
    ASSERT_EQ(fromUtf8.size(), 2u);
    // Field by field, the UTF-16 and CRLF file must give the same targets as the UTF-8 file.
    ExpectSameTargets(fromUtf8, fromUtf16);
}

TEST(IniLocalizationSettingsTest, ReadsAfreshOnEveryCall)
{
    TempProject project;
    testing::RecordingFileSystem files;
    IniLocalizationSettings settings(files, project.Paths());
    // A missing DefaultEditor.ini is an empty set, not an error.
    EXPECT_TRUE(settings.GetGameTargetSet().empty()); // no DefaultEditor.ini yet
    project.Write("Config/DefaultEditor.ini", ProjectEditorIni());
    EXPECT_EQ(settings.GetGameTargetSet().size(), 2u);
    project.Write("Config/DefaultEditor.ini",
                  "[/Script/Localization.LocalizationSettings]\n+GameTargetsSettings=(Name=\"Only\")\n");
    const auto targets = settings.GetGameTargetSet();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].Name, "Only");
    EXPECT_EQ(targets[0].NativeCultureIndex, -1); // missing fields keep their defaults
    // Every call read the file through the file system it was given.
    EXPECT_EQ(files.Paths(FileOp::Read),
              std::vector<std::string>(3, project.File("Config/DefaultEditor.ini")));
}

TEST(IniLocalizationSettingsTest, AConfigThatCannotBeReadCountsAsEmptyWithAWarning)
{
    TempProject project;
    project.Write("Config/DefaultEditor.ini", ProjectEditorIni());
    testing::RecordingFileSystem files;
    // Only reads of this file fail, with EACCES; other operations still reach the disk.
    files.FailWhen(FileOp::Read, "Config/DefaultEditor.ini", EACCES);
    testing::ScopedLogCapture log;
    EXPECT_TRUE(IniLocalizationSettings(files, project.Paths()).GetGameTargetSet().empty());
    // Exactly one warning, in the LogLocalization category, naming the file and the system's text
    // for the error.
    EXPECT_EQ(log->Messages("LogLocalization"),
              std::vector<std::string>{"Could not read " + project.File("Config/DefaultEditor.ini") +
                                       ": Permission denied"});
}

TEST(IniLocalizationSettingsTest, MalformedValuesAreSkippedWithAWarning)
{
    TempProject project;
    // The first value never closes its parentheses and the second has no Name; both are dropped.
    // The third has a NativeCultureIndex that is not a number, yet it is kept.
    project.Write("Config/DefaultEditor.ini",
                  "[/Script/Localization.LocalizationSettings]\n"
                  "+GameTargetsSettings=(Name=\"Broken\",SupportedCulturesStatistics=((\n"
                  "+GameTargetsSettings=(Guid=0123)\n"
                  "+GameTargetsSettings=(Name=\"Good\",NativeCultureIndex=zero)\n");
    testing::RecordingFileSystem files;
    testing::ScopedLogCapture log;
    const auto targets = IniLocalizationSettings(files, project.Paths()).GetGameTargetSet();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].Name, "Good");
    // The value "zero" leaves the default -1 in place and adds no warning, since only two messages
    // are expected.
    EXPECT_EQ(targets[0].NativeCultureIndex, -1);
    // Each warning says which value was skipped and why (where, for text that does not parse).
    const std::string broken = "(Name=\"Broken\",SupportedCulturesStatistics=((";
    EXPECT_EQ(log->Messages("LogLocalization"),
              (std::vector<std::string>{"A GameTargetsSettings value was skipped: missing ')' at offset " +
                                            std::to_string(broken.size()),
                                        "A GameTargetsSettings value was skipped: the target has no name"}))
        << log->Text();
}

TEST(IniLocalizationSettingsTest, ReadsTheRealProjectsTargetSets)
{
    const std::string fixtures = testing::FixturesDir();
    // The fixtures live outside the repository, so without them this test is skipped rather than
    // failed.
    if (fixtures.empty())
    {
        GTEST_SKIP() << "the shared engine fixtures are not beside the repository";
    }
    // Only the project folder and project file are set; the engine set still has to come back with
    // seven targets.
    ProjectPaths paths;
    paths.ProjectDir = fixtures + "/ue426-lostconnection/";
    paths.ProjectFilePath = paths.ProjectDir + "LostConnection.uproject";
    testing::RecordingFileSystem files;
    IniLocalizationSettings settings(files, paths);

    const auto games = settings.GetGameTargetSet();
    ASSERT_EQ(games.size(), 1u);
    const LocalizationTargetSettings& game = games[0];
    EXPECT_EQ(game.Name, "Game");
    EXPECT_EQ(game.Guid, "AE0EA34A45461A25BA65A391026F19F8");
    EXPECT_EQ(game.NativeCultureIndex, 0);
    ASSERT_EQ(game.SupportedCulturesStatistics.size(), 2u);
    EXPECT_EQ(game.SupportedCulturesStatistics[0].CultureName, "en");
    EXPECT_EQ(game.SupportedCulturesStatistics[1].CultureName, "ru");
    EXPECT_EQ(game.TargetDependencies, (std::vector<std::string>{"33482D004789784C9DA695A682ACCA1B",
                                                                 "AC8BFD2A41A2FB2893BB8EA0AF903E6D"}));
    EXPECT_FALSE(game.bGatherFromTextFilesEnabled);
    EXPECT_TRUE(game.bGatherFromPackagesEnabled);
    EXPECT_EQ(game.PackageFileExtensions, (std::vector<std::string>{"umap", "uasset"}));

    const auto engines = settings.GetEngineTargetSet();
    ASSERT_EQ(engines.size(), 7u);
    EXPECT_EQ(engines[0].Name, "Engine");
    EXPECT_EQ(engines[6].Name, "Category");
    ASSERT_EQ(engines[3].MetaDataKeySpecifications.size(), 1u);
    EXPECT_EQ(engines[3].MetaDataKeySpecifications[0].MetaDataKey, "DisplayName");
    EXPECT_EQ(engines[3].MetaDataKeySpecifications[0].TextNamespace, "UObjectDisplayNames");
    EXPECT_EQ(engines[3].MetaDataKeySpecifications[0].TextKeyPattern, "{FieldPath}");

    // The project's Game target has a GUID that no engine target shares, while an entry from the
    // engine set is found in it.
    EXPECT_FALSE(settings.IsMemberOfEngineTargetSet(game));
    EXPECT_TRUE(settings.IsMemberOfEngineTargetSet(engines[1]));
}

} // namespace
} // namespace parlo
