/*
 * Turns the editor config's localization target entries into LocalizationTargetSettings.
 * LoadEditorConfig joins the engine's BaseEditor.ini (when an engine is configured) and the
 * project's DefaultEditor.ini into one ConfigFile. ReadTargetSet then parses each value of a given
 * key under the localization settings section with ParseLocalizationTargetSettings, which reads
 * the struct text field by field through small helpers. Those helpers return a fallback or an
 * empty value for a missing parent struct or field, so an absent gather section simply leaves that
 * section's settings at their defaults.
 */
#include "EngineLayer/Localization/TargetSetConfig.h"

#include "EngineLayer/Core/AsciiCase.h"
#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Core/StructText.h"
#include "EngineLayer/Core/TextEncoding.h"

#include <charconv>

namespace parlo
{
namespace
{

// Used for warnings about unreadable config files and skipped target values.
LogCategory LogLocalization("LogLocalization", LogVerbosity::Log);

// Only a case-insensitive "true" or "false" counts, so "TRUE" gives true. "1", "yes", or a missing
// field or parent all give the fallback.
bool ReadBool(const StructValue* parent, std::string_view field, bool fallback)
{
    const std::optional<std::string> text = parent != nullptr ? parent->FieldText(field) : std::nullopt;
    if (text && EqualsIgnoringCase(*text, "true"))
    {
        return true;
    }
    if (text && EqualsIgnoringCase(*text, "false"))
    {
        return false;
    }
    return fallback;
}

// The whole text must parse as a decimal int32: "3" gives 3, but "3x", "", "+3" or a value past
// the int32 range give the fallback.
int32_t ReadInt(const StructValue* parent, std::string_view field, int32_t fallback)
{
    const std::optional<std::string> text = parent != nullptr ? parent->FieldText(field) : std::nullopt;
    if (!text)
    {
        return fallback;
    }
    int32_t value = 0;
    const char* end = text->data() + text->size();
    const auto result = std::from_chars(text->data(), end, value);
    return result.ec == std::errc() && result.ptr == end ? value : fallback;
}

// A null parent or a missing field yields an empty list, so callers can loop without checks.
std::vector<StructValue> Items(const StructValue* parent, std::string_view field)
{
    const StructValue* value = parent != nullptr ? parent->Field(field) : nullptr;
    return value != nullptr ? value->AsArray() : std::vector<StructValue>();
}

// The text of an array item: a scalar's text, or the first of `fields` of a struct item.
std::string ItemText(const StructValue& item, std::initializer_list<std::string_view> fields)
{
    if (item.IsScalar())
    {
        return item.Text();
    }
    for (std::string_view field : fields)
    {
        if (std::optional<std::string> text = item.FieldText(field))
        {
            return *text;
        }
    }
    // A struct item with none of the named fields falls back to its whole text.
    return item.ToText();
}

std::vector<std::string> ReadStrings(const StructValue* parent, std::string_view field,
                                     std::initializer_list<std::string_view> itemFields = {})
{
    std::vector<std::string> texts;
    for (const StructValue& item : Items(parent, field))
    {
        texts.push_back(ItemText(item, itemFields));
    }
    return texts;
}

std::vector<GatherPathFilter> ReadFilters(const StructValue* parent, std::string_view field)
{
    std::vector<GatherPathFilter> filters;
    for (const StructValue& item : Items(parent, field))
    {
        GatherPathFilter filter;
        filter.PathRoot = item.FieldText("PathRoot").value_or(std::string());
        // A missing PathRoot stays empty, which marks a plain pattern. The pattern is read from
        // Pattern, or else from Path.
        filter.Pattern = ItemText(item, {"Pattern", "Path"});
        filters.push_back(std::move(filter));
    }
    return filters;
}

// Reads a field that may be written either as a plain value or as a struct holding it under
// `inner`. A missing field or inner field gives an empty string.
std::string NestedText(const StructValue& item, std::string_view field, std::string_view inner)
{
    const StructValue* value = item.Field(field);
    if (value == nullptr)
    {
        return {};
    }
    if (value->IsScalar())
    {
        return value->Text();
    }
    return value->FieldText(inner).value_or(std::string());
}

// A missing file is normal and returns empty text silently. Any other read error is logged as a
// warning and also returns empty text, so callers cannot tell the two apart.
std::string ReadFileText(IFileSystem& files, const std::string& path)
{
    const Result<std::vector<uint8_t>> bytes = files.ReadFile(path);
    if (!bytes)
    {
        if (!bytes.status().IsNotFound())
        {
            LogLine(LogLocalization, LogVerbosity::Warning, bytes.status().message());
        }
        return std::string();
    }
    return DecodeTextFile(*bytes);
}

} // namespace

// Fails only on unparsable text, a non-struct root or an empty Name; every other field is
// optional.
Result<LocalizationTargetSettings> ParseLocalizationTargetSettings(std::string_view text)
{
    const Result<StructValue> parsed = ParseStructText(text);
    if (!parsed)
    {
        return parsed.status();
    }
    const StructValue& root = *parsed;
    if (!root.IsStruct())
    {
        return Status::Corrupt("not a struct");
    }
    LocalizationTargetSettings target;
    target.Name = root.FieldText("Name").value_or(std::string());
    if (target.Name.empty())
    {
        return Status::Corrupt("the target has no name");
    }
    target.Guid = root.FieldText("Guid").value_or(std::string());
    target.TargetDependencies = ReadStrings(&root, "TargetDependencies");
    target.AdditionalManifestDependencies =
        ReadStrings(&root, "AdditionalManifestDependencies", {"FilePath", "Path"});
    target.RequiredModuleNames = ReadStrings(&root, "RequiredModuleNames");
    // -1 when the field is absent or not a whole number.
    target.NativeCultureIndex = ReadInt(&root, "NativeCultureIndex", -1);
    for (const StructValue& item : Items(&root, "SupportedCulturesStatistics"))
    {
        CultureStatistics culture;
        culture.CultureName = ItemText(item, {"CultureName"});
        // A missing count reads as 0.
        culture.WordCount = ReadInt(&item, "WordCount", 0);
        target.SupportedCulturesStatistics.push_back(std::move(culture));
    }

    const StructValue* textFiles = root.Field("GatherFromTextFiles");
    target.bGatherFromTextFilesEnabled = ReadBool(textFiles, "IsEnabled", false);
    target.TextSearchDirectories = ReadFilters(textFiles, "SearchDirectories");
    target.TextExcludePathWildcards = ReadFilters(textFiles, "ExcludePathWildcards");
    target.TextFileExtensions = ReadStrings(textFiles, "FileExtensions", {"Pattern"});
    target.bTextShouldGatherFromEditorOnlyData = ReadBool(textFiles, "ShouldGatherFromEditorOnlyData", false);

    const StructValue* packages = root.Field("GatherFromPackages");
    target.bGatherFromPackagesEnabled = ReadBool(packages, "IsEnabled", false);
    target.PackageIncludePathWildcards = ReadFilters(packages, "IncludePathWildcards");
    target.PackageExcludePathWildcards = ReadFilters(packages, "ExcludePathWildcards");
    target.PackageFileExtensions = ReadStrings(packages, "FileExtensions", {"Pattern"});
    target.PackageCollections = ReadStrings(packages, "Collections");
    target.PackageExcludeClasses = ReadStrings(packages, "ExcludeClasses");
    target.bPackageShouldExcludeDerivedClasses = ReadBool(packages, "ShouldExcludeDerivedClasses", false);
    target.bPackageShouldGatherFromEditorOnlyData =
        ReadBool(packages, "ShouldGatherFromEditorOnlyData", false);
    target.bPackageSkipGatherCache = ReadBool(packages, "SkipGatherCache", false);

    const StructValue* metaData = root.Field("GatherFromMetaData");
    target.bGatherFromMetaDataEnabled = ReadBool(metaData, "IsEnabled", false);
    target.MetaDataIncludePathWildcards = ReadFilters(metaData, "IncludePathWildcards");
    target.MetaDataExcludePathWildcards = ReadFilters(metaData, "ExcludePathWildcards");
    for (const StructValue& item : Items(metaData, "KeySpecifications"))
    {
        MetaDataKeySpecification key;
        key.MetaDataKey = NestedText(item, "MetaDataKey", "Name");
        key.TextNamespace = item.FieldText("TextNamespace").value_or(std::string());
        key.TextKeyPattern = NestedText(item, "TextKeyPattern", "Pattern");
        target.MetaDataKeySpecifications.push_back(std::move(key));
    }
    target.bMetaDataShouldGatherFromEditorOnlyData =
        ReadBool(metaData, "ShouldGatherFromEditorOnlyData", false);

    const StructValue* compile = root.Field("CompileSettings");
    // The fallbacks are the struct's own defaults, so an absent CompileSettings keeps false, true
    // and false.
    target.bSkipSourceCheck = ReadBool(compile, "SkipSourceCheck", target.bSkipSourceCheck);
    target.bValidateFormatPatterns =
        ReadBool(compile, "ValidateFormatPatterns", target.bValidateFormatPatterns);
    target.bValidateSafeWhitespace =
        ReadBool(compile, "ValidateSafeWhitespace", target.bValidateSafeWhitespace);
    return target;
}

ConfigFile LoadEditorConfig(IFileSystem& files, const ProjectPaths& paths)
{
    // The engine's defaults first, so that the project's "-" and "+" lines apply over them.
    std::string text;
    if (paths.HasEngine())
    {
        text = ReadFileText(files, paths.EngineConfigDir() + "BaseEditor.ini");
        // The newline keeps the engine file's last line from running into the project file's
        // first.
        text += "\n";
    }
    text += ReadFileText(files, paths.ProjectConfigDir() + "DefaultEditor.ini");
    return ConfigFile::FromText(text);
}

std::vector<LocalizationTargetSettings> ReadTargetSet(const ConfigFile& config, std::string_view key)
{
    std::vector<LocalizationTargetSettings> targets;
    // Values are read in config order, so the returned targets keep that order.
    for (const std::string& value : config.GetArray(kLocalizationSettingsSection, key))
    {
        Result<LocalizationTargetSettings> target = ParseLocalizationTargetSettings(value);
        // A bad value is logged with its key name and skipped, so later values are still read and
        // the set can have fewer targets than values.
        if (!target)
        {
            LogF(LogLocalization, LogVerbosity::Warning, "A %.*s value was skipped: %s",
                 static_cast<int>(key.size()), key.data(), target.status().message().c_str());
            continue;
        }
        targets.push_back(std::move(*target));
    }
    return targets;
}

} // namespace parlo
