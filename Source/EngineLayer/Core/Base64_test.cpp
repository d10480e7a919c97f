#include "EngineLayer/Core/Base64.h"

#include <gtest/gtest.h>

namespace parlo
{
namespace
{

std::string Decoded(std::string_view text)
{
    auto bytes = Base64Decode(text);
    EXPECT_TRUE(bytes.has_value()) << text;
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(Base64, EncodesTheStandardVectors)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases)
    {
        EXPECT_EQ(Base64Encode(std::string_view(plain)), encoded);
        EXPECT_EQ(Decoded(encoded), plain);
    }
}

TEST(Base64, RoundTripsEveryByteValueAndUsesBothHighSymbols)
{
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

TEST(Base64, AcceptsMissingPaddingAndLineBreaks)
{
    EXPECT_EQ(Decoded("Zm9vYg"), "foob");
    EXPECT_EQ(Decoded("Zm9v\r\nYmFy\n"), "foobar");
}

TEST(Base64, RejectsWhatIsNotBase64)
{
    for (const char* bad : {"Zm9v!", "Z", "Zm9vY", "Zg=a", "Zg===", "=Zg", "Zm-9", "Zg==Zg=="})
    {
        EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;
    }
}

} // namespace
} // namespace parlo
