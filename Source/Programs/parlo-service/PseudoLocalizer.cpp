/*
 * Builds pseudo-translations. Each translatable piece from SplitProtected has its ASCII letters
 * swapped for entries of two 26-entry tables, and protected pieces are copied unchanged. The
 * result is wrapped in brackets and padded in proportion to the translatable length. The batch
 * translator applies this to each text in order.
 */
#include "Programs/parlo-service/PseudoLocalizer.h"

#include "Programs/parlo-service/ProtectedText.h"

namespace parlo::service
{
namespace
{

constexpr const char* kLowerLookAlikes[26] = {"á", "ƀ", "ç", "ð", "é", "ƒ", "ĝ", "ĥ", "î",
                                              "ĵ", "ķ", "ļ", "ɱ", "ñ", "ö", "þ", "ǫ", "ŕ",
                                              "š", "ţ", "û", "ṽ", "ŵ", "ẋ", "ý", "ž"};
constexpr const char* kUpperLookAlikes[26] = {"Å", "Ɓ", "Ç", "Ð", "É", "Ƒ", "Ĝ", "Ĥ", "Î",
                                              "Ĵ", "Ķ", "Ļ", "Ṁ", "Ñ", "Ö", "Þ", "Ǫ", "Ŕ",
                                              "Š", "Ţ", "Û", "Ṽ", "Ŵ", "Ẋ", "Ý", "Ž"};
constexpr const char* kPadding = "·";
constexpr double kExpansion = 0.3;

// Counts UTF-8 code points by counting the bytes that are not continuation bytes (top bits 10). It
// does not check that the encoding is valid.
size_t CountCodePoints(std::string_view utf8)
{
    size_t count = 0;
    for (const char c : utf8)
    {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}

} // namespace

std::string PseudoLocalize(std::string_view text)
{
    // Empty input stays empty rather than becoming "[]".
    if (text.empty())
    {
        return std::string();
    }
    std::string out = "[";
    size_t translatableLength = 0;
    for (const TextPiece& piece : SplitProtected(text))
    {
        if (piece.isProtected)
        {
            out += piece.text;
            continue;
        }
        // The length is measured on the input's code points, not on the accented output.
        translatableLength += CountCodePoints(piece.text);
        for (const char c : piece.text)
        {
            // Only ASCII letters are replaced, indexed by their offset from 'a' or 'A'. Every
            // other byte is copied unchanged, including the parts of multi-byte characters, so
            // existing UTF-8 stays intact.
            if (c >= 'a' && c <= 'z')
            {
                out += kLowerLookAlikes[c - 'a'];
            }
            else if (c >= 'A' && c <= 'Z')
            {
                out += kUpperLookAlikes[c - 'A'];
            }
            else
            {
                out += c;
            }
        }
    }
    // The brackets count towards the expansion; short texts still get at least one mark.
    const size_t wanted = static_cast<size_t>(static_cast<double>(translatableLength) * kExpansion + 0.5);
    // Padding is wanted minus the two brackets, so the total growth equals wanted; when wanted is
    // 3 or less, one mark is used. Example: 16 translatable code points give 16*0.3+0.5=5.3, so
    // wanted is 5 and padding is 3. "Back" gives 1.7, so wanted is 1 and padding is 1. A text with
    // nothing to translate gets the brackets only.
    const size_t padding = translatableLength == 0 ? 0 : (wanted > 3 ? wanted - 2 : 1);
    for (size_t i = 0; i < padding; ++i)
    {
        out += kPadding;
    }
    out += "]";
    return out;
}

BatchTranslation PseudoLocalizer::Translate(const std::vector<std::string>& texts)
{
    BatchTranslation result;
    // The output lines up with the input by position, one entry per text, and error stays empty.
    result.texts.reserve(texts.size());
    for (const std::string& text : texts)
    {
        result.texts.emplace_back(PseudoLocalize(text));
    }
    return result;
}

} // namespace parlo::service
