#pragma once

// Checks on texts used by the compile and report steps.

#include <cstddef>
#include <string>
#include <string_view>

namespace parlo::loc
{

// The number of words in a text, as the word-count report counts them: runs of letters and digits
// (any non-ASCII character other than punctuation and spaces counts as a letter; an apostrophe or
// a period between two letters or digits joins them, so "don't" and "1.5" are one word). Format
// arguments such as {Name} count as words; the braces and other punctuation do not.
size_t CountWords(std::string_view utf8);

// Whether a text is a valid format pattern: every '{' that is not escaped with a backtick opens an
// argument with a non-empty name closed by '}', and a "|plural(...)"-style modifier after an
// argument has its closing parenthesis. On failure `why` says what is wrong.
bool IsValidFormatPattern(std::string_view text, std::string& why);

// Whether the translation adds no leading or trailing whitespace that the source does not have.
bool HasSafeWhitespace(std::string_view source, std::string_view translation);

} // namespace parlo::loc
