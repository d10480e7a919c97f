#pragma once

// The engine's compiled localization files: <culture>/<Target>.locres (version 3) and
// <Target>.locmeta (version 0), written byte for byte as the engine writes them.
//
// A .locres file, little-endian: magic, version byte 3, int64 offset of the string table, uint32
// entry count, uint32 namespace count, then per namespace its hash and name and uint32 key count,
// and per key its hash, the key, the uint32 hash of the source text and the int32 index of the
// translation in the string table; the table is an int32 count and per string the text and an
// int32 count of the entries that use it. Strings are an int32 length including the terminating
// NUL: positive for ASCII bytes, negative for UTF-16LE units, 0 for an empty string (an empty
// namespace or key is written with length 1, just the NUL).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::loc
{

// Namespace and key hash: CityHash64 of the UTF-16LE bytes folded to 32 bits (low + high * 23).
uint32_t LocresKeyHash(std::string_view utf8);
// Source text hash: CRC-32 over the UTF-16 code units, each widened to 4 little-endian bytes.
uint32_t LocresSourceHash(std::string_view utf8);

struct LocresEntry
{
    std::string ns;
    std::string key;
    uint32_t sourceHash = 0;
    std::string text; // the localized string
};

// The file's bytes. Namespaces come in order of first appearance, keys in order within them; an
// entry whose namespace and key were seen before replaces the earlier one in its place. Equal
// strings are stored once, with the number of entries that use them.
std::vector<uint8_t> BuildLocres(const std::vector<LocresEntry>& entries);

// The .locmeta file's bytes: magic, version byte 0, the native culture and the native culture's
// .locres path relative to the target folder (e.g. "en/Game.locres").
std::vector<uint8_t> BuildLocmeta(std::string_view nativeCulture, std::string_view nativeLocresPath);

} // namespace parlo::loc
