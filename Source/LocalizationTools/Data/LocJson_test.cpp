#include "LocalizationTools/Data/LocJson.h"

#include <gtest/gtest.h>

namespace parlo::loc
{
namespace
{

TEST(LocJson, EscapesLikeTheEngine)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"line\r\nbreak", "line\\r\\nbreak"},
        {"tab\there", "tab\\there"},
        {"back\\slash", "back\\\\slash"},
        {std::string("bell\x07", 5), "bell\\u0007"},
        {"Zur\xC3\xBC"
         "ck {0} <Bold>x</>",
         "Zur\xC3\xBC"
         "ck {0} <Bold>x</>"},
        {"a/b", "a/b"},
    };
    for (const auto& [in, out] : cases)
    {
        EXPECT_EQ(EscapeLocJsonString(in), out) << in;
    }
}

TEST(LocJson, WritesTheEngineLayout)
{
    Json root = Json::object();
    root["FormatVersion"] = 1;
    root["Namespace"] = "";
    root["Object"] = Json::object({{"Text", "x"}});
    root["Empty"] = Json::array();
    root["EmptyObject"] = Json::object();
    root["List"] = Json::array({Json::object({{"Key", "k"}, {"Flag", true}}), "s", 2});
    const std::string expected = "{\r\n"
                                 "\t\"FormatVersion\": 1,\r\n"
                                 "\t\"Namespace\": \"\",\r\n"
                                 "\t\"Object\":\r\n"
                                 "\t{\r\n"
                                 "\t\t\"Text\": \"x\"\r\n"
                                 "\t},\r\n"
                                 "\t\"Empty\": [],\r\n"
                                 "\t\"EmptyObject\":\r\n"
                                 "\t{\r\n"
                                 "\t},\r\n"
                                 "\t\"List\": [\r\n"
                                 "\t\t{\r\n"
                                 "\t\t\t\"Key\": \"k\",\r\n"
                                 "\t\t\t\"Flag\": true\r\n"
                                 "\t\t},\r\n"
                                 "\t\t\"s\",\r\n"
                                 "\t\t2\r\n"
                                 "\t]\r\n"
                                 "}";
    EXPECT_EQ(WriteLocJsonText(root), expected);
    const std::vector<uint8_t> bytes = EncodeLocJsonFile("{}");
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFF, 0xFE, '{', 0, '}', 0}));
}

TEST(LocJson, ParseFailuresAreValues)
{
    Json out;
    EXPECT_FALSE(ParseLocJsonText("{\"a\": ", out).ok());
    EXPECT_FALSE(ParseLocJsonText("[1, 2]", out).ok());
    EXPECT_FALSE(ParseLocJsonText("", out).ok());
    EXPECT_FALSE(
        ParseLocJsonText("{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}", out).ok());
    EXPECT_TRUE(ParseLocJsonText("{\"a\": \"" + std::string(1000, '[') + "\"}", out).ok());
    EXPECT_TRUE(ParseLocJsonText("{\"a\": [1]}", out).ok());
    EXPECT_EQ(out["a"][0], 1);
    const LocStatus missing = ReadLocJsonFile("/nonexistent/parlo/Game.manifest", out);
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error.find("Game.manifest"), std::string::npos);
}

} // namespace
} // namespace parlo::loc
