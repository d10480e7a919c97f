#pragma once

// The case of a text's first letter, for translations that must begin the way their source begins:
// machine translation capitalises a word that it takes for the start of a sentence, also where the
// source goes on in the middle of one. ASCII and Latin-1 letters are handled, which covers the
// languages of the installed pairs.

#include <string>
#include <string_view>

namespace parlo::service
{

// True when `text` begins with a lower-case ASCII or Latin-1 letter (U+00DF to U+00FF, but not
// U+00F7).
bool StartsWithLowercase(std::string_view text);

// Lower-cases an initial ASCII or Latin-1 capital (U+00C0 to U+00DE, but not U+00D7).
void LowercaseFirstLetter(std::string& text);

} // namespace parlo::service
