/*
 * Serializes localization entries into the engine's binary .locres and .locmeta layouts. Writer is
 * an append-only little-endian byte buffer that also writes the engine's length-prefixed string
 * form. BuildLocres works in three passes. It first merges entries into namespaces and replaces
 * repeated keys. It then builds a shared string table from the surviving entries. Finally it
 * writes a header with a zeroed 8-byte offset, writes the namespaces, patches the offset and
 * appends the table. Both hash functions convert UTF-8 to UTF-16 first and hash the resulting
 * little-endian bytes.
 */
#include "LocalizationTools/Commandlets/Locres.h"

#include "EngineLayer/Core/TextEncoding.h"
#include "LocalizationTools/Commandlets/CityHash.h"

#include <zlib.h>

#include <map>
#include <utility>

namespace parlo::loc
{
namespace
{

constexpr uint8_t kLocresMagic[16] = {0x0E, 0x14, 0x74, 0x75, 0x67, 0x4A, 0x03, 0xFC,
                                      0x4A, 0x15, 0x90, 0x9D, 0xC3, 0x37, 0x7F, 0x1B};
constexpr uint8_t kLocresVersion = 3;
constexpr uint8_t kLocmetaMagic[16] = {0x4F, 0xEE, 0x4C, 0xA1, 0x68, 0x48, 0x55, 0x83,
                                       0x6C, 0x4C, 0x46, 0xBD, 0x70, 0xDA, 0x50, 0x7C};
constexpr uint8_t kLocmetaVersion = 0;

// Appends to bytes only, except I64At, which overwrites in place and so needs at + 8 to lie inside
// bytes already.
class Writer
{
public:
    std::vector<uint8_t> bytes;

    void U8(uint8_t v) { bytes.push_back(v); }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
        {
            // Byte i holds bits 8i to 8i+7, so 0x01020304 is written as 04 03 02 01.
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    // A negative value keeps its two's-complement bits, e.g. -3 is written as FD FF FF FF.
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void I64At(size_t at, int64_t v)
    {
        for (int i = 0; i < 8; ++i)
        {
            bytes[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
        }
    }
    void Raw(const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }

    // The engine's string form; `emptyAsNul` writes "" as a lone terminator (names and keys).
    void String(std::string_view utf8, bool emptyAsNul)
    {
        if (utf8.empty())
        {
            if (emptyAsNul)
            {
                I32(1);
                U8(0);
            }
            else
            {
                I32(0);
            }
            return;
        }
        if (IsAscii(utf8))
        {
            // The length counts the terminator: "Back" is written as 5, then four bytes, then 0.
            I32(static_cast<int32_t>(utf8.size() + 1));
            Raw(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
            U8(0);
            return;
        }
        const std::u16string units = Utf8ToUtf16(utf8);
        // The negative length counts UTF-16 units plus the terminator: "Zurück" is 6 units, so -7
        // is written, followed by 14 bytes and a two-byte NUL.
        I32(-static_cast<int32_t>(units.size() + 1));
        for (char16_t u : units)
        {
            U8(static_cast<uint8_t>(u & 0xFF));
            U8(static_cast<uint8_t>(u >> 8));
        }
        U8(0);
        U8(0);
    }
};

} // namespace

uint32_t LocresKeyHash(std::string_view utf8)
{
    const std::u16string units = Utf8ToUtf16(utf8);
    std::vector<uint8_t> bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t u : units)
    {
        bytes.push_back(static_cast<uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    const uint64_t hash = CityHash64(bytes.data(), bytes.size());
    // Adds the low 32 bits to the high 32 bits times 23, and the sum wraps modulo 2^32.
    return static_cast<uint32_t>(hash) + static_cast<uint32_t>(hash >> 32) * 23u;
}

uint32_t LocresSourceHash(std::string_view utf8)
{
    const std::u16string units = Utf8ToUtf16(utf8);
    std::vector<uint8_t> widened;
    // Each unit becomes four bytes (low, high, 0, 0), so "A" is hashed as 41 00 00 00.
    widened.reserve(units.size() * 4);
    for (char16_t u : units)
    {
        widened.push_back(static_cast<uint8_t>(u & 0xFF));
        widened.push_back(static_cast<uint8_t>(u >> 8));
        widened.push_back(0);
        widened.push_back(0);
    }
    // The inner crc32(0, Z_NULL, 0) supplies zlib's initial CRC value.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), widened.data(), static_cast<uInt>(widened.size()));
    return static_cast<uint32_t>(crc);
}

std::vector<uint8_t> BuildLocres(const std::vector<LocresEntry>& entries)
{
    // Group by namespace in order of first appearance; a repeated key replaces the earlier entry.
    std::vector<std::pair<std::string, std::vector<const LocresEntry*>>> namespaces;
    std::map<std::string, size_t> namespaceIndex;
    // Maps (namespace, key) to (namespace position, slot within that namespace's keys), so a
    // repeat can find its slot.
    std::map<std::pair<std::string, std::string>, std::pair<size_t, size_t>> keyIndex;
    for (const LocresEntry& entry : entries)
    {
        const auto [nsIt, nsIsNew] = namespaceIndex.try_emplace(entry.ns, namespaces.size());
        if (nsIsNew)
        {
            namespaces.emplace_back(entry.ns, std::vector<const LocresEntry*>{});
        }
        auto& keys = namespaces[nsIt->second].second;
        // The slot stored is keys.size() before the push, which is where a new key lands. For an
        // existing key the map keeps its first slot.
        const auto [keyIt, keyIsNew] = keyIndex.try_emplace({entry.ns, entry.key}, nsIt->second, keys.size());
        if (keyIsNew)
        {
            keys.push_back(&entry);
        }
        else
        {
            // A repeat overwrites the pointer in the first slot. Order stays first-seen, but the
            // last entry's hash and text win. The pointers refer into entries, which must outlive
            // this call.
            keys[keyIt->second.second] = &entry;
        }
    }

    // The string table in order of first use.
    std::vector<std::pair<std::string, int32_t>> strings;
    std::map<std::string, size_t> stringIndex;
    uint32_t entryCount = 0;
    for (const auto& ns : namespaces)
    {
        for (const LocresEntry* entry : ns.second)
        {
            // The table is built after merging, so text from a replaced entry gets no slot and no
            // count.
            const auto [it, isNew] = stringIndex.try_emplace(entry->text, strings.size());
            if (isNew)
            {
                strings.emplace_back(entry->text, 0);
            }
            ++strings[it->second].second;
            // For example, five inputs with one repeated key give entryCount 4.
            ++entryCount;
        }
    }

    Writer w;
    w.Raw(kLocresMagic, sizeof kLocresMagic);
    w.U8(kLocresVersion);
    const size_t offsetAt = w.bytes.size();
    // Reserves the string table offset at byte 17, right after the magic and version byte. It is
    // patched once the table's position is known.
    w.Raw(std::vector<uint8_t>(8, 0).data(), 8);
    w.U32(entryCount);
    w.U32(static_cast<uint32_t>(namespaces.size()));
    for (const auto& [name, keys] : namespaces)
    {
        w.U32(LocresKeyHash(name));
        w.String(name, true);
        w.U32(static_cast<uint32_t>(keys.size()));
        for (const LocresEntry* entry : keys)
        {
            w.U32(LocresKeyHash(entry->key));
            w.String(entry->key, true);
            w.U32(entry->sourceHash);
            // The at() lookup always finds a match, because every surviving entry's text was
            // inserted in the loop above.
            w.I32(static_cast<int32_t>(stringIndex.at(entry->text)));
        }
    }
    // The offset is the byte position where the table's int32 count begins.
    w.I64At(offsetAt, static_cast<int64_t>(w.bytes.size()));
    w.I32(static_cast<int32_t>(strings.size()));
    for (const auto& [text, refs] : strings)
    {
        // Translations use emptyAsNul false, so an empty text is written as length 0.
        w.String(text, false);
        w.I32(refs);
    }
    return std::move(w.bytes);
}

std::vector<uint8_t> BuildLocmeta(std::string_view nativeCulture, std::string_view nativeLocresPath)
{
    Writer w;
    w.Raw(kLocmetaMagic, sizeof kLocmetaMagic);
    w.U8(kLocmetaVersion);
    w.String(nativeCulture, false);
    w.String(nativeLocresPath, false);
    return std::move(w.bytes);
}

} // namespace parlo::loc
