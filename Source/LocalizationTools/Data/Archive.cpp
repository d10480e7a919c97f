/*
 * Converts culture archives between JSON and the Archive model, and finds and orders their
 * entries. Parsing checks for a top-level object and an optional integer FormatVersion, then
 * passes the namespace tree to ParseNamespaceTree with ParseEntry for each entry. Writing goes the
 * other way through EntryToJson and NamespaceTreeToJson. The text and file functions wrap the JSON
 * ones, and the file reader prefixes archive errors with the path.
 */
#include "LocalizationTools/Data/Archive.h"

#include <utility>

namespace parlo::loc
{
namespace
{

// Source, then Translation, then Key are read, each only if the earlier steps succeeded, so the
// first error is the one returned. Source and Translation may be absent. Unrecognised fields are
// collected into extra even on failure.
Status ParseEntry(const Json& object, const std::string& where, ArchiveEntry& out)
{
    Status status;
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

// All three fields are always written, even when absent from the input, followed by the kept extra
// fields.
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

Result<Archive> ParseArchiveJson(const Json& json)
{
    if (!json.is_object())
    {
        return Status::Corrupt("the archive is not a JSON object");
    }
    Archive archive;
    // An absent FormatVersion leaves the Archive default in place.
    if (const auto version = json.find("FormatVersion"); version != json.end())
    {
        if (!version->is_number_integer())
        {
            return Status::Corrupt("FormatVersion: not an integer");
        }
        archive.formatVersion = version->get<int64_t>();
    }
    // FormatVersion is named so it is excluded from the namespace tree.
    if (Status status = ParseNamespaceTree(json, "", ParseEntry, archive.root, {"FormatVersion"});
        !status.ok())
    {
        return status;
    }
    return archive;
}

Result<Archive> ParseArchiveText(std::string_view utf8)
{
    const Result<Json> json = ParseLocJsonText(utf8);
    if (!json)
    {
        return json.status();
    }
    return ParseArchiveJson(*json);
}

Result<Archive> ReadArchive(IFileSystem& files, const std::string& path)
{
    const Result<Json> json = ReadLocJsonFile(files, path);
    if (!json)
    {
        return json.status();
    }
    Result<Archive> archive = ParseArchiveJson(*json);
    if (!archive)
    {
        // Only archive-structure errors get the path prefix here; a JSON read error is returned as
        // it came.
        return archive.status().WithContext(path + ": ");
    }
    return archive;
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

Status WriteArchive(IFileSystem& files, const std::string& path, const Archive& archive)
{
    return WriteLocJsonFile(files, path, ArchiveToJson(archive));
}

// Walks the whole tree without stopping early; the first match in walk order is kept.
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

// The cast is sound because the archive passed in is itself non-const.
ArchiveEntry* FindArchiveEntry(Archive& archive, std::string_view ns, std::string_view key)
{
    return const_cast<ArchiveEntry*>(FindArchiveEntry(std::as_const(archive), ns, key));
}

void SortArchive(Archive& archive)
{
    SortNamespaceTree(archive.root, [](const ArchiveEntry& a, const ArchiveEntry& b)
                      { return LocLess(a.source.text, b.source.text); });
}

// Entries are keyed by key, a NUL byte, then source, so the same key with a different source is a
// different entry. The NUL keeps "ab"+"c" apart from "a"+"bc".
void SortArchiveLike(Archive& archive, const Archive& previous)
{
    OrderNamespaceTreeLike(
        archive.root, &previous.root,
        [](const ArchiveEntry& entry) { return entry.key + '\0' + entry.source.text; },
        [](const ArchiveEntry& a, const ArchiveEntry& b) { return LocLess(a.source.text, b.source.text); },
        [](ArchiveEntry&, const ArchiveEntry*) {});
}

} // namespace parlo::loc
