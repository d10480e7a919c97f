// The three kinds of configuration scripts that the localization commandlets read, written in the
// engine's form: a [CommonSettings] section with the target's folders, file names and cultures,
// then [GatherTextStep0], [GatherTextStep1], ... numbered without gaps, one per commandlet step.
// Paths in a script are relative to the project folder; %LOCPROJECTROOT% and %LOCENGINEROOT%
// stand for the project's and the engine's folder.

#include "EngineLayer/Core/AsciiCase.h"
#include "EngineLayer/Core/ConfigFile.h"
#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Core/Paths.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Core/Utf8Path.h"
#include "EngineLayer/Localization/TargetSetConfig.h"
#include "EngineLayer/Localization/LocalizationTargets.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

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

// A path filter as the engine writes it: with a root, the placeholder of that root before the
// pattern; without one, the pattern as it is (the commandlets take it relative to the project).
std::string RootedPattern(const GatherPathFilter& filter)
{
    if (EqualsIgnoringCase(filter.PathRoot, "Project"))
    {
        return "%LOCPROJECTROOT%" + filter.Pattern;
    }
    if (EqualsIgnoringCase(filter.PathRoot, "Engine"))
    {
        return "%LOCENGINEROOT%" + filter.Pattern;
    }
    return filter.Pattern;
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

// Whether a ManifestDependencies path names the manifest of the target `name` (<Name>.manifest),
// wherever it lies.
bool NamesManifestOf(std::string_view manifestPath, std::string_view name)
{
    const size_t slash = manifestPath.find_last_of("/\\");
    const std::string_view file =
        slash == std::string_view::npos ? manifestPath : manifestPath.substr(slash + 1);
    return EqualsIgnoringCase(file, std::string(name) + ".manifest");
}

// The ManifestDependencies lines of the gather script that is on disk now (none when there is none).
std::vector<std::string> WrittenManifestDependencies(IFileSystem& files, const ProjectPaths& paths,
                                                     const LocalizationTargetSettings& target)
{
    const Result<std::vector<uint8_t>> written = files.ReadFile(GetGatherTextConfigPath(paths, target));
    if (!written)
    {
        return {};
    }
    return ConfigFile::FromBytes(*written).GetArray(kCommon, "ManifestDependencies");
}

// The manifests of the targets this one depends on, relative to the project, in the order of the
// dependencies: a Game target's own manifest, or an engine target's under the engine's folder. An
// engine target's manifest cannot be found without an engine, nor the manifest of a target this
// project's config does not know; for those the lines the script on disk has are kept (the engine
// wrote them, knowing where its manifests are): the ones that name the known target's manifest,
// and for unknown targets every line that names no known target's manifest.
void AddManifestDependencies(ConfigFile& script, IFileSystem& files, const ProjectPaths& paths,
                             const LocalizationTargetSettings& target)
{
    std::vector<std::string> manifests;
    if (!target.TargetDependencies.empty())
    {
        const ConfigFile config = LoadEditorConfig(files, paths);
        const std::vector<LocalizationTargetSettings> games = ReadTargetSet(config, kGameTargetsKey);
        const std::vector<LocalizationTargetSettings> engines = ReadTargetSet(config, kEngineTargetsKey);
        const std::vector<std::string> written = WrittenManifestDependencies(files, paths, target);
        const auto findByGuid =
            [](const std::vector<LocalizationTargetSettings>& set, const std::string& guid)
        {
            return std::find_if(set.begin(), set.end(),
                                [&](const LocalizationTargetSettings& candidate)
                                { return EqualsIgnoringCase(candidate.Guid, guid); });
        };
        const auto namesKnownTarget = [&](const std::string& line)
        {
            const auto names = [&](const LocalizationTargetSettings& known)
            { return NamesManifestOf(line, known.Name); };
            return std::any_of(games.begin(), games.end(), names) ||
                   std::any_of(engines.begin(), engines.end(), names);
        };
        bool keptUnknown = false;
        for (const std::string& guid : target.TargetDependencies)
        {
            if (const auto game = findByGuid(games, guid); game != games.end())
            {
                manifests.push_back(DataFolder(*game) + "/" + game->Name + ".manifest");
            }
            else if (const auto engine = findByGuid(engines, guid);
                     engine != engines.end() && paths.HasEngine())
            {
                const std::filesystem::path full = Utf8Path(paths.EngineDir) / "Content/Localization" /
                                                   Utf8Path(engine->Name) / Utf8Path(engine->Name + ".manifest");
                manifests.push_back(Utf8PathText(full.lexically_relative(Utf8Path(paths.ProjectDir))));
            }
            else if (engine != engines.end())
            {
                std::copy_if(written.begin(), written.end(), std::back_inserter(manifests),
                             [&](const std::string& line) { return NamesManifestOf(line, engine->Name); });
            }
            else if (!keptUnknown)
            {
                keptUnknown = true;
                std::copy_if(written.begin(), written.end(), std::back_inserter(manifests),
                             [&](const std::string& line)
                             {
                                 const auto& additional = target.AdditionalManifestDependencies;
                                 return !namesKnownTarget(line) &&
                                        std::find(additional.begin(), additional.end(), line) ==
                                            additional.end();
                             });
            }
        }
    }
    manifests.insert(manifests.end(), target.AdditionalManifestDependencies.begin(),
                     target.AdditionalManifestDependencies.end());
    for (const std::string& manifest : manifests)
    {
        script.Add(kCommon, "ManifestDependencies", manifest);
    }
}

// How a script file is stored: its line ends and its encoding.
struct ScriptForm
{
    bool crlf = true;
    enum class Encoding
    {
        Utf8,        // chosen by the text: UTF-16LE with a byte-order mark when it is not ASCII
        Utf8WithBom, // UTF-8 with a byte-order mark
        Utf16Le,     // UTF-16LE with a byte-order mark
    } encoding = Encoding::Utf8;
};

// The form of a script file's bytes: CRLF when a line ends so (or there is no line end at all), else
// LF; the encoding its byte-order mark shows.
ScriptForm FormOf(const std::vector<uint8_t>& bytes)
{
    ScriptForm form;
    const auto startsWith = [&](std::initializer_list<uint8_t> mark)
    { return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin()); };
    if (startsWith({0xFF, 0xFE}) || startsWith({0xFE, 0xFF}))
    {
        form.encoding = ScriptForm::Encoding::Utf16Le;
    }
    else if (startsWith({0xEF, 0xBB, 0xBF}))
    {
        form.encoding = ScriptForm::Encoding::Utf8WithBom;
    }
    const std::string text = DecodeTextFile(bytes);
    form.crlf = text.find("\r\n") != std::string::npos || text.find('\n') == std::string::npos;
    return form;
}

std::string WithLineEnds(std::string_view text, bool crlf)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text)
    {
        if (c == '\r')
        {
            continue;
        }
        if (c == '\n' && crlf)
        {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// UTF-16LE for a file that was UTF-16, and for text that is not ASCII unless the file marks itself
// as UTF-8 (the editor writes a config file as UTF-16 when a value is not ASCII); UTF-8 otherwise,
// keeping a byte-order mark the file had.
std::vector<uint8_t> EncodeScript(std::string_view text, const ScriptForm& form)
{
    if (form.encoding == ScriptForm::Encoding::Utf16Le ||
        (form.encoding == ScriptForm::Encoding::Utf8 && !IsAscii(text)))
    {
        return EncodeUtf16LeWithBom(text);
    }
    std::vector<uint8_t> bytes;
    if (form.encoding == ScriptForm::Encoding::Utf8WithBom)
    {
        bytes = {0xEF, 0xBB, 0xBF};
    }
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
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

std::string GenerateGatherTextConfigFile(IFileSystem& files, const ProjectPaths& paths,
                                         const LocalizationTargetSettings& target)
{
    ConfigFile script;
    AddManifestDependencies(script, files, paths, target);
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

Result<WriteOutcome> WriteScript(IFileSystem& files, const std::string& path, const std::string& text)
{
    const Result<std::vector<uint8_t>> written = files.ReadFile(path);
    const ScriptForm form = written ? FormOf(*written) : ScriptForm{};
    return files.WriteFile(path, EncodeScript(WithLineEnds(text, form.crlf), form));
}

} // namespace parlo::LocalizationConfigurationScript
