#pragma once

// Member names as the reader gives them, and the paths that extraction composes from them.

#include <cstdint>
#include <string>
#include <string_view>

namespace parlo::zip
{

// A member name as stored, with the general-purpose flags of its header, as UTF-16: UTF-8 when the
// UTF-8 flag is set, otherwise as the platform reads names without it (platform::DecodeLegacyName).
std::u16string DecodeStoredName(std::string_view stored, uint16_t flags);

// Makes a stored member name safe to use below an extraction folder: repeatedly drops a drive prefix
// ("C:"), one leading separator, a leading "../" (or "..\"), and everything up to and including the
// first "/../" (in any mix of separators), until none applies.
std::u16string SanitiseEntryName(std::u16string_view name);

bool IsSeparator(char16_t c);

// True when the path starts with a separator or a drive prefix: it does not lean on the extraction
// folder.
bool IsRootedPath(std::u16string_view path);

// True when some part of the path, between separators, is "..".
bool ClimbsOut(std::u16string_view path);

} // namespace parlo::zip
