/*
 * Checks ParseStructText against the engine's parenthesised struct text by reducing each parsed
 * tree to a one-line string with Shape and comparing it with the expected string. Further tests
 * cover case-insensitive field lookup, how empty values read, exact write-back through ToText, and
 * the error status and offset for malformed input. Shape recurses through Fields for structs and
 * AsArray for arrays, so one string pins down kinds, nesting, field order and quoting.
 */
#include "EngineLayer/Core/StructText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace parlo
{
namespace
{

// Shows a parsed tree compactly so one string states the whole expected shape:
// S{name:...} for structs, A[...] for arrays, "x" for quoted and x for unquoted scalars.
std::string Shape(const StructValue& v)
{
    std::string out;
    switch (v.GetKind())
    {
    case StructValue::Kind::Scalar:
        return v.WasQuoted() ? "\"" + v.Text() + "\"" : v.Text();
    case StructValue::Kind::Array:
        out = "A[";
        for (const StructValue& item : v.AsArray())
        {
            out += Shape(item) + ";";
        }
        return out + "]";
    case StructValue::Kind::Struct:
        break;
    }
    // Only structs reach this point; the Struct case breaks out of the switch instead of
    // returning.
    out = "S{";
    for (const auto& [name, field] : v.Fields())
    {
        out += name + ":" + Shape(field) + ";";
    }
    return out + "}";
}

// An empty value such as `Name=,` is expected as an empty unquoted scalar, not an empty array.
// `()` is expected as an empty struct, and a bracketed list without `=` as an array. Spaces around
// names and values are expected to be trimmed. For the escape case, `\"` and `\\` come back
// unescaped while `\n` stays as the two characters.
TEST(StructText, ParsesTheShapesTheEngineWrites)
{
    struct Case
    {
        const char* text;
        const char* shape;
    };
    const Case cases[] = {
        {R"((Name="Game",Guid=AE0EA34A45461A25BA65A391026F19F8))",
         R"(S{Name:"Game";Guid:AE0EA34A45461A25BA65A391026F19F8;})"},
        {"(TargetDependencies=(33482D004789784C9DA695A682ACCA1B,AC8BFD2A41A2FB2893BB8EA0AF903E6D))",
         "S{TargetDependencies:A[33482D004789784C9DA695A682ACCA1B;AC8BFD2A41A2FB2893BB8EA0AF903E6D;];}"},
        {R"((FileExtensions=((Pattern="h"),(Pattern="cpp")),IsEnabled=False))",
         R"(S{FileExtensions:A[S{Pattern:"h";};S{Pattern:"cpp";};];IsEnabled:False;})"},
        {"(AdditionalManifestDependencies=,RequiredModuleNames=,NativeCultureIndex=-1)",
         "S{AdditionalManifestDependencies:;RequiredModuleNames:;NativeCultureIndex:-1;}"},
        {R"((RawAudioPath=(Path=""),Folder="Imported"))",
         R"(S{RawAudioPath:S{Path:"";};Folder:"Imported";})"},
        {R"((Text="say \"hi\" in C:\\dir\\ and \n"))", R"(S{Text:"say "hi" in C:\dir\ and \n";})"},
        {R"~((Title=NSLOCTEXT("[/Script/X]", "E24A", "a, (b)"),Next=1))~",
         R"~(S{Title:NSLOCTEXT("[/Script/X]", "E24A", "a, (b)");Next:1;})~"},
        {"( Name = Spaced , Other=x )", "S{Name:Spaced;Other:x;}"},
        {"(AssetBaseClass=/Script/Engine.World,Rules=(Priority=-1,CookRule=Unknown))",
         "S{AssetBaseClass:/Script/Engine.World;Rules:S{Priority:-1;CookRule:Unknown;};}"},
        {"()", "S{}"},
        {R"(("IntroTutorials"))", R"(A["IntroTutorials";])"},
        {"\"just a string\"", "\"just a string\""},
        {"Unquoted", "Unquoted"},
        {"", ""},
    }; // namespace
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // SCOPED_TRACE above puts the failing input text in every assertion message from this
        // iteration.
        const Result<StructValue> result = ParseStructText(c.text);
        ASSERT_TRUE(result.ok()) << result.status().ToString();
        EXPECT_EQ(Shape(*result), c.shape);
    }
} // namespace parlo

TEST(StructText, FieldLookupIgnoresCaseAndEmptyValuesReadAsEmptyArrays)
{
    const Result<StructValue> r = ParseStructText(
        R"((SupportedCulturesStatistics=((CultureName="en"),(CultureName="ru",WordCount=12)),)"
        R"(SearchDirectories=,Meta=()))");
    ASSERT_TRUE(r.ok()) << r.status().ToString();
    const StructValue& target = *r;
    // The name is given in lower case although the text spells it in mixed case, so this only
    // passes if lookup ignores case.
    const StructValue* cultures = target.Field("supportedculturesstatistics");
    ASSERT_NE(cultures, nullptr);
    const std::vector<StructValue> items = cultures->AsArray();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].FieldText("CULTURENAME"), "en");
    EXPECT_EQ(items[0].FieldText("WordCount"), std::nullopt);
    EXPECT_EQ(items[1].FieldText("WordCount"), "12");
    // Both `SearchDirectories=` and `Meta=()` must read as an empty array through AsArray, even
    // though Shape shows one as a scalar and the other as a struct.
    EXPECT_TRUE(target.Field("SearchDirectories")->AsArray().empty());
    EXPECT_TRUE(target.Field("Meta")->AsArray().empty());
    EXPECT_EQ(target.Field("Missing"), nullptr);
    EXPECT_EQ(target.FieldText("SupportedCulturesStatistics"), std::nullopt); // not a scalar
    EXPECT_EQ(items[0].Field("CultureName")->Field("x"), nullptr);            // scalars have no fields
}

TEST(StructText, WritesBackWhatItRead)
{
    const char* texts[] = {
        R"((Name="Game",Guid=AE0EA34A45461A25BA65A391026F19F8,TargetDependencies=(A,B),Empty=,)"
        R"(Exts=((Pattern="h"),(Pattern="cpp")),Raw=(Path=""),Esc="a\"b\\c",Meta=()))",
        "(A,B)",
    };
    for (const char* text : texts)
    {
        const Result<StructValue> r = ParseStructText(text);
        ASSERT_TRUE(r.ok()) << r.status().ToString();
        // Write-back must reproduce the input byte for byte, including the empty value, the
        // escaped quote and backslash, and the empty struct.
        EXPECT_EQ(r->ToText(), text);
    }
}

TEST(StructText, MalformedTextGivesAnErrorValue)
{
    struct Case
    {
        std::string text;
        size_t offset;
    };
    // Each offset is where the parser must report the fault. Examples: 12 is the end of a
    // 12-character input, 6 is the opening quote or the stray character, and 64 is the 65th
    // opening bracket, so 64 levels of nesting are expected to be accepted.
    const Case cases[] = {
        {"(Name=\"Game\"", 12},      // missing ')'
        {"(Name=\"Game", 6},         // unterminated quote
        {"(A=1))", 5},               // text after the value
        {"(A=1,B)", 6},              // fields mixed with bare items
        {"(A=\"x\"y)", 6},           // junk after a quoted string
        {"(A=F(x)", 7},              // unbalanced call
        {"(A=1", 4},                 // ends inside a struct
        {"(", 1},                    // nothing at all
        {std::string(100, '('), 64}, // nested too deeply
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const Result<StructValue> r = ParseStructText(c.text);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.status().code(), StatusCode::Corrupt);
        // What is wrong, then where.
        EXPECT_THAT(r.status().message(), testing::MatchesRegex(".+ at offset " + std::to_string(c.offset)));
    }
    // The exact message is pinned here, not only its pattern.
    EXPECT_EQ(ParseStructText("(Name=\"Game").status(),
              Status::Corrupt("unterminated quoted string at offset 6"));
    // Any prefix of a real line fails cleanly or parses; none crashes.
    const std::string line =
        R"((Name="Game",Deps=(A,B),Exts=((Pattern="h"),(Pattern="c\"pp")),Empty=,X=F("a,b")))";
    // Cutting the line at every length stops the parser inside each kind of token: quote, escape,
    // nested array, empty value and call.
    for (size_t n = 0; n <= line.size(); ++n)
    {
        const Result<StructValue> r = ParseStructText(line.substr(0, n));
        // Each prefix must either parse with an empty message or fail with a non-empty one.
        EXPECT_NE(r.ok(), !r.status().message().empty());
    }
}

} // namespace
} // namespace parlo
