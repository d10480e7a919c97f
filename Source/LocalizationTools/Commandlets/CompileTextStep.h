#pragma once

// GenerateTextLocalizationResource, the compile step: for each culture of the script, reads the
// manifest and the culture's archive and writes <culture>/<ResourceName> (.locres), and writes
// <Target>.locmeta naming the native culture. Settings: SourcePath, DestinationPath,
// ManifestName, ArchiveName, ResourceName, NativeCulture, CulturesToGenerate, bSkipSourceCheck,
// bValidateFormatPatterns, bValidateSafeWhitespace.

#include "LocalizationTools/Commandlets/CommandletStep.h"
#include "LocalizationTools/Commandlets/Locres.h"
#include "LocalizationTools/Data/Archive.h"
#include "LocalizationTools/Data/Manifest.h"

#include <string>
#include <vector>

namespace parlo::loc
{

struct CompileOptions
{
    bool skipSourceCheck = false;
    bool validateFormatPatterns = true;
    bool validateSafeWhitespace = false;
};

// The entries of one culture's .locres, in manifest order. A context's text is the native
// archive's translation of the source (or the source itself); in another culture, that culture's
// translation of it when there is one. The native culture holds every entry; another culture only
// the entries whose text differs from the source (the rest fall back to the source at run time).
// A translation that fails a check is left out with a warning added to `warnings`.
std::vector<LocresEntry> CompileCultureEntries(const Manifest& manifest, const Archive& nativeArchive,
                                               const Archive& cultureArchive, bool isNativeCulture,
                                               const CompileOptions& options,
                                               std::vector<std::string>& warnings);

// Runs the step. Fails when a setting is missing, the manifest cannot be read or a file cannot be
// written; a missing archive compiles as an untranslated culture, with a warning.
Status RunGenerateTextLocalizationResource(const CommandletStep& step);

} // namespace parlo::loc
