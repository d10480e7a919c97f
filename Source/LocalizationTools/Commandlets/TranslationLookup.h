#pragma once

// Finding a text's translation in a culture's archive, as the compile and report steps do: by
// namespace and key, and (unless the source check is skipped) only where the archive's source
// text equals the one expected, so a translation of an older source text is not used.

#include "LocalizationTools/Data/Archive.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parlo::loc
{

class TranslationLookup
{
public:
    // Indexes the archive, which must outlive this object. An empty archive finds nothing.
    explicit TranslationLookup(const Archive& archive);

    // The entry for the namespace and key whose source is `source` (or the first for the key when
    // `skipSourceCheck`), or null.
    const ArchiveEntry* Find(std::string_view ns, std::string_view key, std::string_view source,
                             bool skipSourceCheck) const;

    // The non-empty translation found for the text, or null.
    const std::string* Translation(std::string_view ns, std::string_view key, std::string_view source,
                                   bool skipSourceCheck) const;

private:
    std::map<std::pair<std::string, std::string>, std::vector<const ArchiveEntry*>, std::less<>> entries_;
};

} // namespace parlo::loc
