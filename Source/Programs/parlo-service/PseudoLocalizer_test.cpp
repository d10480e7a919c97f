/*
 * Checks pseudo-localization on fixed examples and over the game UI corpus. It verifies that
 * protected constructs survive, that output is repeatable, and that growth in code points stays in
 * a band around 30 %.
 */
#include "Programs/parlo-service/PseudoLocalizer.h"

#include "Programs/parlo-service/ProtectedText.h"
#include "Programs/parlo-service/Testing/TestStrings.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace parlo::service
{
namespace
{

// Counts the bytes that are not UTF-8 continuation bytes, the same code-point count the localizer
// uses for its padding.
size_t CodePoints(const std::string& text)
{
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<std::string> Sorted(std::vector<std::string> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

TEST(PseudoLocalizer, AccentsLettersBracketsAndPadsTheText)
{
    EXPECT_EQ(PseudoLocalize("Back"), "[Ɓáçķ·]");
    EXPECT_EQ(PseudoLocalize("Press {0} to continue"), "[Þŕéšš {0} ţö çöñţîñûé···]");
    EXPECT_EQ(PseudoLocalize("<Bold>Tip:</> &amp;\r\nOK"), "[<Bold>Ţîþ:</> &amp;\r\nÖĶ·]");
    EXPECT_EQ(PseudoLocalize(""), "");
    EXPECT_EQ(PseudoLocalize("{0}"), "[{0}]");
}

TEST(PseudoLocalizer, KeepsEveryProtectedConstructAndExpandsAboutThirtyPercent)
{
    PseudoLocalizer backend;
    const auto& texts = testing::GameUiTexts();
    const BatchTranslation result = backend.Translate(texts);
    ASSERT_TRUE(result.error.empty());
    ASSERT_EQ(result.texts.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
    {
        ASSERT_TRUE(result.texts[i].has_value()) << texts[i];
        const std::string& out = *result.texts[i];
        EXPECT_EQ(ProtectedConstructs(out), ProtectedConstructs(texts[i])) << texts[i] << " -> " << out;
        EXPECT_EQ(PseudoLocalize(texts[i]), out) << "not deterministic: " << texts[i];
        size_t translatable = 0;
        for (const TextPiece& piece : SplitProtected(texts[i]))
        {
            translatable += piece.isProtected ? 0 : CodePoints(piece.text);
        }
        // Short texts are skipped because brackets plus one mark exceed the band: 3 code points
        // give growth 3, and 30 is over 3*4+10=22. The band is 20 % to 40 % plus one code point.
        // With 10 code points, growth is 2 brackets plus 1 mark, so 30 lies within 20..50.
        if (translatable >= 10)
        {
            const size_t growth = CodePoints(out) - CodePoints(texts[i]);
            EXPECT_GE(growth * 10, translatable * 2) << out;
            EXPECT_LE(growth * 10, translatable * 4 + 10) << out;
        }
    }
    // Sorting makes the comparison independent of the order in which the constructs are listed.
    EXPECT_EQ(Sorted(ProtectedConstructs(PseudoLocalize("{B} {A}"))), Sorted({"{A}", "{B}"}));
}

} // namespace
} // namespace parlo::service
