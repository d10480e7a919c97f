/*
 * Builds and writes the compiled .locres files of one script step.
 * RunGenerateTextLocalizationResource reads the required settings, the manifest and the native
 * archive once. It then loads each culture's archive, turns manifest entries into LocresEntry
 * values through CompileCultureEntries, writes that culture's file, and finally writes one
 * .locmeta. Read failures end the step at once. Write failures are collected so that every culture
 * is still attempted.
 */
#include "LocalizationTools/Commandlets/CompileTextStep.h"
#include "EngineLayer/Core/Utf8Path.h"

#include "LocalizationTools/Commandlets/TextChecks.h"
#include "LocalizationTools/Commandlets/TranslationLookup.h"

#include <algorithm>
#include <map>

namespace parlo::loc
{
namespace
{

// Reads a required setting; the error names the step and the key.
Status RequireSetting(const CommandletStep& step, const char* key, std::string& out)
{
    // An empty value counts as missing.
    const std::optional<std::string> value = step.String(key);
    if (!value || value->empty())
    {
        return Status::InvalidArgument(std::string("[") + step.Section() + "] has no " + key);
    }
    out = *value;
    return Status::Ok();
}

// An archive file, or an empty archive (with a warning) when the file is missing.
Result<Archive> LoadArchiveOrEmpty(IFileSystem& fileSystem, const std::filesystem::path& path)
{
    Result<Archive> archive = ReadArchive(fileSystem, Utf8PathText(path));
    // Only a missing file becomes an empty archive; any other read error is returned to the
    // caller.
    if (!archive && archive.status().IsNotFound())
    {
        LogF(LogGatherText, LogVerbosity::Warning, "No archive at %s; the culture compiles untranslated.",
             Utf8PathText(path).c_str());
        return Archive{};
    }
    return archive;
}

} // namespace

std::vector<LocresEntry> CompileCultureEntries(const Manifest& manifest, const Archive& nativeArchive,
                                               const Archive& cultureArchive, bool isNativeCulture,
                                               const CompileOptions& options,
                                               std::vector<std::string>& warnings)
{
    // Each lookup is built once per call over its whole archive.
    const TranslationLookup native(nativeArchive);
    const TranslationLookup culture(cultureArchive);
    std::vector<LocresEntry> entries;
    ForEachEntry(
        manifest.root,
        [&](const std::string& ns, const ManifestEntry& entry)
        {
            const std::string& source = entry.source.text;
            for (const ManifestKey& context : entry.keys)
            {
                // The native archive is keyed on namespace, key and source text; skipSourceCheck
                // is passed straight through.
                const std::string* nativeTranslation =
                    native.Translation(ns, context.key, source, options.skipSourceCheck);
                // With no native translation, the source itself is the native text.
                const std::string& nativeText = nativeTranslation != nullptr ? *nativeTranslation : source;
                std::string text = nativeText;
                if (!isNativeCulture)
                {
                    // The culture is matched first on the native text, then on the source.
                    // Example: source "Start" with native "Begin" tries a culture entry for
                    // "Begin", then one for "Start".
                    const std::string* translation =
                        culture.Translation(ns, context.key, nativeText, options.skipSourceCheck);
                    if (translation == nullptr && nativeText != source)
                    {
                        translation = culture.Translation(ns, context.key, source, options.skipSourceCheck);
                    }
                    if (translation != nullptr)
                    {
                        text = *translation;
                    }
                    // This also drops a culture whose translation exists but equals the source.
                    // The native culture never reaches this line, so it keeps every context that
                    // passes the checks.
                    if (text == source)
                    {
                        continue; // untranslated: the game shows the source
                    }
                }
                std::string why;
                // The format check applies only to non-native text containing '{'; `why` receives
                // the reason the check fails.
                if (options.validateFormatPatterns && !isNativeCulture &&
                    text.find('{') != std::string::npos && !IsValidFormatPattern(text, why))
                {
                    warnings.push_back("Skipped the translation of " + ns + "," + context.key +
                                       ": not a valid format pattern (" + why + "): " + text);
                    continue;
                }
                // The whitespace check compares the translation against the source, not against
                // the native text.
                if (options.validateSafeWhitespace && !isNativeCulture && !HasSafeWhitespace(source, text))
                {
                    warnings.push_back("Skipped the translation of " + ns + "," + context.key +
                                       ": it adds leading or trailing whitespace: \"" + text + "\"");
                    continue;
                }
                // The hash is always taken from the source text, even when the native text
                // differs.
                entries.push_back(LocresEntry{ns, context.key, LocresSourceHash(source), text});
            }
        });
    return entries;
}

Status RunGenerateTextLocalizationResource(const CommandletStep& step)
{
    std::string sourcePath;
    std::string destinationPath;
    std::string manifestName;
    std::string archiveName;
    std::string resourceName;
    std::string nativeCulture;
    // The settings are checked in this order, and the first missing one ends the step, e.g.
    // "[<section>] has no SourcePath".
    for (auto [key, out] : {std::pair<const char*, std::string*>{"SourcePath", &sourcePath},
                            {"DestinationPath", &destinationPath},
                            {"ManifestName", &manifestName},
                            {"ArchiveName", &archiveName},
                            {"ResourceName", &resourceName},
                            {"NativeCulture", &nativeCulture}})
    {
        if (Status status = RequireSetting(step, key, *out); !status.ok())
        {
            return status;
        }
    }
    std::vector<std::string> cultures = step.Array("CulturesToGenerate");
    // A native culture that is not listed is put first; one that is listed keeps its place.
    if (std::find(cultures.begin(), cultures.end(), nativeCulture) == cultures.end())
    {
        cultures.insert(cultures.begin(), nativeCulture);
    }
    CompileOptions options;
    // The defaults are: no source-check skip, format patterns checked, whitespace not checked.
    options.skipSourceCheck = step.Bool("bSkipSourceCheck", false);
    options.validateFormatPatterns = step.Bool("bValidateFormatPatterns", true);
    options.validateSafeWhitespace = step.Bool("bValidateSafeWhitespace", false);

    const std::filesystem::path source = step.ResolvePath(sourcePath);
    const std::filesystem::path destination = step.ResolvePath(destinationPath);
    // Any manifest read failure ends the step, including a missing file.
    const Result<Manifest> manifest = ReadManifest(step.FileSystem(), Utf8PathText(source / Utf8Path(manifestName)));
    if (!manifest)
    {
        return manifest.status();
    }
    const Result<Archive> nativeArchive =
        LoadArchiveOrEmpty(step.FileSystem(), source / Utf8Path(nativeCulture) / Utf8Path(archiveName));
    if (!nativeArchive)
    {
        return nativeArchive.status();
    }
    Status failures;
    for (const std::string& culture : cultures)
    {
        const bool isNative = culture == nativeCulture;
        const Result<Archive> cultureArchive =
            isNative ? nativeArchive : LoadArchiveOrEmpty(step.FileSystem(), source / Utf8Path(culture) / Utf8Path(archiveName));
        if (!cultureArchive)
        {
            // A read error here ends the step before later cultures are compiled; files already
            // written stay written.
            return cultureArchive.status();
        }
        std::vector<std::string> warnings;
        const std::vector<LocresEntry> entries =
            CompileCultureEntries(*manifest, *nativeArchive, *cultureArchive, isNative, options, warnings);
        for (const std::string& warning : warnings)
        {
            LogF(LogGatherText, LogVerbosity::Warning, "%s: %s", culture.c_str(), warning.c_str());
        }
        LogF(LogGatherText, LogVerbosity::Display, "%s: %zu entries.", culture.c_str(), entries.size());
        // A write failure is recorded and the loop goes on to the next culture.
        AddFailure(failures, WriteOutput(step.FileSystem(), destination / Utf8Path(culture) / Utf8Path(resourceName),
                                         BuildLocres(entries)));
    }
    // The .locmeta is named after the resource's stem and placed in the destination folder itself:
    // "Game.locres" gives "<DestinationPath>/Game.locmeta".
    const std::filesystem::path meta =
        destination / (Utf8PathText(Utf8Path(resourceName).stem()) + ".locmeta");
    AddFailure(failures, WriteOutput(step.FileSystem(), meta,
                                     BuildLocmeta(nativeCulture, nativeCulture + "/" + resourceName)));
    // Ok only when every write succeeded.
    return failures;
}

} // namespace parlo::loc
