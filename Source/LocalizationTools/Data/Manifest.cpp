/*
 * Converts a manifest between JSON and the Manifest model, and puts it in order. Parsing walks the
 * namespace tree through ParseNamespaceTree, which hands each entry object to ParseEntry;
 * ParseEntry reads the source text and then each key through ParseKey. Writing follows the same
 * path back through NamespaceTreeToJson and EntryToJson. On read, fields the model does not name
 * are gathered into the extra members, and on write they are appended back, so unknown data
 * survives a round trip. The text and file entry points only add decoding or file access, and for
 * files they prefix the path to parse failures.
 */
#include "LocalizationTools/Data/Manifest.h"

namespace parlo::loc
{
namespace
{

Status ParseKey(const Json& object, const std::string& where, ManifestKey& out)
{
    Status status = ReadStringField(object, "Key", where, out.key);
    if (status.ok())
    {
        // Path is read only when Key read cleanly, so the status reports the first field that
        // failed.
        status = ReadStringField(object, "Path", where, out.path);
    }
    // Extras are gathered even after a failure, and the two known names are left out so that
    // writing does not emit them twice.
    out.extra = ExtraFields(object, {"Key", "Path"});
    return status;
}

Status ParseEntry(const Json& object, const std::string& where, ManifestEntry& out)
{
    Status status;
    // Source is optional; without it out.source keeps its default, which is how a missing field
    // reads as empty.
    if (const auto source = object.find("Source"); source != object.end())
    {
        // `where` already ends in a dot or is empty, which gives places such as
        // "Children[0].Source".
        status = ParseLocText(*source, where + "Source", out.source);
    }
    std::vector<const Json*> keys;
    if (status.ok())
    {
        // Keys are read only if Source parsed, so a failure names the earliest bad field.
        status = ReadObjectArray(object, "Keys", where, keys);
    }
    // The loop stops at the first key that fails. That key is still appended, partly filled,
    // before the status is returned.
    for (size_t i = 0; status.ok() && i < keys.size(); ++i)
    {
        ManifestKey key;
        status = ParseKey(*keys[i], where + "Keys[" + std::to_string(i) + "].", key);
        // The index goes into the place string, e.g. "Subnamespaces[0].Children[0].Keys[0].Key".
        out.keys.push_back(std::move(key));
    }
    out.extra = ExtraFields(object, {"Source", "Keys"});
    return status;
}

Json EntryToJson(const ManifestEntry& entry)
{
    // Known fields are set before the extras are appended, the order the byte-for-byte round-trip
    // tests compare against.
    Json object = Json::object();
    object["Source"] = LocTextToJson(entry.source);
    Json keys = Json::array();
    for (const ManifestKey& key : entry.keys)
    {
        Json keyObject = Json::object();
        keyObject["Key"] = key.key;
        keyObject["Path"] = key.path;
        AppendExtraFields(keyObject, key.extra);
        keys.push_back(std::move(keyObject));
    }
    object["Keys"] = std::move(keys);
    AppendExtraFields(object, entry.extra);
    return object;
}

} // namespace

Result<Manifest> ParseManifestJson(const Json& json)
{
    // Anything other than an object at the top level is rejected before any field is looked at.
    if (!json.is_object())
    {
        return Status::Corrupt("the manifest is not a JSON object");
    }
    Manifest manifest;
    // FormatVersion is optional; when it is absent the default of 1 from Manifest stays.
    if (const auto version = json.find("FormatVersion"); version != json.end())
    {
        // A quoted number such as "1" is rejected, not converted.
        if (!version->is_number_integer())
        {
            return Status::Corrupt("FormatVersion: not an integer");
        }
        manifest.formatVersion = version->get<int64_t>();
    }
    // FormatVersion is excluded from root.extra because ManifestToJson writes it explicitly;
    // otherwise it would appear twice.
    if (Status status = ParseNamespaceTree(json, "", ParseEntry, manifest.root, {"FormatVersion"});
        !status.ok())
    {
        return status;
    }
    return manifest;
}

Result<Manifest> ParseManifestText(std::string_view utf8)
{
    const Result<Json> json = ParseLocJsonText(utf8);
    if (!json)
    {
        return json.status();
    }
    return ParseManifestJson(*json);
}

Result<Manifest> ReadManifest(IFileSystem& files, const std::string& path)
{
    const Result<Json> json = ReadLocJsonFile(files, path);
    if (!json)
    {
        return json.status();
    }
    Result<Manifest> manifest = ParseManifestJson(*json);
    if (!manifest)
    {
        // Only parse failures get the path prefix here; a failure from ReadLocJsonFile is returned
        // as it came.
        return manifest.status().WithContext(path + ": ");
    }
    return manifest;
}

Json ManifestToJson(const Manifest& manifest)
{
    Json object = Json::object();
    // The version is set first so it leads the written object.
    object["FormatVersion"] = manifest.formatVersion;
    NamespaceTreeToJson(manifest.root, EntryToJson, object);
    return object;
}

std::string ManifestToText(const Manifest& manifest)
{
    return WriteLocJsonText(ManifestToJson(manifest));
}

Status WriteManifest(IFileSystem& files, const std::string& path, const Manifest& manifest)
{
    return WriteLocJsonFile(files, path, ManifestToJson(manifest));
}

void SortManifest(Manifest& manifest)
{
    ForEachEntryMutable(manifest.root,
                        [](const std::string&, ManifestEntry& entry)
                        {
                            // The sort is stable, so keys that LocLess ranks equal keep their
                            // relative order.
                            std::stable_sort(entry.keys.begin(), entry.keys.end(),
                                             [](const ManifestKey& a, const ManifestKey& b)
                                             { return LocLess(a.key, b.key); });
                        });
    SortNamespaceTree(manifest.root, [](const ManifestEntry& a, const ManifestEntry& b)
                      { return LocLess(a.source.text, b.source.text); });
}

void SortManifestLike(Manifest& manifest, const Manifest& previous)
{
    const auto keyLess = [](const ManifestKey& a, const ManifestKey& b) { return LocLess(a.key, b.key); };
    OrderNamespaceTreeLike(
        manifest.root, &previous.root,
        [](const ManifestEntry& entry) { return entry.source.text + '\0' + entry.source.extra.dump(); },
        [](const ManifestEntry& a, const ManifestEntry& b) { return LocLess(a.source.text, b.source.text); },
        [&](ManifestEntry& entry, const ManifestEntry* previousEntry)
        {
            // Maps each key of the matching earlier entry to its position. previousEntry is null
            // for a new entry, which leaves the map empty, so all its keys sort by keyLess.
            std::unordered_map<std::string, size_t> previousKeys;
            for (size_t i = 0; previousEntry != nullptr && i < previousEntry->keys.size(); ++i)
            {
                // try_emplace keeps the first position when the earlier entry listed a key twice.
                previousKeys.try_emplace(previousEntry->keys[i].key, i);
            }
            KeepPreviousOrder(
                entry.keys,
                [&](const ManifestKey& key) -> std::optional<size_t>
                {
                    const auto it = previousKeys.find(key.key);
                    // nullopt marks a key as new, to be merged in at its sorted place.
                    return it == previousKeys.end() ? std::nullopt : std::optional<size_t>(it->second);
                },
                keyLess);
        });
}

} // namespace parlo::loc
