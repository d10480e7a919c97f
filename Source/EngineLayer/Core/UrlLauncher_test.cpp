/*
 * Table test of IsWebAddress covering accepted schemes in any case and the rejections listed
 * below.
 */
#include "EngineLayer/Core/UrlLauncher.h"

#include <gtest/gtest.h>

namespace parlo
{
namespace
{

TEST(IsWebAddressTest, OnlyHttpAndHttpsWithoutControlCharacters)
{
    struct Case
    {
        std::string url;
        bool web;
    };
    // Rejected cases include other schemes, a bare scheme with nothing after it, a leading space
    // and a look-alike scheme. The 21-character string holds a NUL after the slash, which must
    // count as a control character.
    const Case cases[] = {
        {"https://service.example/buy?plan=1", true},
        {"http://127.0.0.1:8080/", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"mailto:a@example.com", false},
        {"", false},
        {"https://", false},
        {"https:/x", false},
        {" https://example.com", false},
        {"https://example.com/\nrm -rf", false},
        {std::string("https://example.com/\0x", 21), false},
        {"httpx://example.com", false},
        {"-https://example.com", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsWebAddress(c.url), c.web) << c.url;
    }
}

} // namespace
} // namespace parlo
