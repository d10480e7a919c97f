/*
 * Converts text between UTF-16 and UTF-8 one code point at a time. Utf16ToUtf8 joins surrogate
 * pairs and hands each point to AppendUtf8, while Utf8ToUtf16 and IsWellFormedUtf8 both walk the
 * bytes with DecodeUtf8, which advances the caller's index itself. Malformed input never stops a
 * conversion; it yields U+FFFD instead.
 */
#include "ZipArchive/TextCodec.h"

#include <cstdint>

namespace parlo::zip
{
namespace
{

constexpr char32_t kReplacement = 0xFFFD;

// The byte count follows the code point's range: U+00E9 is below 0x800, so it becomes 0xC3 (0xC0 |
// 0xE9 >> 6) and 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
    {
        out += static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Points above 0xFFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving 0xD83D and
// 0xDE00.
void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000)
    {
        out += static_cast<char16_t>(c);
    }
    else
    {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Decodes one UTF-8 sequence at text[i], advancing i; invalid or overlong sequences and surrogates
// give U+FFFD and consume one byte.
char32_t DecodeUtf8(std::string_view text, size_t& i)
{
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80)
    {
        ++i;
        return lead;
    }
    size_t extra = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        extra = 1;
        c = lead & 0x1F;
        minimum = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        c = lead & 0x0F;
        minimum = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        c = lead & 0x07;
        minimum = 0x10000;
    }
    else
    {
        ++i;
        return kReplacement;
    }
    // The lead needs `extra` bytes after it inside the text; a sequence cut short at the end gives
    // U+FFFD.
    if (i + extra >= text.size())
    {
        ++i;
        return kReplacement;
    }
    for (size_t k = 1; k <= extra; ++k)
    {
        const auto next = static_cast<uint8_t>(text[i + k]);
        if ((next & 0xC0) != 0x80)
        {
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // An overlong form such as 0xC0 0xAF (a two-byte "/") fails the minimum check and consumes
    // only its lead byte.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return c;
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // Each UTF-16 unit gives at least one byte, so the text's length is a lower bound on the
    // output.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        char32_t c = text[i];
        // A high surrogate followed by a low one joins into one point and consumes both units; any
        // other surrogate becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        AppendUtf16(out, DecodeUtf8(text, i));
    }
    return out;
}

bool IsWellFormedUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const size_t at = i;
        // A replacement character decoded from the three bytes that encode it is well-formed.
        if (DecodeUtf8(text, i) == kReplacement && text.substr(at, 3) != "\xEF\xBF\xBD")
        {
            return false;
        }
    }
    return true;
}

// Stops at `limit` even without a terminating zero, so no more than `limit` units are read.
size_t BoundedLength(const char16_t* text, size_t limit)
{
    size_t n = 0;
    while (n < limit && text[n] != 0)
    {
        ++n;
    }
    return n;
}

} // namespace parlo::zip
