#pragma once

// A culture's archive (<culture>/<Target>.archive, "FormatVersion": 2): for every manifest entry
// and key, the source text and its translation in that culture. In the native culture's archive
// the translation equals the source; an untranslated entry has an empty translation. Read from
// UTF-16LE-with-BOM or UTF-8 JSON; written exactly as the engine writes it (see LocJson.h), so
// reading an engine-written file and writing it back gives the same bytes. Metadata and other
// fields the model does not know (such as "MetaData" or "Optional") are kept and written back.
//
// Used by the translation service stand-in and the built-in commandlets to read and rewrite
// archives:
//   Result<Archive> a = ReadArchive(files, path);
//   if (!a) { report a.status().message(); }
//   if (ArchiveEntry* e = FindArchiveEntry(*a, "Menu", "BackButton")) e->translation.text = "Zurück";
//   WriteArchive(files, path, *a);

#include "LocalizationTools/Data/LocTree.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace parlo::loc
{

// {"Source": {...}, "Translation": {...}, "Key": ..., <other>}.
struct ArchiveEntry
{
    LocText source;
    LocText translation;
    std::string key;
    Json extra = Json::object();
};

using ArchiveNamespace = LocNamespace<ArchiveEntry>;

struct Archive
{
    int64_t formatVersion = 2;
    ArchiveNamespace root; // root.extra holds unknown top-level fields
};

// Reading fails (with the place in the file) when the text is not JSON, a field has the wrong
// type, or an entry is not an object. Missing fields read as empty.
// Failures are Corrupt; reading a file also fails as ReadLocJsonFile does (see LocJson.h), and a
// failure's message then starts with the path.
Result<Archive> ParseArchiveJson(const Json& json);
Result<Archive> ParseArchiveText(std::string_view utf8);
Result<Archive> ReadArchive(IFileSystem& files, const std::string& path);

Json ArchiveToJson(const Archive& archive);
// The text as the engine writes it (UTF-8 here; WriteArchive stores it as UTF-16LE with a BOM).
std::string ArchiveToText(const Archive& archive);
// Writes the file, replacing it only once the new content is complete.
Status WriteArchive(IFileSystem& files, const std::string& path, const Archive& archive);

// The first entry with this full namespace and key, or null.
ArchiveEntry* FindArchiveEntry(Archive& archive, std::string_view ns, std::string_view key);
const ArchiveEntry* FindArchiveEntry(const Archive& archive, std::string_view ns, std::string_view key);

// Orders the archive as the engine does when it writes one it generated: namespaces by name,
// entries by source text (compared as LocLess). Entries with the same source keep their order
// (the engine's own order for those follows its internal hashing and cannot be reproduced).
void SortArchive(Archive& archive);

// Orders the archive as SortArchive does, except that the namespaces and entries (by key and source
// text) `previous` already held keep their order from it; new ones are merged in at their sorted
// place. An archive with the content of `previous` is so written back as it was.
void SortArchiveLike(Archive& archive, const Archive& previous);

} // namespace parlo::loc
