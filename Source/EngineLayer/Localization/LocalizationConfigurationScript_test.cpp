#include "EngineLayer/Localization/IniLocalizationSettings.h"
#include "EngineLayer/Localization/LocalizationTargets.h"

#include "EngineLayer/Core/ConfigFile.h"
#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Testing/FakeLocalizationSettings.h"
#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

namespace parlo
{
namespace
{

namespace Script = LocalizationConfigurationScript;
using testing::MakeTarget;
using testing::TempDir;
using testing::TempProject;

std::string WithoutCr(std::string text)
{
    std::erase(text, '\r');
    return text;
}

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
    if (fixtures.empty())
    {
        GTEST_SKIP() << "the shared engine fixtures are not beside the repository";
    }
    const std::string project = fixtures + "/ue426-lostconnection/";
    TempDir root;
    root.Write("Dev/LostConnection/LostConnection.uproject", "{}");
    root.Write("Dev/LostConnection/Config/DefaultEditor.ini",
               *Files::LoadText(project + "Config/DefaultEditor.ini"));
    Files::MakeDirectories(root.File("Program Files/Epic Games/UE_4.26/Engine/Config"));
    ProjectPaths paths;
    paths.ProjectDir = root.File("Dev/LostConnection/");
    paths.ProjectFilePath = paths.ProjectDir + "LostConnection.uproject";
    paths.EngineDir = root.File("Program Files/Epic Games/UE_4.26/Engine/");

    const auto targets = IniLocalizationSettings(paths).GetGameTargetSet();
    ASSERT_EQ(targets.size(), 1u);
    const LocalizationTargetSettings& game = targets[0];
    EXPECT_EQ(WithoutCr(Script::GenerateGatherTextConfigFile(paths, game)),
              WithoutCr(*Files::LoadText(project + "Config/Localization/Game_Gather.ini")));
    EXPECT_EQ(WithoutCr(Script::GenerateCompileTextConfigFile(paths, game)),
              WithoutCr(*Files::LoadText(project + "Config/Localization/Game_Compile.ini")));
    EXPECT_EQ(WithoutCr(Script::GenerateWordCountReportConfigFile(paths, game)),
              WithoutCr(*Files::LoadText(project + "Config/Localization/Game_GenerateReports.ini")));

    // Without an engine the engine's manifests are unknown and left out; the rest is the same.
    paths.EngineDir.clear();
    const std::string withoutEngine = Script::GenerateGatherTextConfigFile(paths, game);
    EXPECT_EQ(withoutEngine.find("ManifestDependencies"), std::string::npos);
    EXPECT_EQ(ConfigFile::FromText(withoutEngine).GetString("CommonSettings", "NativeCulture"), "en");
}

TEST(LocalizationScriptTest, GatherScriptCarriesTheCommonSettingsAndNumbersEnabledStepsWithoutGaps)
{
    TempProject project;
    LocalizationTargetSettings target = MakeTarget("Menus", {"en", "de", "fr"}, 1);
    target.bGatherFromTextFilesEnabled = true;
    target.TextSearchDirectories = {{"", "Source"}};
    target.TextFileExtensions = {"h", "cpp"};
    target.bGatherFromMetaDataEnabled = true;
    target.MetaDataKeySpecifications = {{"DisplayName", "UObjectDisplayNames", "{FieldPath}"}};
    const std::string text = Script::GenerateGatherTextConfigFile(project.Paths(), target);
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
    EXPECT_EQ(script.GetArray("GatherTextStep0", "SearchDirectoryPaths"),
              std::vector<std::string>{"%LOCPROJECTROOT%Source"});
    EXPECT_EQ(script.GetArray("GatherTextStep0", "FileNameFilters"),
              (std::vector<std::string>{"*.h", "*.cpp"}));
    EXPECT_EQ(script.GetString("GatherTextStep1", "InputKeys"), "DisplayName");
    EXPECT_EQ(script.GetString("GatherTextStep4", "WordCountReportName"), "Menus.csv");
    EXPECT_EQ(script.GetString("GatherTextStep4", "ConflictReportName"), "Menus_Conflicts.txt");

    // Nothing enabled: only the manifest, archive and report steps, from 0.
    EXPECT_EQ(StepClasses(Script::GenerateGatherTextConfigFile(project.Paths(), MakeTarget("Bare", {"en"}))),
              (std::vector<std::string>{"GenerateGatherManifest", "GenerateGatherArchive",
                                        "GenerateTextLocalizationReport"}));
}

TEST(LocalizationScriptTest, NativeCultureIsLeftOutWhenTheIndexPointsNowhere)
{
    TempProject project;
    for (int32_t index : {-1, 2})
    {
        const LocalizationTargetSettings target = MakeTarget("Game", {"en", "de"}, index);
        for (const std::string& text : {Script::GenerateGatherTextConfigFile(project.Paths(), target),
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
    ASSERT_TRUE(Script::WriteScript(asciiPath, Script::GenerateCompileTextConfigFile(paths, ascii)));
    const std::string asciiBytes = project.Read("Config/Localization/Game_Compile.ini");
    EXPECT_EQ(asciiBytes.rfind("[CommonSettings]\r\nSourcePath=Content/Localization/Game\r\n", 0), 0u);

    const LocalizationTargetSettings named = MakeTarget("Spiel\xC3\xA4", {"en"});
    const std::string namedPath = Script::GetWordCountReportConfigPath(paths, named);
    ASSERT_TRUE(Script::WriteScript(namedPath, Script::GenerateWordCountReportConfigFile(paths, named)));
    const std::optional<std::vector<uint8_t>> bytes = Files::LoadBytes(namedPath);
    ASSERT_TRUE(bytes && bytes->size() > 2);
    EXPECT_EQ((*bytes)[0], 0xFF);
    EXPECT_EQ((*bytes)[1], 0xFE);
    ConfigFile back;
    ASSERT_TRUE(ConfigFile::Load(namedPath, back).ok());
    EXPECT_EQ(back.GetString("CommonSettings", "ManifestName"), "Spiel\xC3\xA4.manifest");
    EXPECT_EQ(back.GetString("GatherTextStep0", "CommandletClass"), "GenerateTextLocalizationReport");
}

} // namespace
} // namespace parlo
