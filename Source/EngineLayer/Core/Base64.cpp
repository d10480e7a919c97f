#include "EngineLayer/Core/Base64.h"

#include <array>

namespace parlo
{
namespace
{

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> MakeDecodeTable()
{
    std::array<int8_t, 256> table{};
    for (auto& v : table)
    {
        v = -1;
    }
    for (int i = 0; i < 64; ++i)
    {
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}

constexpr auto kDecode = MakeDecodeTable();

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string Base64Encode(const uint8_t* data, size_t size)
{
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3)
    {
        const uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    const size_t rest = size - i;
    if (rest > 0)
    {
        uint32_t v = data[i] << 16;
        if (rest == 2)
        {
            v |= data[i + 1] << 8;
        }
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string Base64Encode(const std::vector<uint8_t>& bytes)
{
    return Base64Encode(bytes.data(), bytes.size());
}

std::string Base64Encode(std::string_view bytes)
{
    return Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

namespace
{

// Decodes `text` into `out`, returning the number of bytes written. `out` may be the text's own
// first byte: a byte is only written once the symbols it comes from have been read, and three bytes
// never outrun the four symbols they come from.
std::optional<size_t> DecodeTo(std::string_view text, uint8_t* out)
{
    size_t written = 0;
    uint32_t accumulator = 0;
    int symbols = 0; // symbols in the current group of four
    int padding = 0; // '=' seen; only white space or more '=' may follow
    for (char c : text)
    {
        if (IsSpace(c))
        {
            continue;
        }
        if (c == '=')
        {
            ++padding;
            if (symbols < 2 || symbols + padding > 4)
            {
                return std::nullopt;
            }
            continue;
        }
        if (padding > 0)
        {
            return std::nullopt;
        }
        const int8_t v = kDecode[static_cast<uint8_t>(c)];
        if (v < 0)
        {
            return std::nullopt;
        }
        accumulator = (accumulator << 6) | static_cast<uint32_t>(v);
        if (++symbols == 4)
        {
            out[written++] = static_cast<uint8_t>(accumulator >> 16);
            out[written++] = static_cast<uint8_t>(accumulator >> 8);
            out[written++] = static_cast<uint8_t>(accumulator);
            accumulator = 0;
            symbols = 0;
        }
    }
    if (padding > 0 && symbols + padding != 4)
    {
        return std::nullopt;
    }
    switch (symbols)
    {
    case 0:
        break;
    case 1:
        return std::nullopt;
    case 2:
        out[written++] = static_cast<uint8_t>(accumulator >> 4);
        break;
    case 3:
        out[written++] = static_cast<uint8_t>(accumulator >> 10);
        out[written++] = static_cast<uint8_t>(accumulator >> 2);
        break;
    }
    return written;
}

} // namespace

std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text)
{
    // Four symbols make three bytes; a last group of two or three symbols makes one or two.
    std::vector<uint8_t> out(text.size() / 4 * 3 + 2);
    const std::optional<size_t> written = DecodeTo(text, out.data());
    if (!written)
    {
        return std::nullopt;
    }
    out.resize(*written);
    return out;
}

bool Base64DecodeInPlace(std::string& text)
{
    const std::optional<size_t> written = DecodeTo(text, reinterpret_cast<uint8_t*>(text.data()));
    if (!written)
    {
        return false;
    }
    text.resize(*written);
    return true;
}

} // namespace parlo
