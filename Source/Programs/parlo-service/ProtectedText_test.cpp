#include "Programs/parlo-service/ProtectedText.h"

#include "Programs/parlo-service/TestStrings.h"

#include <gtest/gtest.h>

namespace parlo::service
{
namespace
{

// Renders pieces as "text|{kept}|text" so that a table can state the expected split.
std::string Rendered(const std::vector<TextPiece>& pieces)
{
    std::string out;
    for (const TextPiece& piece : pieces)
    {
        out += piece.isProtected ? "{" + piece.text + "}" : piece.text;
        out += "|";
    }
    return out;
}

TEST(ProtectedText, SplitsEachKindOfConstruct)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Back", "Back|"},
        {"Level {0}", "Level|{ {0}}|"},
        {"Press {Key} to jump", "Press|{ {Key} }|to jump|"},
        {"You have {Count} {Count}|plural(one=item,other=items).",
         "You have|{ {Count} {Count}|plural(one=item,other=items)}|.|"},
        {"{Gender}|gender(He,She) left", "{{Gender}|gender(He,She) }|left|"},
        {"{N}|plural(one=\"a (big) one\",other=many)!", "{{N}|plural(one=\"a (big) one\",other=many)}|!|"},
        {"<Bold>Tip:</> run", "{<Bold>}|Tip:|{</> }|run|"},
        {"Press <Input id=\"Jump\"/> now", "Press|{ <Input id=\"Jump\"/> }|now|"},
        {"a</Bold>b", "a|{</Bold>}|b|"},
        {"Tom &amp; Jerry &#169; &#xA9;", "Tom|{ &amp; }|Jerry|{ &#169; &#xA9;}|"},
        {"One\r\nTwo\nThree\tFour", "One|{\r\n}|Two|{\n}|Three|{\t}|Four|"},
        {"  padded  ", "{  }|padded|{  }|"},
        {"`{literal`}", "{`{}|literal|{`}}|"},
        // Things that look like constructs but are not: kept as text.
        {"a < b > c", "a < b > c|"},
        {"{unclosed", "{unclosed|"},
        {"{}", "{}|"},
        {"R&D & more", "R&D & more|"},
        {"{a\nb}", "{a|{\n}|b}|"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
    {
        EXPECT_EQ(Rendered(SplitProtected(text)), expected) << text;
    }
}

TEST(ProtectedText, PiecesJoinBackToTheTextAndTranslatablePiecesHaveNoOuterSpaces)
{
    for (const std::string& text : testing::GameUiTexts())
    {
        std::string joined;
        bool lastProtected = false;
        bool first = true;
        for (const TextPiece& piece : SplitProtected(text))
        {
            joined += piece.text;
            ASSERT_FALSE(piece.text.empty()) << text;
            if (!first)
            {
                EXPECT_NE(piece.isProtected, lastProtected) << "adjacent pieces of one kind in: " << text;
            }
            if (!piece.isProtected)
            {
                EXPECT_NE(piece.text.front(), ' ') << text;
                EXPECT_NE(piece.text.back(), ' ') << text;
            }
            lastProtected = piece.isProtected;
            first = false;
        }
        EXPECT_EQ(joined, text);
    }
}

TEST(ProtectedText, ListsConstructsWithoutTheirSpaces)
{
    EXPECT_EQ(ProtectedConstructs("Hi {Name}, <Bold>{Count}|plural(one=x,other=y)</>\r\n&amp;"),
              (std::vector<std::string>{"{Name}", "<Bold>", "{Count}|plural(one=x,other=y)", "</>", "\r\n",
                                        "&amp;"}));
}

TEST(ProtectedText, TellsWhetherThereIsAnythingToTranslate)
{
    EXPECT_TRUE(HasTranslatableText(SplitProtected("Score: {0}")));
    EXPECT_TRUE(HasTranslatableText(SplitProtected("Ñ")));
    EXPECT_FALSE(HasTranslatableText(SplitProtected("{0}/{1}")));
    EXPECT_FALSE(HasTranslatableText(SplitProtected("<Bold>{0}</>\r\n")));
    EXPECT_FALSE(HasTranslatableText(SplitProtected("")));
}

} // namespace
} // namespace parlo::service
