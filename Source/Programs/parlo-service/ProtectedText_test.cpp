/*
 * Tests how text is split into protected and translatable pieces, the list of protected
 * constructs, and how form wordings (plural, ordinal, gender and similar) are found and replaced.
 * It also tests the check for anything left to translate. Table tests compare a rendering of each
 * result with an expected string. Property tests run over the shared game UI corpus. They check
 * that pieces join back to the input and alternate in kind, and that an accepted wording
 * replacement leaves the construct list unchanged.
 */
#include "Programs/parlo-service/ProtectedText.h"

#include "Programs/parlo-service/PseudoLocalizer.h"
#include "Programs/parlo-service/Testing/TestStrings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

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
        // Every piece, the last one included, is followed by '|'. So an empty split renders as an
        // empty string, and a single plain piece renders as "Back|".
        out += piece.isProtected ? "{" + piece.text + "}" : piece.text;
        out += "|";
    }
    return out;
}

TEST(ProtectedText, SplitsEachKindOfConstruct)
{
    // Each row pairs an input with its expected rendering. Spaces next to a construct stay with
    // the construct: "Level {0}" splits into "Level" and " {0}", so the translatable pieces carry
    // no outer spaces.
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
    // Checked for every corpus text: no piece is empty, no two neighbouring pieces have the same
    // kind, no translatable piece starts or ends with a space, and joining all pieces gives back
    // the exact text.
    for (const std::string& text : testing::GameUiTexts())
    {
        std::string joined;
        bool lastProtected = false;
        // Skips the alternation check for the opening piece, which has no piece before it.
        bool first = true;
        for (const TextPiece& piece : SplitProtected(text))
        {
            joined += piece.text;
            // ASSERT rather than EXPECT, because front() and back() below are undefined on an
            // empty string.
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

TEST(ProtectedText, ListsConstructsWithoutTheirSpacesAndFormsWithoutTheirWording)
{
    // Constructs come out in text order with the wording taken out. The plural keeps its argument,
    // form names, '=' and ',' but loses "x" and "y".
    EXPECT_EQ(ProtectedConstructs("Hi {Name}, <Bold>{Count}|plural(one=x,other=y)</>\r\n&amp;"),
              (std::vector<std::string>{"{Name}", "<Bold>", "{Count}|plural(one=,other=)", "</>", "\r\n",
                                        "&amp;"}));
    // What the wording holds is listed after its argument; a translation of the words alone keeps
    // the list as it was.
    EXPECT_EQ(ProtectedConstructs("{N}|plural(one=<B>{N}</> pelt,other=# pelts) {G}|gender(He,She)"),
              (std::vector<std::string>{"{N}|plural(one=,other=# )", "<B>", "{N}", "</>", "{G}|gender(,)"}));
    // Translating only the wording leaves the list equal. Changing a form name, the argument or
    // the kind of form changes the list, so comparing lists tells a wording-only edit from a
    // structural one.
    EXPECT_EQ(ProtectedConstructs("{N}|plural(one=pelt,other=pelts)"),
              ProtectedConstructs("{N}|plural(one=piel,other=pieles)"));
    EXPECT_NE(ProtectedConstructs("{N}|plural(one=pelt,other=pelts)"),
              ProtectedConstructs("{N}|plural(uno=piel,other=pieles)"));
    EXPECT_NE(ProtectedConstructs("{N}|plural(one=pelt,other=pelts)"),
              ProtectedConstructs("{M}|plural(one=pelt,other=pelts)"));
    EXPECT_NE(ProtectedConstructs("{N}|plural(one=pelt,other=pelts)"),
              ProtectedConstructs("{N}|ordinal(one=pelt,other=pelts)"));
}

// Renders `text` with each form wording in brackets.
std::string WithWordingsMarked(const std::string& text)
{
    std::string out;
    size_t at = 0;
    // Assumes FormWordings yields spans in ascending, non-overlapping order. The text between
    // spans is copied as-is, and the tail after the last span is appended on return.
    for (const FormWording& wording : FormWordings(text))
    {
        out += text.substr(at, wording.offset - at) + "[" + text.substr(wording.offset, wording.length) + "]";
        at = wording.offset + wording.length;
    }
    return out + text.substr(at);
}

TEST(ProtectedText, FindsTheWordingOfEachForm)
{
    // Each row pairs an input with the text in which every wording that FormWordings reports is
    // wrapped in brackets. A row without brackets expects no wording at all.
    const std::pair<const char*, const char*> cases[] = {
        {"You have {Count} {Count}|plural(one=pelt,other=pelts).",
         "You have {Count} {Count}|plural(one=[pelt],other=[pelts])."},
        {"{Gender}|gender(He,She) left", "{Gender}|gender([He],[She]) left"},
        {"{Place}|ordinal(one=st,two=nd,few=rd,other=th)",
         "{Place}|ordinal(one=[st],two=[nd],few=[rd],other=[th])"},
        {"{Name}|hpp(은,는)", "{Name}|hpp([은],[는])"},
        {"{G}|gender(,her)", "{G}|gender(,[her])"},
        // Spaces around names and wordings stay outside the wording.
        {"{N}|plural( one = a pelt , other = pelts )", "{N}|plural( one = [a pelt] , other = [pelts] )"},
        // Quoted forms: the quotes and the escapes stay.
        {"{N}|plural(one=\"a (big) one\",other=many)", "{N}|plural(one=\"[a (big) one]\",other=[many])"},
        {"{N}|plural(one=\"say \\\"hi\\\"\",other=x)", "{N}|plural(one=\"[say] \\\"[hi]\\\"\",other=[x])"},
        {"{N}|plural(one=a`, b,other=c)", "{N}|plural(one=[a]`, [b],other=[c])"},
        // The number sign of plural and ordinal forms stays; in gender forms it is just a character.
        {"{Count}|plural(one=# arrow,other=# arrows)", "{Count}|plural(one=# [arrow],other=# [arrows])"},
        {"{G}|gender(#1 fan,fans)", "{G}|gender([#1 fan],[fans])"},
        // Arguments, tags, entities and line breaks inside a form belong to its wording.
        {"{Count}|plural(one=One <Bold>enemy</> remains,other={Count} enemies\r\nremain)",
         "{Count}|plural(one=[One <Bold>enemy</> remains],other=[{Count} enemies\r\nremain])"},
        {"{N}|plural(one=&#169; one,other=<img id=\"a#b,c\"/> many)",
         "{N}|plural(one=[&#169; one],other=[<img id=\"a#b,c\"/> many])"},
        {"{A}|plural(one={B}|gender(his,her) pelt,other=pelts)",
         "{A}|plural(one=[{B}|gender(his,her) pelt],other=[pelts])"},
        // Not forms: left alone.
        {"Back", "Back"},
        {"{0} and {Name}", "{0} and {Name}"},
        {"{N}|upper(pelt)", "{N}|upper(pelt)"},
        {"{N}|plural(pelt)", "{N}|plural(pelt)"},
        {"{N}|plural(one=a,=b)", "{N}|plural(one=a,=b)"},
        {"{N}|plural(one=a,)", "{N}|plural(one=a,)"},
        {"{N}|plural(one=\"a\" b,other=c)", "{N}|plural(one=\"a\" b,other=c)"},
        {"{N}|plural(one=\"a,other=b)", "{N}|plural(one=\"a,other=b)"},
        {"`{N`}|plural(one=a,other=b)", "`{N`}|plural(one=a,other=b)"},
    };
    for (const auto& [text, expected] : cases)
    {
        EXPECT_EQ(WithWordingsMarked(text), expected) << text;
    }
    // More wordings than any real forms have: the argument is kept whole.
    const auto genderWithForms = [](int count)
    {
        std::string text = "{G}|gender(a";
        for (int i = 1; i < count; ++i)
        {
            text += ",a";
        }
        return text + ")";
    };
    // The cut-off is exact: 32 comma-separated forms give 32 wordings, and 33 give none.
    EXPECT_EQ(FormWordings(genderWithForms(32)).size(), 32u);
    EXPECT_TRUE(FormWordings(genderWithForms(33)).empty());
}

TEST(ProtectedText, ReplacesFormWordingsWhereTheReplacementKeepsTheForms)
{
    // A nullopt value and a missing key both mean no translation. Several values contain a comma,
    // '#', a quote or ')', or are empty; the cases below expect these to be refused wherever they
    // would change the form list.
    const std::map<std::string, std::optional<std::string>> translations = {
        {"pelt", "piel"},
        {"pelts", "pieles"},
        {"He", "Él"},
        {"She", "Ella"},
        {"a pelt", " una piel "},
        {"many", "muchos, muchas"},
        {"arrow", "flecha #"},
        {"say", "di \""},
        {"hi", "hola)"},
        {"x", ""},
        {"st", std::nullopt},
        {"nd", "º"},
    };
    // Returns the mapped value unchanged, so a mapping to nullopt behaves the same as an absent
    // key.
    const auto translate = [&](std::string_view wording) -> std::optional<std::string>
    {
        const auto found = translations.find(std::string(wording));
        return found == translations.end() ? std::nullopt : found->second;
    };
    // In the spaced row, the replacement " una piel " lands as "una piel" between the original
    // spaces. The replacement's own outer spaces are therefore not added to the text.
    const std::pair<const char*, const char*> cases[] = {
        {"You have {Count} {Count}|plural(one=pelt,other=pelts).",
         "You have {Count} {Count}|plural(one=piel,other=pieles)."},
        {"{G}|gender(He,She) and {G}|gender(She,He)", "{G}|gender(Él,Ella) and {G}|gender(Ella,Él)"},
        {"{N}|plural( one = a pelt , other = pelts )", "{N}|plural( one = una piel , other = pieles )"},
        {"{Place}|ordinal(one=st,two=nd)", "{Place}|ordinal(one=st,two=º)"}, // no translation: kept
        // A comma would start another form, '#' would add a number, a quote would end the quoted
        // form, ')' would end the list, and an empty form would lose its wording: each wording stays.
        {"{N}|plural(one=pelt,other=many)", "{N}|plural(one=piel,other=many)"},
        {"{N}|plural(one=# arrow,other=# pelts)", "{N}|plural(one=# arrow,other=# pieles)"},
        {"{N}|plural(one=\"say\",other=pelts)", "{N}|plural(one=\"say\",other=pieles)"},
        {"{N}|plural(one=\"hi\",other=hi)", "{N}|plural(one=\"hola)\",other=hi)"},
        {"{N}|plural(one=x,other=pelt)", "{N}|plural(one=x,other=piel)"},
        {"No forms here: pelt", "No forms here: pelt"},
    };
    for (const auto& [text, expected] : cases)
    {
        // The quoted "hi" accepts "hola)" because the quotes enclose the ')'. The unquoted hi in
        // the same text keeps its wording.
        EXPECT_EQ(ReplaceFormWordings(text, translate), expected) << text;
    }
}

TEST(ProtectedText, AnyWordingReplacementThatFitsKeepsTheConstructs)
{
    const auto pseudo = [](std::string_view wording) -> std::optional<std::string>
    { return PseudoLocalize(wording); };
    for (const std::string& text : testing::GameUiTexts())
    {
        // A translator that never answers must give back the text unchanged, byte for byte.
        EXPECT_EQ(ReplaceFormWordings(text, [](std::string_view) { return std::nullopt; }), text);
        const std::string replaced = ReplaceFormWordings(text, pseudo);
        // ProtectedConstructs drops the wording itself, so whatever pseudo-localized wordings are
        // accepted, the list must match the input's list.
        EXPECT_EQ(ProtectedConstructs(replaced), ProtectedConstructs(text)) << text << " -> " << replaced;
        // A text with a plural form must change, which shows at least one pseudo-localized wording
        // was accepted rather than all refused.
        if (text.find("|plural(") != std::string::npos)
        {
            EXPECT_NE(replaced, text);
        }
    }
}

TEST(ProtectedText, TellsWhetherThereIsAnythingToTranslate)
{
    // "Ñ" counts as translatable although it is not an ASCII letter. Texts made only of arguments,
    // tags and line breaks do not count, and neither does the empty text.
    EXPECT_TRUE(HasTranslatableText(SplitProtected("Score: {0}")));
    EXPECT_TRUE(HasTranslatableText(SplitProtected("Ñ")));
    EXPECT_FALSE(HasTranslatableText(SplitProtected("{0}/{1}")));
    EXPECT_FALSE(HasTranslatableText(SplitProtected("<Bold>{0}</>\r\n")));
    EXPECT_FALSE(HasTranslatableText(SplitProtected("")));
}

} // namespace
} // namespace parlo::service
