// The three kinds of configuration scripts that the localization commandlets read, written in the
// engine's form: a [CommonSettings] section with the target's folders, file names and cultures,
// then [GatherTextStep0], [GatherTextStep1], ... numbered without gaps, one per commandlet step.
// Paths in a script are relative to the project folder; %LOCPROJECTROOT% and %LOCENGINEROOT%
// stand for the project's and the engine's folder.

#include "EngineLayer/Core/AsciiCase.h"
#include "EngineLayer/Core/ConfigFile.h"
#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/Paths.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Localization/IniLocalizationSettings.h"
#include "EngineLayer/Localization/LocalizationTargets.h"

#include <filesystem>

namespace parlo::LocalizationConfigurationScript
{
namespace
{

constexpr std::string_view kCommon = "CommonSettings";

std::string ScriptPath(const ProjectPaths& paths, const LocalizationTargetSettings& target,
                       const char* suffix)
{
    return paths.ProjectConfigDir() + "Localization/" + target.Name + suffix;
}

// The target's data folder, relative to the project.
std::string DataFolder(const LocalizationTargetSettings& target)
{
    return "Content/Localization/" + target.Name;
}

const char* BoolText(bool value)
{
    return value ? "true" : "false";
}

// A path filter with its root written as the placeholder the commandlets expand. The default root
// of a project's target is the project.
std::string RootedPattern(const GatherPathFilter& filter)
{
    const char* root = EqualsIgnoringCase(filter.PathRoot, "Engine") ? "%LOCENGINEROOT%" : "%LOCPROJECTROOT%";
    return root + filter.Pattern;
}

// "h" -> "*.h"; a pattern that already has a wildcard is kept.
std::string ExtensionFilter(const std::string& pattern)
{
    if (pattern.find('*') != std::string::npos)
    {
        return pattern;
    }
    return "*." + (pattern.rfind('.', 0) == 0 ? pattern.substr(1) : pattern);
}

void AddPathsAndNames(ConfigFile& script, const LocalizationTargetSettings& target)
{
    script.Add(kCommon, "SourcePath", DataFolder(target));
    script.Add(kCommon, "DestinationPath", DataFolder(target));
    script.Add(kCommon, "ManifestName", target.Name + ".manifest");
    script.Add(kCommon, "ArchiveName", target.Name + ".archive");
}

void AddNativeCulture(ConfigFile& script, const LocalizationTargetSettings& target)
{
    const auto& cultures = target.SupportedCulturesStatistics;
    if (target.NativeCultureIndex >= 0 && static_cast<size_t>(target.NativeCultureIndex) < cultures.size())
    {
        script.Add(kCommon, "NativeCulture",
                   cultures[static_cast<size_t>(target.NativeCultureIndex)].CultureName);
    }
}

void AddCultures(ConfigFile& script, const LocalizationTargetSettings& target)
{
    for (const CultureStatistics& culture : target.SupportedCulturesStatistics)
    {
        script.Add(kCommon, "CulturesToGenerate", culture.CultureName);
    }
}

// The manifests of the targets this one depends on, relative to the project: a Game target's own
// manifest, or an engine target's under the engine's folder (only known with an engine configured).
void AddManifestDependencies(ConfigFile& script, const ProjectPaths& paths,
                             const LocalizationTargetSettings& target)
{
    if (!target.TargetDependencies.empty())
    {
        const ConfigFile config = LoadEditorConfig(paths);
        const std::vector<LocalizationTargetSettings> games = ReadTargetSet(config, kGameTargetsKey);
        const std::vector<LocalizationTargetSettings> engines = ReadTargetSet(config, kEngineTargetsKey);
        for (const std::string& guid : target.TargetDependencies)
        {
            std::string manifest;
            for (const LocalizationTargetSettings& game : games)
            {
                if (manifest.empty() && EqualsIgnoringCase(game.Guid, guid))
                {
                    manifest = DataFolder(game) + "/" + game.Name + ".manifest";
                }
            }
            for (const LocalizationTargetSettings& engine : engines)
            {
                if (manifest.empty() && paths.HasEngine() && EqualsIgnoringCase(engine.Guid, guid))
                {
                    const std::filesystem::path full = std::filesystem::path(paths.EngineDir) /
                                                       "Content/Localization" / engine.Name /
                                                       (engine.Name + ".manifest");
                    manifest = full.lexically_relative(paths.ProjectDir).generic_string();
                }
            }
            if (!manifest.empty())
            {
                script.Add(kCommon, "ManifestDependencies", manifest);
            }
        }
    }
    for (const std::string& manifest : target.AdditionalManifestDependencies)
    {
        script.Add(kCommon, "ManifestDependencies", manifest);
    }
}

std::string StepName(int& step)
{
    return "GatherTextStep" + std::to_string(step++);
}

std::string ToScriptText(const ConfigFile& script)
{
    return script.ToText(ConfigLineEnding::CrLf);
}

} // namespace

std::string GetGatherTextConfigPath(const ProjectPaths& paths, const LocalizationTargetSettings& target)
{
    return ScriptPath(paths, target, "_Gather.ini");
}

std::string GetCompileTextConfigPath(const ProjectPaths& paths, const LocalizationTargetSettings& target)
{
    return ScriptPath(paths, target, "_Compile.ini");
}

std::string GetWordCountReportConfigPath(const ProjectPaths& paths, const LocalizationTargetSettings& target)
{
    return ScriptPath(paths, target, "_GenerateReports.ini");
}

std::string GenerateGatherTextConfigFile(const ProjectPaths& paths, const LocalizationTargetSettings& target)
{
    ConfigFile script;
    AddManifestDependencies(script, paths, target);
    for (const std::string& module : target.RequiredModuleNames)
    {
        script.Add(kCommon, "ModulesToPreload", module);
    }
    AddPathsAndNames(script, target);
    AddNativeCulture(script, target);
    AddCultures(script, target);

    int step = 0;
    if (target.bGatherFromTextFilesEnabled)
    {
        const std::string section = StepName(step);
        script.Add(section, "CommandletClass", "GatherTextFromSource");
        for (const GatherPathFilter& directory : target.TextSearchDirectories)
        {
            script.Add(section, "SearchDirectoryPaths", RootedPattern(directory));
        }
        for (const GatherPathFilter& exclude : target.TextExcludePathWildcards)
        {
            script.Add(section, "ExcludePathFilters", RootedPattern(exclude));
        }
        script.Add(section, "ExcludePathFilters", "Config/Localization/*");
        for (const std::string& extension : target.TextFileExtensions)
        {
            script.Add(section, "FileNameFilters", ExtensionFilter(extension));
        }
        script.Add(section, "ShouldGatherFromEditorOnlyData",
                   BoolText(target.bTextShouldGatherFromEditorOnlyData));
    }
    if (target.bGatherFromPackagesEnabled)
    {
        const std::string section = StepName(step);
        script.Add(section, "CommandletClass", "GatherTextFromAssets");
        for (const GatherPathFilter& include : target.PackageIncludePathWildcards)
        {
            script.Add(section, "IncludePathFilters", RootedPattern(include));
        }
        for (const GatherPathFilter& exclude : target.PackageExcludePathWildcards)
        {
            script.Add(section, "ExcludePathFilters", RootedPattern(exclude));
        }
        script.Add(section, "ExcludePathFilters", "Content/Localization/*");
        for (const std::string& collection : target.PackageCollections)
        {
            script.Add(section, "CollectionFilters", collection);
        }
        for (const std::string& excluded : target.PackageExcludeClasses)
        {
            script.Add(section, "ExcludeClassFilters", excluded);
        }
        for (const std::string& extension : target.PackageFileExtensions)
        {
            script.Add(section, "PackageFileNameFilters", ExtensionFilter(extension));
        }
        script.Add(section, "ShouldExcludeDerivedClasses",
                   BoolText(target.bPackageShouldExcludeDerivedClasses));
        script.Add(section, "ShouldGatherFromEditorOnlyData",
                   BoolText(target.bPackageShouldGatherFromEditorOnlyData));
        script.Add(section, "SkipGatherCache", BoolText(target.bPackageSkipGatherCache));
    }
    if (target.bGatherFromMetaDataEnabled)
    {
        const std::string section = StepName(step);
        script.Add(section, "CommandletClass", "GatherTextFromMetadata");
        for (const GatherPathFilter& include : target.MetaDataIncludePathWildcards)
        {
            script.Add(section, "IncludePathFilters", RootedPattern(include));
        }
        for (const GatherPathFilter& exclude : target.MetaDataExcludePathWildcards)
        {
            script.Add(section, "ExcludePathFilters", RootedPattern(exclude));
        }
        for (const MetaDataKeySpecification& key : target.MetaDataKeySpecifications)
        {
            script.Add(section, "InputKeys", key.MetaDataKey);
            script.Add(section, "OutputNamespaces", key.TextNamespace);
            script.Add(section, "OutputKeys", key.TextKeyPattern);
        }
        script.Add(section, "ShouldGatherFromEditorOnlyData",
                   BoolText(target.bMetaDataShouldGatherFromEditorOnlyData));
    }
    script.Add(StepName(step), "CommandletClass", "GenerateGatherManifest");
    script.Add(StepName(step), "CommandletClass", "GenerateGatherArchive");
    const std::string report = StepName(step);
    script.Add(report, "CommandletClass", "GenerateTextLocalizationReport");
    script.Add(report, "bWordCountReport", "true");
    script.Add(report, "WordCountReportName", target.Name + ".csv");
    script.Add(report, "bConflictReport", "true");
    script.Add(report, "ConflictReportName", target.Name + "_Conflicts.txt");
    return ToScriptText(script);
}

std::string GenerateCompileTextConfigFile(const ProjectPaths& /*paths*/,
                                          const LocalizationTargetSettings& target)
{
    ConfigFile script;
    AddPathsAndNames(script, target);
    script.Add(kCommon, "ResourceName", target.Name + ".locres");
    script.Add(kCommon, "bSkipSourceCheck", BoolText(target.bSkipSourceCheck));
    script.Add(kCommon, "bValidateFormatPatterns", BoolText(target.bValidateFormatPatterns));
    script.Add(kCommon, "bValidateSafeWhitespace", BoolText(target.bValidateSafeWhitespace));
    AddNativeCulture(script, target);
    AddCultures(script, target);
    script.Add("GatherTextStep0", "CommandletClass", "GenerateTextLocalizationResource");
    return ToScriptText(script);
}

std::string GenerateWordCountReportConfigFile(const ProjectPaths& /*paths*/,
                                              const LocalizationTargetSettings& target)
{
    ConfigFile script;
    AddPathsAndNames(script, target);
    AddCultures(script, target);
    script.Add("GatherTextStep0", "CommandletClass", "GenerateTextLocalizationReport");
    script.Add("GatherTextStep0", "bWordCountReport", "true");
    script.Add("GatherTextStep0", "WordCountReportName", target.Name + ".csv");
    return ToScriptText(script);
}

bool WriteScript(const std::string& path, const std::string& text)
{
    return Files::SaveText(path, text, !IsAscii(text));
}

} // namespace parlo::LocalizationConfigurationScript
