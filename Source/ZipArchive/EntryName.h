#pragma once

// Member names as the reader gives them, and the paths that extraction composes from them.

#include <string>
#include <string_view>

namespace parlo::zip
{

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
