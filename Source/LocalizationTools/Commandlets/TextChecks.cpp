/*
 * Implements the text checks. Word counting decodes UTF-8 into code points and walks them with an
 * in-word flag. The format-pattern check walks raw bytes for brace arguments and their modifiers.
 * The whitespace check compares only the first and last bytes of source and translation. The
 * helpers in the anonymous namespace just classify characters and hold no state.
 */
#include "LocalizationTools/Commandlets/TextChecks.h"

#include "EngineLayer/Core/TextEncoding.h"

#include <vector>

namespace parlo::loc
{
namespace
{

// Surrogate pairs are merged here: units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
// A surrogate without its partner is kept as a code point of its own.
std::vector<char32_t> CodePoints(std::string_view utf8)
{
    const std::u16string units = Utf8ToUtf16(utf8);
    std::vector<char32_t> out;
    // The unit count is an upper bound, since each merged pair yields one code point.
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i)
    {
        const char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
        {
            out.push_back(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        }
        else
        {
            out.push_back(u);
        }
    }
    return out;
}

// Above ASCII every code point counts as a letter unless it falls in the listed punctuation,
// symbol or space ranges. So an unbroken run of ideographs counts as a single word.
bool IsWordChar(char32_t c)
{
    if (c < 0x80)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
    const bool punctuationOrSpace =
        (c >= 0x80 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F) ||
        (c >= 0x2190 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
        (c >= 0xFF5B && c <= 0xFF65) || c == 0xFEFF;
    return !punctuationOrSpace;
}

// Covers the ASCII apostrophe, the period and U+2019, the typographic apostrophe.
bool JoinsWords(char32_t c)
{
    return c == '\'' || c == '.' || c == 0x2019;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Anything except braces, '|' and whitespace may appear in a name, so "{a b}" is reported as not
// closed.
bool IsNameChar(char c)
{
    return c != '{' && c != '}' && c != '|' && !IsSpace(c);
}

} // namespace

// "don't stop {Name}!" counts 3: the apostrophe has a word character after it so "don't" stays one
// word, '{' ends "stop", and "Name" is the third. A final period, as in "end.", does not join
// because nothing follows it.
size_t CountWords(std::string_view utf8)
{
    const std::vector<char32_t> cps = CodePoints(utf8);
    size_t words = 0;
    bool inWord = false;
    for (size_t i = 0; i < cps.size(); ++i)
    {
        if (IsWordChar(cps[i]))
        {
            if (!inWord)
            {
                ++words;
            }
            inWord = true;
        }
        else if (inWord && JoinsWords(cps[i]) && i + 1 < cps.size() && IsWordChar(cps[i + 1]))
        {
            // "don't", "1.5": the word goes on.
        }
        else
        {
            inWord = false;
        }
    }
    return words;
}

// A backtick skips itself and the next byte, so "`{" is literal text. A trailing backtick just
// steps past the end and ends the loop.
bool IsValidFormatPattern(std::string_view text, std::string& why)
{
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == '`')
        {
            i += 2; // escapes the next character
            continue;
        }
        if (c != '{')
        {
            ++i;
            continue;
        }
        const size_t open = i++;
        const size_t nameStart = i;
        while (i < text.size() && IsNameChar(text[i]))
        {
            ++i;
        }
        // Both "{a" and "{a b}" end here, with the offset of the '{'.
        if (i >= text.size() || text[i] != '}')
        {
            why = "argument opened at offset " + std::to_string(open) + " is not closed";
            return false;
        }
        if (i == nameStart)
        {
            why = "empty argument name at offset " + std::to_string(open);
            return false;
        }
        ++i;
        // An argument modifier: |plural(...), |ordinal(...), |gender(...), |hpp(...).
        if (i < text.size() && text[i] == '|')
        {
            size_t j = i + 1;
            while (j < text.size() &&
                   ((text[j] >= 'a' && text[j] <= 'z') || (text[j] >= 'A' && text[j] <= 'Z')))
            {
                ++j;
            }
            // A '|' is taken as a modifier only when letters and then '(' follow it. Otherwise it
            // is left as plain text and the scan resumes at the '|'.
            if (j > i + 1 && j < text.size() && text[j] == '(')
            {
                // The first '(' raises depth to 1. Parentheses inside double quotes are ignored, a
                // backslash inside quotes skips the next byte, and a backtick skips it anywhere.
                // In "{n}|plural(one=\"(\",other=x)" the quoted '(' is ignored and the last ')'
                // closes the modifier.
                int depth = 0;
                bool quoted = false;
                for (; j < text.size(); ++j)
                {
                    const char m = text[j];
                    if (m == '`' || (quoted && m == '\\'))
                    {
                        ++j;
                    }
                    else if (m == '"')
                    {
                        quoted = !quoted;
                    }
                    else if (!quoted && m == '(')
                    {
                        ++depth;
                    }
                    else if (!quoted && m == ')' && --depth == 0)
                    {
                        break;
                    }
                }
                // Reached only when no ')' brought depth back to 0; the offset reported is that of
                // the '|'.
                if (j >= text.size())
                {
                    why = "argument modifier at offset " + std::to_string(i) + " is not closed";
                    return false;
                }
                i = j + 1;
            }
        }
    }
    return true;
}

// Only the first and last bytes are compared, so extra inner spaces pass, and an empty translation
// always passes. Source "Hi" with "Hallo " fails, while source "Hi " with "Hallo " passes.
bool HasSafeWhitespace(std::string_view source, std::string_view translation)
{
    const bool addsLeading =
        !translation.empty() && IsSpace(translation.front()) && !(!source.empty() && IsSpace(source.front()));
    const bool addsTrailing =
        !translation.empty() && IsSpace(translation.back()) && !(!source.empty() && IsSpace(source.back()));
    return !addsLeading && !addsTrailing;
}

} // namespace parlo::loc
