/*
 * Indexes every archive entry by namespace and key, keeping all entries that share a pair in
 * archive order; lookups then scan that short list for a matching source.
 */
#include "LocalizationTools/Commandlets/TranslationLookup.h"

namespace parlo::loc
{

TranslationLookup::TranslationLookup(const Archive& archive)
{
    ForEachEntry(archive.root,
                 [this](const std::string& ns, const ArchiveEntry& entry) {
                     // One namespace and key can hold several entries with different sources.
                     // Keeping them all lets Find choose by source, and the pointers refer into
                     // the archive.
                     entries_[{ns, entry.key}].push_back(&entry);
                 });
}

const ArchiveEntry* TranslationLookup::Find(std::string_view ns, std::string_view key,
                                            std::string_view source, bool skipSourceCheck) const
{
    const auto it = entries_.find(std::pair<std::string, std::string>(ns, key));
    if (it == entries_.end())
    {
        return nullptr;
    }
    for (const ArchiveEntry* entry : it->second)
    {
        // With skipSourceCheck the first entry in archive order for the key wins.
        if (skipSourceCheck || entry->source.text == source)
        {
            return entry;
        }
    }
    return nullptr;
}

const std::string* TranslationLookup::Translation(std::string_view ns, std::string_view key,
                                                  std::string_view source, bool skipSourceCheck) const
{
    const ArchiveEntry* entry = Find(ns, key, source, skipSourceCheck);
    // An empty translation counts as untranslated, the same as no entry.
    if (entry == nullptr || entry->translation.text.empty())
    {
        return nullptr;
    }
    return &entry->translation.text;
}

} // namespace parlo::loc
