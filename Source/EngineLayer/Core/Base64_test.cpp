/*
 * Tests Base64Encode, Base64Decode and Base64DecodeInPlace on the standard vectors, on every byte
 * value, on a large wrapped text decoded in place, on lenient input and on rejected input. The
 * Decoded helper runs both decoders on each input and checks that they agree, so most decode
 * checks cover both paths.
 */
#include "EngineLayer/Core/Base64.h"

#include <gtest/gtest.h>

namespace parlo
{
namespace
{

// The bytes of `text`, decoded both into new storage and in place, which must agree.
std::string Decoded(std::string_view text)
{
    // Both decoders get the same input; on failure the helper returns an empty string, so the
    // caller's comparison fails too.
    auto bytes = Base64Decode(text);
    EXPECT_TRUE(bytes.has_value()) << text;
    std::string inPlace(text);
    EXPECT_TRUE(Base64DecodeInPlace(inPlace)) << text;
    const std::string decoded = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    EXPECT_EQ(inPlace, decoded) << text;
    return decoded;
}

TEST(Base64, EncodesTheStandardVectors)
{
    // The plain lengths cover each remainder of length modulo three, giving two, one or no '='
    // characters.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases)
    {
        EXPECT_EQ(Base64Encode(std::string_view(plain)), encoded);
        EXPECT_EQ(Decoded(encoded), plain);
    }
}

TEST(Base64, RoundTripsEveryByteValueAndUsesBothHighSymbols)
{
    // All 256 byte values reach every 6-bit index, so both high symbols must appear.
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
    {
        all[i] = static_cast<uint8_t>(i);
    }
    const std::string text = Base64Encode(all);
    EXPECT_NE(text.find('+'), std::string::npos);
    EXPECT_NE(text.find('/'), std::string::npos);
    EXPECT_EQ(Base64Decode(text), all);
}

TEST(Base64, DecodesALargeWrappedTextInPlace)
{
    // Every byte value many times over, wrapped as mail does: the bytes written in place must never
    // overtake the symbols still to be read.
    std::vector<uint8_t> bytes(300001);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = static_cast<uint8_t>(i * 7919 >> 3);
    }
    const std::string encoded = Base64Encode(bytes);
    std::string text;
    // Wraps the text at 76 symbols with CRLF; the decoder skips the breaks while writing bytes
    // behind its read position.
    for (size_t at = 0; at < encoded.size(); at += 76)
    {
        text += encoded.substr(at, 76) + "\r\n";
    }
    ASSERT_TRUE(Base64DecodeInPlace(text));
    EXPECT_EQ(text, std::string(bytes.begin(), bytes.end()));
}

TEST(Base64, AcceptsMissingPaddingAndLineBreaks)
{
    EXPECT_EQ(Decoded("Zm9vYg"), "foob");
    EXPECT_EQ(Decoded("Zm9v\r\nYmFy\n"), "foobar");
}

TEST(Base64, RejectsWhatIsNotBase64)
{
    // Covers a character outside the alphabet, a lone or trailing single symbol, a symbol after
    // padding, too much padding, leading padding, '-' (not in the standard alphabet) and a padded
    // group followed by more.
    for (const char* bad : {"Zm9v!", "Z", "Zm9vY", "Zg=a", "Zg===", "=Zg", "Zm-9", "Zg==Zg=="})
    {
        EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;
        std::string inPlace(bad);
        EXPECT_FALSE(Base64DecodeInPlace(inPlace)) << bad;
    }
}

} // namespace
} // namespace parlo
