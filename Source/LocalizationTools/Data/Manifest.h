#pragma once

// A localization target's manifest (<Target>.manifest, "FormatVersion": 1): every source text
// gathered for the target, by namespace, each with the keys (and the places, "Path") it is used
// under. Read from UTF-16LE-with-BOM or UTF-8 JSON; written exactly as the engine writes it
// (see LocJson.h), so reading an engine-written file and writing it back gives the same bytes.
// Metadata and any other fields the model does not know are kept and written back.
//
// Example:
//   Result<Manifest> m = ReadManifest(files, path);
//   if (!m) { report m.status().message(); }
//   ForEachEntry(m->root, [](const std::string& ns, const ManifestEntry& e) { ... });
//   WriteManifest(files, path, *m);

#include "LocalizationTools/Data/LocTree.h"

#include <cstdint>
#include <string>
#include <vector>

namespace parlo::loc
{

// One use of a source text: {"Key": ..., "Path": ..., <metadata>}.
struct ManifestKey
{
    std::string key;
    std::string
        path; // where the text was gathered from, e.g. "/Game/UI/Menu.Menu" or "Source/X.cpp - line 12"
    Json extra = Json::object();
};

// One source text and the keys it is used under: {"Source": {...}, "Keys": [...], <other>}.
struct ManifestEntry
{
    LocText source;
    std::vector<ManifestKey> keys;
    Json extra = Json::object();
};

using ManifestNamespace = LocNamespace<ManifestEntry>;

struct Manifest
{
    int64_t formatVersion = 1;
    ManifestNamespace root; // root.extra holds unknown top-level fields
};

// Reading fails (with the place in the file) when the text is not JSON, a field has the wrong
// type, or an entry or key is not an object. Missing fields read as empty.
// Failures are Corrupt; reading a file also fails as ReadLocJsonFile does (see LocJson.h), and a
// failure's message then starts with the path.
Result<Manifest> ParseManifestJson(const Json& json);
Result<Manifest> ParseManifestText(std::string_view utf8);
Result<Manifest> ReadManifest(IFileSystem& files, const std::string& path);

Json ManifestToJson(const Manifest& manifest);
// The text as the engine writes it (UTF-8 here; WriteManifest stores it as UTF-16LE with a BOM).
std::string ManifestToText(const Manifest& manifest);
// Writes the file, replacing it only once the new content is complete.
Status WriteManifest(IFileSystem& files, const std::string& path, const Manifest& manifest);

// Orders the manifest as the engine does when it writes one it generated: namespaces by name,
// entries by source text, keys within an entry by key (names and texts compared as LocLess).
void SortManifest(Manifest& manifest);

// Orders the manifest as SortManifest does, except that the namespaces, entries (by source text and
// its metadata) and keys `previous` already held keep their order from it; new ones are merged in
// at their sorted place. A manifest with the content of `previous` is so written back as it was.
void SortManifestLike(Manifest& manifest, const Manifest& previous);

} // namespace parlo::loc
