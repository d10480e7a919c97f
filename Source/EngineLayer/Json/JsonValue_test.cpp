/*
 * Tests for the Json layer. Json::WriteJson turns a JsonValue into text in one of three layouts,
 * and Json::ReadJson parses text into a JsonValue, reporting failure through an optional error
 * string. JsonObject adds case-insensitive lookup and typed reads. The write tests pin scalar
 * forms, string escaping and layout whitespace, and check byte equality with
 * nlohmann::ordered_json's dump. The read tests cover each kind of value, refusal messages, the
 * nesting limit and round trips through every layout.
 */
#include "EngineLayer/Json/JsonValue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace parlo
{
namespace
{

using Json::JsonArray;
using Json::JsonLayout;
using Json::JsonObject;
using Json::JsonValue;

// The value the text reads to; a failure names the text and the reader's error.
JsonValue Read(std::string_view text)
{
    JsonValue value;
    std::string error;
    // EXPECT_TRUE is non-fatal, so on failure the test continues and Read returns value untouched,
    // which is still the default null, because a failed ReadJson leaves its output as it was.
    EXPECT_TRUE(Json::ReadJson(text, value, &error)) << text << ": " << error;
    return value;
}

// Layouts differ only in whitespace around container members, so each scalar must give one text in
// all three. uint64 max exceeds int64 and becomes floating, while 4000000000 fits int64 and stays
// whole. NaN and infinity have no JSON form and are written as null.
TEST(JsonValueWriteTest, ScalarsAreWrittenInTheirJsonForm)
{
    struct Case
    {
        JsonValue value;
        const char* text;
    };
    const Case cases[] = {
        {JsonValue(), "null"},
        {true, "true"},
        {false, "false"},
        {0, "0"},
        {-3, "-3"},
        {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<uint64_t>::max(), "1.8446744073709552e+19"}, // beyond int64_t: floating
        {uint32_t{4000000000u}, "4000000000"},
        {2.0, "2.0"}, // a floating number stays one
        {0.1, "0.1"},
        {-1.5f, "-1.5"},
        {1e300, "1e+300"},
        {33.333333333333336, "33.333333333333336"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {"", "\"\""},
        {std::string("text"), "\"text\""},
    };
    // SCOPED_TRACE names the expected text, so a failure shows which case broke without saying
    // which layout.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        for (JsonLayout layout : {JsonLayout::Condensed, JsonLayout::Pretty, JsonLayout::Indented})
        {
            EXPECT_EQ(Json::WriteJson(c.value, layout), c.text);
        }
    }
}

// Strings as JSON string literals: what JSON requires escaped is escaped, everything else is kept as
// its UTF-8; bytes that are no UTF-8 become U+FFFD each.
TEST(JsonValueWriteTest, StringsEscapeWhatJsonRequiresAndReplaceBytesThatAreNotUtf8)
{
    struct Case
    {
        const char* name;
        std::string value;
        std::string text;
    };
    // The bytes written in place of each invalid byte or cut sequence.
    const std::string replacement = "\xEF\xBF\xBD";
    // The controls case appends the NUL separately because a NUL inside a literal would end the C
    // string. The stray-byte literal is split before "e" because \xDFe would read as one hex
    // escape. The expected texts show that a cut sequence yields one replacement, while each byte
    // of an overlong form yields its own.
    const Case cases[] = {
        {"quote and backslash", "say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
        {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"other controls in lower-case hex", std::string("\x01\x1f", 2) + '\0', R"("\u0001\u001f\u0000")"},
        {"delete and slash are kept", "\x7f/", "\"\x7f/\""},
        {"non-ASCII kept as UTF-8", "Zur\xC3\xBC\x63k \xE4\xB8\xAD \xF0\x9F\x98\x80 \xE2\x80\xA8",
         "\"Zur\xC3\xBC\x63k \xE4\xB8\xAD \xF0\x9F\x98\x80 \xE2\x80\xA8\""},
        {"a stray byte",
         "Gr\xFC\xDF"
         "e",
         "\"Gr" + replacement + replacement + "e\""},
        {"a cut sequence", "\xE2\x82", "\"" + replacement + "\""},
        {"an overlong form", "\xC0\xAF", "\"" + replacement + replacement + "\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Condensed is enough here, since escaping does not depend on the layout.
        EXPECT_EQ(Json::WriteJson(c.value, JsonLayout::Condensed), c.text);
        // Keys are written alike.
        EXPECT_EQ(Json::WriteJson(JsonObject{{c.value, 1}}, JsonLayout::Condensed), "{" + c.text + ":1}");
    }
}

// Members come out in insertion order. Pretty uses CRLF and tabs and breaks even an empty object
// over two lines, while keeping empty arrays as "[]". Indented uses LF and two spaces and keeps
// both empty containers on one line.
TEST(JsonValueWriteTest, EachLayoutPlacesMembersItemsAndEmptyContainers)
{
    const JsonValue value = JsonObject{{"Name", "Game"},
                                       {"List", JsonArray{1, JsonArray{}, JsonObject{{"x", false}}}},
                                       {"Empty", JsonObject()},
                                       {"Nothing", nullptr}};
    EXPECT_EQ(Json::WriteJson(value, JsonLayout::Condensed),
              R"({"Name":"Game","List":[1,[],{"x":false}],"Empty":{},"Nothing":null})");
    EXPECT_EQ(Json::WriteJson(value, JsonLayout::Pretty), "{\r\n"
                                                          "\t\"Name\": \"Game\",\r\n"
                                                          "\t\"List\": [\r\n"
                                                          "\t\t1,\r\n"
                                                          "\t\t[],\r\n"
                                                          "\t\t{\r\n"
                                                          "\t\t\t\"x\": false\r\n"
                                                          "\t\t}\r\n"
                                                          "\t],\r\n"
                                                          "\t\"Empty\": {\r\n"
                                                          "\t},\r\n"
                                                          "\t\"Nothing\": null\r\n"
                                                          "}");
    EXPECT_EQ(Json::WriteJson(value, JsonLayout::Indented), "{\n"
                                                            "  \"Name\": \"Game\",\n"
                                                            "  \"List\": [\n"
                                                            "    1,\n"
                                                            "    [],\n"
                                                            "    {\n"
                                                            "      \"x\": false\n"
                                                            "    }\n"
                                                            "  ],\n"
                                                            "  \"Empty\": {},\n"
                                                            "  \"Nothing\": null\n"
                                                            "}");
    // Top-level empty containers follow the same rules as nested ones.
    EXPECT_EQ(Json::WriteJson(JsonObject(), JsonLayout::Pretty), "{\r\n}");
    EXPECT_EQ(Json::WriteJson(JsonObject(), JsonLayout::Indented), "{}");
    EXPECT_EQ(Json::WriteJson(JsonArray(), JsonLayout::Pretty), "[]");
}

// Run reports written before these values existed were laid out by the JSON library itself; the
// Indented and Condensed layouts must give the same bytes for the same members in the same order.
TEST(JsonValueWriteTest, IndentedAndCondensedGiveTheLibrarysBytes)
{
    // The texts include -0.0, escaped controls, a surrogate pair, deep nesting and a top-level
    // string, so both number printing and escaping are compared, not only whitespace.
    const char* texts[] = {
        R"({"Cultures":[{"Culture":"de","New":1,"Rejected":0}],"Ended":"2026-12-13T10:15:00Z",)"
        R"("Entries":[],"Run":42,"Steps":[{"Name":"GatherText","Seconds":1.5,"Succeeded":true},)"
        R"({"Name":"Pack","Seconds":0.1234567,"Succeeded":false}],"Sent":{},"Whole":2.0,"Big":1e300})",
        R"([null,-0.0,"\u0000\u001f\"\\ \u00e9 \ud83d\ude00",[[[]]],{"a":{"b":{}}}])",
        R"("just a string")",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        // ordered_json keeps members in the order of the text, as JsonObject does, so member order
        // matches on both sides.
        const nlohmann::ordered_json library = nlohmann::ordered_json::parse(text);
        const JsonValue ours = Read(text);
        // dump(2) indents by two spaces with LF, and dump() adds no whitespace.
        EXPECT_EQ(Json::WriteJson(ours, JsonLayout::Indented), library.dump(2));
        EXPECT_EQ(Json::WriteJson(ours, JsonLayout::Condensed), library.dump());
    }
}

TEST(JsonValueReadTest, ReadsEveryKindOfValue)
{
    struct Case
    {
        const char* text;
        JsonValue value;
    };
    const Case cases[] = {
        {"null", JsonValue()},
        {" true ", true},
        {"\r\n\tfalse\n", false},
        {"42", 42},
        {"-7", -7},
        {"1.0", 1.0}, // a fraction makes it floating
        {"1e2", 100.0},
        {"-0.25", -0.25},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"18446744073709551615", 18446744073709551615.0},
        {R"("a\"b\\c\/d\b\f\n\r\t")", "a\"b\\c/d\b\f\n\r\t"},
        {R"("\u00e9\u4e2d\ud83d\ude00\u0000")", std::string("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\0", 10)},
        {"\"\xC3\xBC\"", "\xC3\xBC"},
        {"\xEF\xBB\xBF{\"bom\": 1}", JsonObject{{"bom", 1}}},
        {R"([1, "two", [], {}])", JsonArray{1, "two", JsonArray{}, JsonObject()}},
        {R"({"b": 1, "a": {"c": [true]}})", JsonObject{{"b", 1}, {"a", JsonObject{{"c", JsonArray{true}}}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Equality compares the kind of number too, so "1.0" must not read as the whole 1.
        EXPECT_EQ(Read(c.text), c.value);
    }
}

// The messages give line and column in the text. Column 8 for "{\"a\": 1" is one past its seven
// characters, and column 3 in "1 2" is where the second value starts. Number overflow and
// excessive depth have their own messages. The kMaxJsonDepth + 1 brackets are refused for depth
// before the missing end is reached.
TEST(JsonValueReadTest, TextThatIsNotJsonIsRefusedWithWhereAndWhy)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"empty", "",
         "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; "
         "expected "
         "'[', '{', or a literal"},
        {"not JSON", "FormatVersion = 1",
         "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: "
         "'F'"},
        {"unclosed object", "{\"a\": 1",
         "parse error at line 1, column 8: syntax error while parsing object - unexpected end of input; "
         "expected "
         "'}'"},
        {"trailing comma", "[1,]",
         "parse error at line 1, column 4: syntax error while parsing value - unexpected ']'; expected '[', "
         "'{', "
         "or a literal"},
        {"second line", "{\n\"a\" 1}",
         "parse error at line 2, column 5: syntax error while parsing object separator - unexpected number "
         "literal; expected ':'"},
        {"two values", "1 2",
         "parse error at line 1, column 3: syntax error while parsing value - unexpected number literal; "
         "expected end of input"},
        {"raw tab in a string", "\"a\tb\"",
         "parse error at line 1, column 3: syntax error while parsing value - invalid string: control "
         "character "
         "U+0009 (HT) must be escaped to \\u0009 or \\t; last read: '\"a<U+0009>'"},
        {"bytes that are not UTF-8", "\"Gr\xFC\"",
         "parse error at line 1, column 4: syntax error while parsing value - invalid string: ill-formed "
         "UTF-8 "
         "byte; last read: '\"Gr\xFC'"},
        {"a lone surrogate", R"("\ud83d")",
         "parse error at line 1, column 8: syntax error while parsing value - invalid string: surrogate "
         "U+D800..U+DBFF "
         "must be followed by U+DC00..U+DFFF; last read: '\"\\ud83d\"'"},
        {"a number beyond a double", "[1e400]", "number overflow parsing '1e400'"},
        {"too deep", std::string(Json::kMaxJsonDepth + 1, '['),
         "arrays and objects nest deeper than " + std::to_string(Json::kMaxJsonDepth) + " levels"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A non-null starting value makes visible whether a failed read wrote to the output.
        JsonValue value = "before";
        std::string error;
        EXPECT_FALSE(Json::ReadJson(c.text, value, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(value, JsonValue("before"));       // left as it was
        // Without an error pointer, the read still fails the same way.
        EXPECT_FALSE(Json::ReadJson(c.text, value)); // the error is optional
    }

    // The deepest nesting that is read.
    const std::string deepest = std::string(Json::kMaxJsonDepth, '[') + std::string(Json::kMaxJsonDepth, ']');
    // Exactly kMaxJsonDepth levels are accepted, so the limit is inclusive, and the nested arrays
    // write back to the same condensed text.
    JsonValue value;
    EXPECT_TRUE(Json::ReadJson(deepest, value));
    EXPECT_EQ(Json::WriteJson(value, JsonLayout::Condensed), deepest);
}

TEST(JsonValueReadTest, WrittenTextReadsBackToTheSameValueInEveryLayout)
{
    // The text holds a tab, quotes, a backslash, a 0x01 control, non-ASCII bytes and a trailing
    // NUL, counted into the explicit length of 20. "Whole" checks that 3.0 stays floating after a
    // round trip.
    const JsonValue value =
        JsonObject{{"Run", 7},
                   {"Seconds", 0.1},
                   {"Whole", 3.0},
                   {"Text", std::string("tab\there \"q\" \\ \x01 \xC3\xBC\0", 20)},
                   {"Items", JsonArray{JsonValue(), true, JsonArray{JsonObject()}, -2}},
                   {"Nested", JsonObject{{"Empty", JsonObject()}, {"List", JsonArray{}}}}};
    for (JsonLayout layout : {JsonLayout::Condensed, JsonLayout::Pretty, JsonLayout::Indented})
    {
        // JsonLayout is cast to int only to give the trace a printable label.
        SCOPED_TRACE(static_cast<int>(layout));
        EXPECT_EQ(Read(Json::WriteJson(value, layout)), value);
    }
}

// Set on a key equal without case keeps the first entry's position but takes the new spelling, so
// "NAME" stays second. Find matches whole keys only, so "Child" misses "Children". When reading,
// duplicates collapse to the last one at the last one's position, which is why "KEY" comes after
// "Other".
TEST(JsonObjectTest, KeysAreFoundAndReplacedWithoutRegardToCase)
{
    JsonObject object;
    object.Set("Children", JsonArray{1});
    object.Set("Name", "first");
    object.Set("NAME", "second"); // replaces in its place, with this spelling
    EXPECT_EQ(Json::WriteJson(object, JsonLayout::Condensed), R"({"Children":[1],"NAME":"second"})");
    ASSERT_NE(object.Find("children"), nullptr);
    EXPECT_EQ(*object.Find("children"), JsonValue(JsonArray{1}));
    EXPECT_EQ(object.Find("Child"), nullptr);
    EXPECT_EQ(object.Num(), 2u);

    // Of keys read that are equal without regard to case, the last is kept, in its place.
    EXPECT_EQ(Json::WriteJson(Read(R"({"Key": 1, "Other": 2, "key": 3, "KEY": 4, "Last": 5})"),
                              JsonLayout::Condensed),
              R"({"Other":2,"KEY":4,"Last":5})");
}

TEST(JsonObjectTest, TypedReadsTakeOnlyTheirTypeAndLeaveTheOutputOtherwise)
{
    const JsonValue read =
        Read(R"({"s": "3", "n": 3, "f": 2.5, "b": true, "z": null, "a": [1], "o": {"k": "v"}})");
    ASSERT_NE(read.AsObject(), nullptr);
    const JsonObject& object = *read.AsObject();

    // Each typed read is given a preset output, so the test can show that a refused read leaves it
    // unchanged.
    std::string text = "kept";
    EXPECT_TRUE(object.TryGetString("S", text));
    EXPECT_EQ(text, "3");
    text = "kept";
    // The number, the bool, null, the array and the object are all refused as strings; no
    // conversion is made.
    for (const char* key : {"n", "b", "z", "a", "o", "missing"})
    {
        EXPECT_FALSE(object.TryGetString(key, text)) << key;
    }
    EXPECT_EQ(text, "kept");

    double number = -1;
    // TryGetNumber yields a double for both whole and floating values.
    EXPECT_TRUE(object.TryGetNumber("n", number));
    EXPECT_EQ(number, 3);
    EXPECT_TRUE(object.TryGetNumber("f", number));
    EXPECT_EQ(number, 2.5);
    number = -1;
    // The string "3" is refused, so there is no parse from text.
    for (const char* key : {"s", "b", "z", "missing"})
    {
        EXPECT_FALSE(object.TryGetNumber(key, number)) << key;
    }
    EXPECT_EQ(number, -1);

    bool flag = false;
    EXPECT_TRUE(object.TryGetBool("b", flag));
    EXPECT_TRUE(flag);
    flag = false;
    EXPECT_FALSE(object.TryGetBool("n", flag));
    EXPECT_FALSE(object.TryGetBool("s", flag));
    EXPECT_FALSE(flag);

    // FindArray and FindObject return null both for a missing key and for a value of the other
    // kind.
    ASSERT_NE(object.FindArray("a"), nullptr);
    EXPECT_EQ(*object.FindArray("a"), JsonArray{1});
    EXPECT_EQ(object.FindArray("o"), nullptr);
    EXPECT_EQ(object.FindArray("missing"), nullptr);
    ASSERT_NE(object.FindObject("O"), nullptr);
    // Keys are matched without case inside the nested object as well.
    EXPECT_TRUE(object.FindObject("O")->TryGetString("K", text));
    EXPECT_EQ(text, "v");
    EXPECT_EQ(object.FindObject("a"), nullptr);

    EXPECT_EQ(read.GetType(), JsonValue::Type::Object);
    EXPECT_EQ(object.Find("z")->GetType(), JsonValue::Type::Null);
    EXPECT_EQ(object.Find("f")->GetType(), JsonValue::Type::Number);
    // AsObject returns null for any value that is not an object.
    EXPECT_EQ(object.Find("a")->AsObject(), nullptr);
}

TEST(JsonValueTest, WholeAndFloatingNumbersAreDifferentValues)
{
    // Whole numbers of any integer width compare equal by value, but a whole and a floating number
    // never do. Equality of objects compares keys by exact case, unlike Find.
    EXPECT_NE(JsonValue(2), JsonValue(2.0));
    EXPECT_EQ(JsonValue(2), JsonValue(int64_t{2}));
    EXPECT_EQ(JsonValue(size_t{2}), JsonValue(2));
    EXPECT_NE(JsonValue("2"), JsonValue(2));
    EXPECT_NE(JsonValue(), JsonValue(false));
    EXPECT_NE(JsonValue(JsonObject{{"a", 1}}), JsonValue(JsonObject{{"A", 1}}));
}

} // namespace
} // namespace parlo
