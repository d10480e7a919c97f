#pragma once

// GenerateGatherManifest and GenerateGatherArchive: turn what this run gathered into the target's
// manifest, then bring every culture's archive in line with the manifest.
//
// Manifest (settings DestinationPath, ManifestName, ManifestDependencies): the texts gathered now,
// plus every entry of the existing manifest that this run could not have gathered (anything not
// from a source file read by this run's source gather: asset and metadata texts need the engine),
// less texts already in a dependency manifest; ordered as the engine orders it, except that what the
// existing manifest held keeps the order it had there (so an unchanged manifest is not rewritten). A key
// gathered with two different source texts keeps the first and is listed in the conflict report.
//
// Archives (settings DestinationPath, ManifestName, ArchiveName, CulturesToGenerate,
// NativeCulture): one entry per manifest key. An existing translation of the same source is kept;
// the native culture's translation is its source unless it already has one; other cultures get an
// empty translation for new texts. Translated entries whose text left the manifest stay in the
// archive, so no translation is ever lost (native entries that merely repeat their source go).
// Entries the archive held keep their order; new ones go to their place by source text.

#include "LocalizationTools/Commandlets/CommandletStep.h"
#include "LocalizationTools/Data/Archive.h"
#include "LocalizationTools/Data/Manifest.h"

#include <string>
#include <vector>

namespace parlo::loc
{

// The manifest built from the gathered texts, the kept entries of `existing` and the dependency
// manifests; conflicts are appended to `state.conflicts`.
Manifest BuildGatherManifest(const Manifest& existing, GatherState& state,
                             const std::vector<Manifest>& dependencies);

// The archive of one culture conditioned on the manifest (see above).
Archive ConditionArchive(const Manifest& manifest, const Archive& existing, bool isNativeCulture);

Status RunGenerateGatherManifest(const CommandletStep& step, GatherState& state);
Status RunGenerateGatherArchive(const CommandletStep& step);

} // namespace parlo::loc
