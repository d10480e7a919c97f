/*
 * Fuzz checks for Base64: the same input is first encoded as bytes, then decoded as text. Each
 * check returns an empty string on success or a sentence saying what failed. Decoding compares
 * Base64Decode with Base64DecodeInPlace, checks the byte count against the symbol count, and
 * checks that a second round trip gives the same bytes.
 */
#include "EngineLayer/Core/fuzz/Base64FuzzBody.h"

#include "EngineLayer/Core/Base64.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlo
{
namespace
{

bool IsAlphabetOrPadding(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The input as bytes to send: the text is standard Base64 of the right length and reads back.
std::string CheckEncoding(const std::vector<uint8_t>& bytes)
{
    const std::string text = Base64Encode(bytes);
    // Padded length. For example, 4 bytes give (4+2)/3*4 = 8 characters.
    if (text.size() != (bytes.size() + 2) / 3 * 4)
    {
        return "encoded text has the wrong length";
    }
    for (char c : text)
    {
        if (!IsAlphabetOrPadding(c))
        {
            return "encoded text holds a character outside the alphabet";
        }
    }
    const std::optional<std::vector<uint8_t>> back = Base64Decode(text);
    if (!back || *back != bytes)
    {
        return "encoded text does not decode to the bytes it was made from";
    }
    return {};
}

// The input as text received: when it decodes, the bytes are as many as its symbols carry, and they
// survive another round.
std::string CheckDecoding(std::string_view text)
{
    const std::optional<std::vector<uint8_t>> bytes = Base64Decode(text);
    std::string inPlace(text);
    // The in-place decoder works on a copy, so `text` stays available for the counting below.
    const bool decodedInPlace = Base64DecodeInPlace(inPlace);
    if (decodedInPlace != bytes.has_value())
    {
        return "decoding in place and into new storage disagree on whether the text is Base64";
    }
    // Text that both decoders refuse passes; the checks only apply to accepted text.
    if (!bytes)
    {
        return {};
    }
    if (inPlace != std::string(bytes->begin(), bytes->end()))
    {
        return "decoding in place gives other bytes than decoding into new storage";
    }
    size_t symbols = 0;
    for (char c : text)
    {
        if (!IsAlphabetOrPadding(c) && !IsAsciiSpace(c))
        {
            return "text with a character outside the alphabet was accepted";
        }
        // Padding and whitespace carry no bits.
        symbols += c != '=' && !IsAsciiSpace(c) ? 1 : 0;
    }
    // Each symbol holds 6 bits. For example, "QQ==" has 2 symbols, 12 bits, so 1 byte, and "QUJD"
    // has 4 symbols, so 3 bytes.
    if (bytes->size() != symbols * 6 / 8)
    {
        return "decoded bytes are not as many as the text's symbols carry";
    }
    const std::optional<std::vector<uint8_t>> again = Base64Decode(Base64Encode(*bytes));
    if (!again || *again != *bytes)
    {
        return "decoded bytes do not survive encoding and decoding again";
    }
    return {};
}

} // namespace

std::string FuzzBase64(const uint8_t* data, size_t size)
{
    // Decoding is checked only after encoding passes, and the first failure found is returned.
    if (std::string failure = CheckEncoding(std::vector<uint8_t>(data, data + size)); !failure.empty())
    {
        return failure;
    }
    return CheckDecoding(std::string_view(reinterpret_cast<const char*>(data), size));
}

} // namespace parlo
