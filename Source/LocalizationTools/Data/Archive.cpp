#include "LocalizationTools/Data/Archive.h"

#include <utility>

namespace parlo::loc
{
namespace
{

LocStatus ParseEntry(const Json& object, const std::string& where, ArchiveEntry& out)
{
    LocStatus status;
    if (const auto source = object.find("Source"); source != object.end())
    {
        status = ParseLocText(*source, where + "Source", out.source);
    }
    if (const auto translation = object.find("Translation"); status.ok() && translation != object.end())
    {
        status = ParseLocText(*translation, where + "Translation", out.translation);
    }
    if (status.ok())
    {
        status = ReadStringField(object, "Key", where, out.key);
    }
    out.extra = ExtraFields(object, {"Source", "Translation", "Key"});
    return status;
}

Json EntryToJson(const ArchiveEntry& entry)
{
    Json object = Json::object();
    object["Source"] = LocTextToJson(entry.source);
    object["Translation"] = LocTextToJson(entry.translation);
    object["Key"] = entry.key;
    AppendExtraFields(object, entry.extra);
    return object;
}

} // namespace

LocStatus ParseArchiveJson(const Json& json, Archive& out)
{
    out = Archive{};
    if (!json.is_object())
    {
        return LocStatus::Fail("the archive is not a JSON object");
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

LocStatus ParseArchiveText(std::string_view utf8, Archive& out)
{
    Json json;
    LocStatus status = ParseLocJsonText(utf8, json);
    if (!status.ok())
    {
        out = Archive{};
        return status;
    }
    return ParseArchiveJson(json, out);
}

LocStatus ReadArchive(const std::string& path, Archive& out)
{
    Json json;
    LocStatus status = ReadLocJsonFile(path, json);
    if (status.ok())
    {
        status = ParseArchiveJson(json, out);
        if (!status.ok())
        {
            status.error = path + ": " + status.error;
        }
    }
    else
    {
        out = Archive{};
    }
    return status;
}

Json ArchiveToJson(const Archive& archive)
{
    Json object = Json::object();
    object["FormatVersion"] = archive.formatVersion;
    NamespaceTreeToJson(archive.root, EntryToJson, object);
    return object;
}

std::string ArchiveToText(const Archive& archive)
{
    return WriteLocJsonText(ArchiveToJson(archive));
}

LocStatus WriteArchive(const std::string& path, const Archive& archive)
{
    return WriteLocJsonFile(path, ArchiveToJson(archive));
}

const ArchiveEntry* FindArchiveEntry(const Archive& archive, std::string_view ns, std::string_view key)
{
    const ArchiveEntry* found = nullptr;
    ForEachEntry(archive.root,
                 [&](const std::string& entryNs, const ArchiveEntry& entry)
                 {
                     if (found == nullptr && entryNs == ns && entry.key == key)
                     {
                         found = &entry;
                     }
                 });
    return found;
}

ArchiveEntry* FindArchiveEntry(Archive& archive, std::string_view ns, std::string_view key)
{
    return const_cast<ArchiveEntry*>(FindArchiveEntry(std::as_const(archive), ns, key));
}

void SortArchive(Archive& archive)
{
    SortNamespaceTree(archive.root, [](const ArchiveEntry& a, const ArchiveEntry& b)
                      { return LocLess(a.source.text, b.source.text); });
}

void SortArchiveLike(Archive& archive, const Archive& previous)
{
    OrderNamespaceTreeLike(
        archive.root, &previous.root,
        [](const ArchiveEntry& entry) { return entry.key + '\0' + entry.source.text; },
        [](const ArchiveEntry& a, const ArchiveEntry& b) { return LocLess(a.source.text, b.source.text); },
        [](ArchiveEntry&, const ArchiveEntry*) {});
}

} // namespace parlo::loc
