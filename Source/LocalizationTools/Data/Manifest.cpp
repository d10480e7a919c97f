#include "LocalizationTools/Data/Manifest.h"

namespace parlo::loc
{
namespace
{

LocStatus ParseKey(const Json& object, const std::string& where, ManifestKey& out)
{
    LocStatus status = ReadStringField(object, "Key", where, out.key);
    if (status.ok())
    {
        status = ReadStringField(object, "Path", where, out.path);
    }
    out.extra = ExtraFields(object, {"Key", "Path"});
    return status;
}

LocStatus ParseEntry(const Json& object, const std::string& where, ManifestEntry& out)
{
    LocStatus status;
    if (const auto source = object.find("Source"); source != object.end())
    {
        status = ParseLocText(*source, where + "Source", out.source);
    }
    std::vector<const Json*> keys;
    if (status.ok())
    {
        status = ReadObjectArray(object, "Keys", where, keys);
    }
    for (size_t i = 0; status.ok() && i < keys.size(); ++i)
    {
        ManifestKey key;
        status = ParseKey(*keys[i], where + "Keys[" + std::to_string(i) + "].", key);
        out.keys.push_back(std::move(key));
    }
    out.extra = ExtraFields(object, {"Source", "Keys"});
    return status;
}

Json EntryToJson(const ManifestEntry& entry)
{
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

LocStatus ParseManifestJson(const Json& json, Manifest& out)
{
    out = Manifest{};
    if (!json.is_object())
    {
        return LocStatus::Fail("the manifest is not a JSON object");
    }
    if (const auto version = json.find("FormatVersion"); version != json.end())
    {
        if (!version->is_number_integer())
        {
            return LocStatus::Fail("FormatVersion: not an integer");
        }
        out.formatVersion = version->get<int64_t>();
    }
    return ParseNamespaceTree(json, "", ParseEntry, out.root, {"FormatVersion"});
}

LocStatus ParseManifestText(std::string_view utf8, Manifest& out)
{
    Json json;
    LocStatus status = ParseLocJsonText(utf8, json);
    if (!status.ok())
    {
        out = Manifest{};
        return status;
    }
    return ParseManifestJson(json, out);
}

LocStatus ReadManifest(const std::string& path, Manifest& out)
{
    Json json;
    LocStatus status = ReadLocJsonFile(path, json);
    if (status.ok())
    {
        status = ParseManifestJson(json, out);
        if (!status.ok())
        {
            status.error = path + ": " + status.error;
        }
    }
    else
    {
        out = Manifest{};
    }
    return status;
}

Json ManifestToJson(const Manifest& manifest)
{
    Json object = Json::object();
    object["FormatVersion"] = manifest.formatVersion;
    NamespaceTreeToJson(manifest.root, EntryToJson, object);
    return object;
}

std::string ManifestToText(const Manifest& manifest)
{
    return WriteLocJsonText(ManifestToJson(manifest));
}

LocStatus WriteManifest(const std::string& path, const Manifest& manifest)
{
    return WriteLocJsonFile(path, ManifestToJson(manifest));
}

void SortManifest(Manifest& manifest)
{
    ForEachEntryMutable(manifest.root,
                        [](const std::string&, ManifestEntry& entry)
                        {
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
            std::unordered_map<std::string, size_t> previousKeys;
            for (size_t i = 0; previousEntry != nullptr && i < previousEntry->keys.size(); ++i)
            {
                previousKeys.try_emplace(previousEntry->keys[i].key, i);
            }
            KeepPreviousOrder(
                entry.keys,
                [&](const ManifestKey& key) -> std::optional<size_t>
                {
                    const auto it = previousKeys.find(key.key);
                    return it == previousKeys.end() ? std::nullopt : std::optional<size_t>(it->second);
                },
                keyLess);
        });
}

} // namespace parlo::loc
