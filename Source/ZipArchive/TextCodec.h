#pragma once

// UTF-16 <-> UTF-8 for member names and paths. Member names are stored as UTF-8; the interface takes
// and gives UTF-16. Malformed input (unpaired surrogates, invalid UTF-8) becomes U+FFFD.

#include <string>
#include <string_view>

namespace parlo::zip
{

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// True when every byte belongs to a well-formed UTF-8 sequence (no overlong forms, no surrogates).
bool IsWellFormedUtf8(std::string_view text);

// The length of a zero-terminated UTF-16 string, stopping at `limit` units.
size_t BoundedLength(const char16_t* text, size_t limit);

} // namespace parlo::zip
