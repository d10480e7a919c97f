/*
 * Converts between UTF-8, UTF-16 code units and file bytes. Malformed input of any kind becomes
 * U+FFFD instead of an error. NextUtf8 and AppendUtf8 do the UTF-8 side. DecodeUtf16 pairs
 * surrogates for both a char16_t string and UTF-16 file bytes in either byte order, reading units
 * through a callback. DecodeTextFile picks the path from a leading byte-order mark.
 */
#include "EngineLayer/Core/TextEncoding.h"

namespace parlo
{
namespace
{

constexpr char32_t kReplacement = 0xFFFD;

// Writes one code point as 1 to 4 bytes. For example, U+00FC gives 0xC0|(0xFC>>6) = 0xC3, then
// 0x80|(0xFC&0x3F) = 0xBC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
    {
        out.push_back(static_cast<char>(cp));
    }
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Reads one code point from UTF-8 at `i`, advancing `i`; malformed input yields U+FFFD and
// advances by one byte so that decoding always makes progress.
char32_t NextUtf8(std::string_view s, size_t& i)
{
    // The caller must keep `i` below s.size().
    const auto b0 = static_cast<uint8_t>(s[i]);
    if (b0 < 0x80)
    {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0)
    {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    }
    else if ((b0 & 0xF0) == 0xE0)
    {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    }
    else if ((b0 & 0xF8) == 0xF0)
    {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    }
    else
    {
        ++i;
        return kReplacement;
    }
    // Too few bytes remain for the sequence. For "a\xE2\x82" at i=1, 1+2 >= 3 gives U+FFFD and
    // steps to the lone 0x82, which no lead-byte test matches, so it gives a second U+FFFD.
    if (i + extra >= s.size())
    {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k)
    {
        const auto b = static_cast<uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80)
        {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += extra + 1;
    // Overlong forms, values past U+10FFFF and surrogate values are replaced only after the whole
    // sequence has been consumed, unlike the one-byte step taken for the earlier failures.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    {
        return kReplacement;
    }
    return cp;
}

template <typename ReadUnit>
std::string DecodeUtf16(size_t unitCount, ReadUnit readUnit)
{
    std::string out;
    // Each unit yields at least one UTF-8 byte, so unitCount is a lower bound.
    out.reserve(unitCount);
    for (size_t i = 0; i < unitCount; ++i)
    {
        char32_t u = readUnit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < unitCount)
        {
            const char32_t low = readUnit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                // For example, 0xD83C and 0xDFAE give 0x10000 + (0x3C<<10) + 0x3AE = U+1F3AE. The
                // low unit is consumed as well.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A high surrogate that is not followed by a low one, or a stray low surrogate, becomes
        // U+FFFD. The unit after it is then read on its own.
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    return out;
}

} // namespace

std::string DecodeTextFile(const std::vector<uint8_t>& bytes)
{
    const size_t n = bytes.size();
    if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
    {
        // Integer division drops an odd trailing byte, so reads stay within the vector.
        return DecodeUtf16((n - 2) / 2, [&](size_t i) {
            return static_cast<char32_t>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
        });
    }
    if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
    {
        return DecodeUtf16((n - 2) / 2, [&](size_t i) {
            return static_cast<char32_t>((bytes[2 + 2 * i] << 8) | bytes[3 + 2 * i]);
        });
    }
    size_t start = 0;
    if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    {
        start = 3;
    }
    // Without a UTF-16 mark the bytes are copied unchecked; invalid UTF-8 passes through as it is.
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // UTF-8 never has fewer bytes than UTF-16 has units for the same text, so this reserve covers
    // the whole result.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size())
    {
        const char32_t cp = NextUtf8(utf8, i);
        if (cp >= 0x10000)
        {
            // Reverses the pairing in DecodeUtf16: U+1F3AE becomes 0xD800 + 0x3C = 0xD83C and
            // 0xDC00 + 0x3AE = 0xDFAE.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        else
        {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    return DecodeUtf16(utf16.size(), [&](size_t i) { return static_cast<char32_t>(utf16[i]); });
}

std::vector<uint8_t> EncodeUtf16LeWithBom(std::string_view utf8)
{
    const std::u16string units = Utf8ToUtf16(utf8);
    std::vector<uint8_t> out;
    out.reserve(2 + units.size() * 2);
    out.push_back(0xFF);
    out.push_back(0xFE);
    for (char16_t u : units)
    {
        // Low byte first, to match the FF FE mark written above.
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

bool IsAscii(std::string_view text)
{
    for (char c : text)
    {
        if (static_cast<uint8_t>(c) >= 0x80)
        {
            return false;
        }
    }
    return true;
}

} // namespace parlo
