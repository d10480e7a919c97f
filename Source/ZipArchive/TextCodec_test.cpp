// The UTF-8 checks and conversions that member names and paths go through.

#include "ZipArchive/TextCodec.h"

#include <gtest/gtest.h>

namespace parlo::zip
{
namespace
{

TEST(TextCodec, WellFormedUtf8)
{
    struct Case
    {
        std::string text;
        bool wellFormed;
    };
    const Case cases[] = {
        {"", true},
        {"Game/de/Game.archive", true},
        {"Dossier \xC3\xA9t\xC3\xA9", true},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", true}, // three and four bytes
        {"\xEF\xBF\xBD", true},                  // U+FFFD itself
        {"\x82t\x82", false},                    // code page 437
        {"\xC3", false},                         // cut short
        {"\xC3\x28", false},                     // no continuation
        {"\xC0\xAF", false},                     // overlong "/"
        {"\xED\xA0\x80", false},                 // a surrogate
        {"\xF4\x90\x80\x80", false},             // past U+10FFFF
        {"\xFF", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsWellFormedUtf8(c.text), c.wellFormed) << ::testing::PrintToString(c.text);
    }
}

TEST(TextCodec, MalformedBytesBecomeReplacementCharacters)
{
    EXPECT_EQ(Utf8ToUtf16("\xC3\xA9t\xC3\xA9"), u"\u00E9t\u00E9");
    EXPECT_EQ(Utf8ToUtf16("\x82t\x82"), u"\uFFFDt\uFFFD");
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");
}

} // namespace
} // namespace parlo::zip
