/*
 * Tests and lowers the case of a text's first letter on raw UTF-8 bytes, handling ASCII directly
 * and Latin-1 letters through their two-byte form that starts with 0xC3.
 */
#include "Programs/parlo-service/TextCase.h"

namespace parlo::service
{

bool StartsWithLowercase(std::string_view text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
    {
        return true;
    }
    return text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xC3 &&
           static_cast<unsigned char>(text[1]) >= 0x9F && static_cast<unsigned char>(text[1]) <= 0xBF &&
           static_cast<unsigned char>(text[1]) != 0xB7;
}

void LowercaseFirstLetter(std::string& text)
{
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
    {
        text[0] = static_cast<char>(text[0] + ('a' - 'A'));
    }
    else if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xC3 &&
             static_cast<unsigned char>(text[1]) >= 0x80 && static_cast<unsigned char>(text[1]) <= 0x9E &&
             static_cast<unsigned char>(text[1]) != 0x97)
    {
        // Within the 0xC3 block the lower-case letter's second byte is 0x20 higher, e.g. "É" (C3
        // 89) becomes "é" (C3 A9).
        text[1] = static_cast<char>(text[1] + 0x20);
    }
}

} // namespace parlo::service
