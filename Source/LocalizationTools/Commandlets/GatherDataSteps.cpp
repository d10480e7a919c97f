/*
 * Implements the two gather steps that update the manifest and the per-culture archives.
 * RunGenerateGatherManifest reads the old manifest and any dependency manifests.
 * BuildGatherManifest then merges this run's GatherState texts with old entries from files that
 * were not rescanned, leaving out keys the dependencies already define. ManifestBuilder keeps the
 * first source seen per key and records conflicts in the shared state. RunGenerateGatherArchive
 * reads a manifest from disk and, for each culture, conditions the archive against it with
 * ConditionArchive, keeping matched translations and orphaned ones.
 */
#include "LocalizationTools/Commandlets/GatherDataSteps.h"
#include "EngineLayer/Core/Utf8Path.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace parlo::loc
{
namespace
{

// The file part of a manifest key's path: "Source/X.cpp - line 12" -> "Source/X.cpp".
std::string PathFile(const std::string& path)
{
    // rfind uses the last " - line " marker; a path without one is returned whole.
    const size_t at = path.rfind(" - line ");
    return at == std::string::npos ? path : path.substr(0, at);
}

// Adds keys to a manifest under construction, merging keys of one source text into one entry.
class ManifestBuilder
{
public:
    explicit ManifestBuilder(GatherState& state) : state_(state) {}

    void Add(const std::string& ns, const LocText& source, const ManifestKey& key)
    {
        // Keyed on namespace and key, so the first source text seen for a key wins. A later
        // sighting with the same text is ignored, including its path; one with different text is
        // reported as a conflict.
        const auto [seen, isNew] = sources_.try_emplace({ns, key.key}, source.text);
        if (!isNew)
        {
            if (seen->second != source.text)
            {
                state_.conflicts.push_back("Namespace \"" + ns + "\", key \"" + key.key + "\": \"" +
                                           seen->second + "\" and \"" + source.text + "\" (" + key.path +
                                           ")");
            }
            return; // the first place a key was found wins
        }
        ManifestNamespace& node = FindOrAddNamespace(manifest_.root, ns);
        // Keys whose sources compare equal share one entry. The search is linear over the
        // namespace's entries.
        auto entry = std::find_if(node.children.begin(), node.children.end(),
                                  [&](const ManifestEntry& e) { return e.source == source; });
        if (entry == node.children.end())
        {
            // A new entry starts with no keys and an empty JSON object as its extra data.
            node.children.push_back(ManifestEntry{source, {}, Json::object()});
            entry = node.children.end() - 1;
        }
        entry->keys.push_back(key);
    }

    // The manifest in the engine's order, keeping the order `previous` had for what it held.
    Manifest Take(const Manifest& previous)
    {
        // manifest_ is moved out, so the builder must not be used after Take.
        SortManifestLike(manifest_, previous);
        return std::move(manifest_);
    }

private:
    GatherState& state_;
    Manifest manifest_;
    std::map<std::pair<std::string, std::string>, std::string> sources_;
};

} // namespace

Manifest BuildGatherManifest(const Manifest& existing, GatherState& state,
                             const std::vector<Manifest>& dependencies)
{
    // A gathered key is dropped only when namespace, key and source text all match a dependency.
    // The same key with a different text is still added.
    std::set<std::tuple<std::string, std::string, std::string>> inDependencies;
    for (const Manifest& dependency : dependencies)
    {
        ForEachEntry(dependency.root,
                     [&](const std::string& ns, const ManifestEntry& entry)
                     {
                         for (const ManifestKey& key : entry.keys)
                         {
                             inDependencies.emplace(ns, key.key, entry.source.text);
                         }
                     });
    }
    ManifestBuilder builder(state);
    // Texts gathered now are added before old entries, so they win any conflict with the old
    // manifest.
    for (const GatheredText& text : state.texts)
    {
        if (!inDependencies.count({text.ns, text.key, text.source}))
        {
            builder.Add(text.ns, LocText{text.source, Json::object()},
                        ManifestKey{text.key, text.path, Json::object()});
        }
    }
    ForEachEntry(existing.root,
                 [&](const std::string& ns, const ManifestEntry& entry)
                 {
                     for (const ManifestKey& key : entry.keys)
                     {
                         // An old key is kept only when its file was not rescanned. A key that a
                         // rescanned file no longer contains therefore disappears.
                         if (!state.scannedFiles.count(PathFile(key.path)) &&
                             !inDependencies.count({ns, key.key, entry.source.text}))
                         {
                             builder.Add(ns, entry.source, key);
                         }
                     }
                 });
    // The order follows the old manifest.
    return builder.Take(existing);
}

Archive ConditionArchive(const Manifest& manifest, const Archive& existing, bool isNativeCulture)
{
    // The existing entries by namespace and key.
    std::map<std::pair<std::string, std::string>, std::vector<const ArchiveEntry*>> old;
    ForEachEntry(existing.root,
                 [&](const std::string& ns, const ArchiveEntry& entry) {
                     old[{ns, entry.key}].push_back(&entry);
                 });
    // Marks old entries already matched, so that no single entry serves two manifest keys.
    std::set<const ArchiveEntry*> used;

    Archive archive;
    // The format version and the root's extra data carry over unchanged.
    archive.formatVersion = existing.formatVersion;
    archive.root.extra = existing.root.extra;
    ForEachEntry(manifest.root,
                 [&](const std::string& ns, const ManifestEntry& entry)
                 {
                     for (const ManifestKey& key : entry.keys)
                     {
                         const ArchiveEntry* match = nullptr;
                         if (const auto it = old.find({ns, key.key}); it != old.end())
                         {
                             for (const ArchiveEntry* candidate : it->second)
                             {
                                 // A match needs exactly the same source text.
                                 if (candidate->source.text == entry.source.text && !used.count(candidate))
                                 {
                                     match = candidate;
                                     break;
                                 }
                             }
                         }
                         // Without a match, the entry has the manifest's source and an empty
                         // translation.
                         ArchiveEntry conditioned;
                         conditioned.source = entry.source;
                         conditioned.key = key.key;
                         if (match != nullptr)
                         {
                             used.insert(match);
                             // The texts are equal; the archive's own LocText is kept in place of
                             // the manifest's.
                             conditioned.source = match->source;
                             conditioned.translation = match->translation;
                             conditioned.extra = match->extra;
                         }
                         // In the native culture, an empty translation is filled with the source:
                         // a new key "Start" gets the translation "Start".
                         if (isNativeCulture && conditioned.translation.text.empty())
                         {
                             conditioned.translation.text = entry.source.text;
                         }
                         FindOrAddNamespace(archive.root, ns).children.push_back(std::move(conditioned));
                     }
                 });
    // Translations whose text is no longer in the manifest are kept rather than thrown away (in
    // the native culture an entry that only repeats its source is no translation and goes).
    ForEachEntry(existing.root,
                 [&](const std::string& ns, const ArchiveEntry& entry)
                 {
                     // Unmatched entries with an empty translation are dropped too.
                     const bool isTranslation =
                         !entry.translation.text.empty() &&
                         !(isNativeCulture && entry.translation.text == entry.source.text);
                     if (!used.count(&entry) && isTranslation)
                     {
                         FindOrAddNamespace(archive.root, ns).children.push_back(entry);
                     }
                 });
    // The engine's order (by source text), keeping the order of the entries it wrote before.
    SortArchiveLike(archive, existing);
    return archive;
}

Status RunGenerateGatherManifest(const CommandletStep& step, GatherState& state)
{
    // A missing setting reads as empty and is rejected below.
    const std::string destination = step.String("DestinationPath").value_or("");
    const std::string manifestName = step.String("ManifestName").value_or("");
    if (destination.empty() || manifestName.empty())
    {
        return Status::InvalidArgument("[" + step.Section() + "] needs DestinationPath and ManifestName");
    }
    const std::filesystem::path path = step.ResolvePath(destination) / Utf8Path(manifestName);
    Result<Manifest> existing = ReadManifest(step.FileSystem(), Utf8PathText(path));
    // A missing manifest is not an error; the gather starts from an empty one.
    if (!existing && !existing.status().IsNotFound())
    {
        return existing.status();
    }
    std::vector<Manifest> dependencies;
    for (const std::string& dependency : step.Array("ManifestDependencies"))
    {
        const std::filesystem::path dependencyPath = step.ResolvePath(dependency);
        Result<Manifest> manifest = ReadManifest(step.FileSystem(), Utf8PathText(dependencyPath));
        // A missing dependency is skipped; any other read error ends the step.
        if (!manifest && manifest.status().IsNotFound())
        {
            // Engine manifests live with the engine, which this runner does without.
            LogF(LogGatherText, LogVerbosity::Display, "Manifest dependency %s not found; not used.",
                 Utf8PathText(dependencyPath).c_str());
            continue;
        }
        if (!manifest)
        {
            return manifest.status();
        }
        dependencies.push_back(std::move(*manifest));
    }
    // The state is shared across steps, so only conflicts added by this call are logged.
    const size_t conflictsBefore = state.conflicts.size();
    const Manifest manifest = BuildGatherManifest(existing.value_or(Manifest{}), state, dependencies);
    for (size_t i = conflictsBefore; i < state.conflicts.size(); ++i)
    {
        LogF(LogGatherText, LogVerbosity::Warning, "Conflicting source texts: %s",
             state.conflicts[i].c_str());
    }
    // WriteOutput leaves the file untouched when the bytes are the same.
    return WriteOutput(step.FileSystem(), path, EncodeLocJsonFile(ManifestToText(manifest)));
}

Status RunGenerateGatherArchive(const CommandletStep& step)
{
    const std::string destination = step.String("DestinationPath").value_or("");
    const std::string manifestName = step.String("ManifestName").value_or("");
    const std::string archiveName = step.String("ArchiveName").value_or("");
    if (destination.empty() || manifestName.empty() || archiveName.empty())
    {
        return Status::InvalidArgument("[" + step.Section() +
                                       "] needs DestinationPath, ManifestName and ArchiveName");
    }
    const std::filesystem::path folder = step.ResolvePath(destination);
    const Result<Manifest> manifest = ReadManifest(step.FileSystem(), Utf8PathText(folder / Utf8Path(manifestName)));
    if (!manifest)
    {
        return manifest.status();
    }
    // Optional: when empty, no culture is treated as native.
    const std::string nativeCulture = step.String("NativeCulture").value_or("");
    Status failures;
    // An empty CulturesToGenerate writes nothing and returns Ok.
    for (const std::string& culture : step.Array("CulturesToGenerate"))
    {
        const std::filesystem::path path = folder / Utf8Path(culture) / Utf8Path(archiveName);
        const Result<Archive> existing = ReadArchive(step.FileSystem(), Utf8PathText(path));
        // Only a missing archive starts from empty; any other read error ends the step, leaving
        // cultures already written as they are.
        if (!existing && !existing.status().IsNotFound())
        {
            return existing.status();
        }
        const Archive archive =
            ConditionArchive(*manifest, existing.value_or(Archive{}), culture == nativeCulture);
        // A write failure is recorded and the next culture is still processed.
        AddFailure(failures, WriteOutput(step.FileSystem(), path, EncodeLocJsonFile(ArchiveToText(archive))));
    }
    return failures;
}

} // namespace parlo::loc
