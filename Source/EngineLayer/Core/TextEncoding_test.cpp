#include "EngineLayer/Core/TextEncoding.h"

#include <gtest/gtest.h>

namespace parlo
{
namespace
{

TEST(TextEncoding, DecodesEachKindOfFile)
{
    const std::string text = "Zur\xC3\xBC" "ck \xF0\x9F\x8E\xAE\r\n";  // "Zurück 🎮" with CRLF
    const std::vector<uint8_t> utf16 = EncodeUtf16LeWithBom(text);
    ASSERT_GE(utf16.size(), 2u);
    EXPECT_EQ(utf16[0], 0xFF);
    EXPECT_EQ(utf16[1], 0xFE);
    EXPECT_EQ(DecodeTextFile(utf16), text);

    const std::string withBom = "\xEF\xBB\xBF" + text;
    const std::vector<uint8_t> utf8Bom(withBom.begin(), withBom.end());
    EXPECT_EQ(DecodeTextFile(utf8Bom), text);

    EXPECT_EQ(DecodeTextFile(std::vector<uint8_t>(text.begin(), text.end())), text);

    const std::vector<uint8_t> utf16be = {0xFE, 0xFF, 0x00, 'A', 0x00, 'b'};
    EXPECT_EQ(DecodeTextFile(utf16be), "Ab");
}

TEST(TextEncoding, SurrogatePairsAndBrokenInput)
{
    const std::u16string units = Utf8ToUtf16("\xF0\x9F\x8E\xAE");
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0], 0xD83C);
    EXPECT_EQ(units[1], 0xDFAE);

    // A lone high surrogate and truncated UTF-8 become replacement characters instead of failing.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToUtf16("a\xE2\x82"), u"a\uFFFD\uFFFD");
    // An odd trailing byte in a UTF-16 file is dropped.
    EXPECT_EQ(DecodeTextFile({0xFF, 0xFE, 'h', 0, 'i', 0, 'x'}), "hi");
}

TEST(TextEncoding, IsAscii)
{
    EXPECT_TRUE(IsAscii("Host=https://x.example"));
    EXPECT_FALSE(IsAscii("Zur\xC3\xBC" "ck"));
}

} // namespace
} // namespace parlo
