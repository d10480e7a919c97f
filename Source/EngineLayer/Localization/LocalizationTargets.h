#pragma once

// The project's localization targets as the editor sees them: the Game target set from
// Config/DefaultEditor.ini ([/Script/Localization.LocalizationSettings] GameTargetsSettings, '-'
// and '+' lines applied in order), each target's settings, and the paths of its scripts.

#include "EngineLayer/Core/FileSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace parlo
{

struct ProjectPaths;

struct CultureStatistics
{
    std::string CultureName;
    int32_t WordCount = 0;
};

// One path filter or file pattern of a gather step, as the target settings keep it.
struct GatherPathFilter
{
    std::string PathRoot; // "Project", "Engine", ... (empty for plain patterns)
    std::string Pattern;
};

// One metadata key to gather and where its texts go.
struct MetaDataKeySpecification
{
    std::string MetaDataKey;    // e.g. "DisplayName"
    std::string TextNamespace;  // e.g. "UObjectDisplayNames"
    std::string TextKeyPattern; // e.g. "{FieldPath}"
};

// The settings of one localization target that the plugin and the script writers read. Fields the
// headless host does not use are kept only as far as the scripts need them.
struct LocalizationTargetSettings
{
    std::string Name;
    std::string Guid;
    std::vector<std::string> TargetDependencies;             // GUIDs of the targets this one builds on
    std::vector<std::string> AdditionalManifestDependencies; // manifest paths, as written
    std::vector<std::string> RequiredModuleNames;
    int32_t NativeCultureIndex = -1;
    std::vector<CultureStatistics> SupportedCulturesStatistics;

    // Gather from text files (source code).
    bool bGatherFromTextFilesEnabled = false;
    std::vector<GatherPathFilter> TextSearchDirectories;
    std::vector<GatherPathFilter> TextExcludePathWildcards;
    std::vector<std::string> TextFileExtensions;
    bool bTextShouldGatherFromEditorOnlyData = false;

    // Gather from packages (assets).
    bool bGatherFromPackagesEnabled = false;
    std::vector<GatherPathFilter> PackageIncludePathWildcards;
    std::vector<GatherPathFilter> PackageExcludePathWildcards;
    std::vector<std::string> PackageFileExtensions;
    std::vector<std::string> PackageCollections;
    std::vector<std::string> PackageExcludeClasses;
    bool bPackageShouldExcludeDerivedClasses = false;
    bool bPackageShouldGatherFromEditorOnlyData = false;
    bool bPackageSkipGatherCache = false;

    // Gather from metadata.
    bool bGatherFromMetaDataEnabled = false;
    std::vector<GatherPathFilter> MetaDataIncludePathWildcards;
    std::vector<GatherPathFilter> MetaDataExcludePathWildcards;
    std::vector<MetaDataKeySpecification> MetaDataKeySpecifications;
    bool bMetaDataShouldGatherFromEditorOnlyData = false;

    // Compile settings.
    bool bSkipSourceCheck = false;
    bool bValidateFormatPatterns = true;
    bool bValidateSafeWhitespace = false;
};

class ILocalizationSettings
{
public:
    virtual ~ILocalizationSettings() = default;
    // The Game target set's targets, in order, read afresh on every call. Safe from any thread
    // (it only reads files).
    virtual std::vector<LocalizationTargetSettings> GetGameTargetSet() = 0;
    // Whether the target belongs to the engine's own target set.
    virtual bool IsMemberOfEngineTargetSet(const LocalizationTargetSettings& target) = 0;
};

// Script paths of a target (relative paths are under the project folder): Config/Localization/
// <Target>_Gather.ini, _Compile.ini, _GenerateReports.ini.
namespace LocalizationConfigurationScript
{

std::string GetGatherTextConfigPath(const ProjectPaths& paths, const LocalizationTargetSettings& target);
std::string GetCompileTextConfigPath(const ProjectPaths& paths, const LocalizationTargetSettings& target);
std::string GetWordCountReportConfigPath(const ProjectPaths& paths, const LocalizationTargetSettings& target);

// The three kinds of scripts, as the engine writes them. Each returns the file's text (CRLF line
// ends). The gather script names the manifests of the targets this one depends on: a Game target's
// by its project path, an engine target's (found by GUID in the editor config) relative to the
// project folder when an engine is configured; without one, the lines the gather script on disk has
// for such targets are kept. Path filters are written with their root's placeholder
// (%LOCPROJECTROOT%, %LOCENGINEROOT%) when the settings give a root, else as they are. Any thread;
// the gather script reads the editor config and the script on disk through `files`.
std::string GenerateGatherTextConfigFile(IFileSystem& files, const ProjectPaths& paths,
                                         const LocalizationTargetSettings& target);
std::string GenerateCompileTextConfigFile(const ProjectPaths& paths,
                                          const LocalizationTargetSettings& target);
std::string GenerateWordCountReportConfigFile(const ProjectPaths& paths,
                                              const LocalizationTargetSettings& target);

// Writes a script in the form of the file it replaces: its line ends (CRLF or LF) and its encoding
// (UTF-16LE with a byte-order mark, or UTF-8 with or without one); a new file gets CRLF. Text that is
// not ASCII is written as UTF-16LE unless the file is UTF-8 with a byte-order mark. A file that
// already holds these bytes is left untouched (Unchanged); a read-only one is not replaced and a
// failure says why (the commandlet then runs on the script as it is). See IFileSystem::WriteFile.
Result<WriteOutcome> WriteScript(IFileSystem& files, const std::string& path, const std::string& text);

} // namespace LocalizationConfigurationScript
} // namespace parlo
