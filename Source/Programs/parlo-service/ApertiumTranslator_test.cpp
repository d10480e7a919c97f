#include "Programs/parlo-service/ApertiumTranslator.h"

#include "Programs/parlo-service/ProtectedText.h"
#include "Programs/parlo-service/Testing/TestStrings.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace parlo::service
{
namespace
{

const char* const kInstalledModes = "/usr/share/apertium/modes";

std::vector<std::string> Sorted(std::vector<std::string> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

TEST(ApertiumStream, EncodesTextEscapedAndProtectedPiecesAsNumberedBlanks)
{
    const ApertiumBlock block = EncodeForApertium("Press <Bold>{Key}</> to go a/b [x] ~ $5^", 7);
    EXPECT_EQ(block.stream, "[parlo:s7]Press[parlo:0]to go a\\/b \\[x\\] [~] \\$5\\^.[parlo:end]");
    EXPECT_EQ(block.protectedPieces, (std::vector<std::string>{" <Bold>{Key}</> "}));
}

TEST(ApertiumStream, DecodesTheAnswerAndPutsProtectedPiecesBack)
{
    const ApertiumBlock block = EncodeForApertium("Press {0} to continue.\r\nYes.", 3);
    ASSERT_EQ(block.protectedPieces, (std::vector<std::string>{" {0} ", "\r\n"}));
    const std::pair<const char*, const char*> cases[] = {
        {"[parlo:s3]Pulsa[parlo:0]para continuar.[parlo:1]Sí..[parlo:end]",
         "Pulsa {0} para continuar.\r\nSí."},
        // The pipeline's own spacing next to markers and at the ends is dropped, a double space
        // where it dropped a word is collapsed, and a word it capitalised after a marker is not.
        {"[parlo:s3] Pulsa [parlo:0] Para  continuar[parlo:1] Sí .[parlo:end]",
         "Pulsa {0} para continuar\r\nSí"},
        {"[parlo:s3]Pulsa[parlo:0]Éxito[parlo:1]Sí.[parlo:end]", "Pulsa {0} éxito\r\nSí"},
        // Markers may move; escapes and Apertium's own blanks are undone.
        {"[parlo:s3][parlo:1]a\\/b[parlo:0]c[]d[~]e.[parlo:end][]", "\r\na/b {0} cd~e"},
    };
    for (const auto& [output, expected] : cases)
    {
        EXPECT_EQ(DecodeFromApertium(output, 3, block), std::optional<std::string>(expected)) << output;
    }
    // Double spaces that the text had to begin with are kept.
    const ApertiumBlock spaced = EncodeForApertium("Name:  Bob {0}", 1);
    EXPECT_FALSE(spaced.collapseSpaces);
    EXPECT_EQ(DecodeFromApertium("[parlo:s1]Nombre:  Bob[parlo:0].[parlo:end]", 1, spaced),
              "Nombre:  Bob {0}");
}

TEST(ApertiumStream, RefusesAnswersThatLostOrRepeatedSomething)
{
    const ApertiumBlock block = EncodeForApertium("Press {0} to continue.\r\nYes.", 3);
    const char* const refused[] = {
        "[parlo:s3]Pulsa[parlo:0]para.[parlo:end]",             // a marker lost
        "[parlo:s3]a[parlo:0]b[parlo:0]c[parlo:1].[parlo:end]", // a marker repeated
        "[parlo:s4]a[parlo:0]b[parlo:1].[parlo:end]",           // another block's answer
        "a[parlo:0]b[parlo:1].[parlo:end]",                     // no block number
        "[parlo:s3]a[parlo:0]b[parlo:1]",                       // no end
        "[parlo:s3]a[parlo:0]b[parlo:1].[parlo:end]tail",       // text after the end
        "[parlo:s3]a[parlo:0]b[parlo:1][parlo:7].[parlo:end]",  // an unknown marker
        "[parlo:s3]a[parlo:0]b[parlo:1].[parlo:end",            // an unclosed blank
    };
    for (const char* output : refused)
    {
        EXPECT_FALSE(DecodeFromApertium(output, 3, block)) << output;
    }
}

// A stand-in pair whose "pipeline" is GNU sed, which also knows -z (NUL-separated records) and -u
// (no output buffering): it lets the tests run the real process handling without Apertium.
class FakePair
{
public:
    explicit FakePair(const std::string& pipeline)
    {
        static int made = 0;
        folder_ = std::filesystem::temp_directory_path() /
                  ("parlo-fake-pair-" + std::to_string(getpid()) + "-" + std::to_string(++made));
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "eng-spa.mode") << pipeline << "\n";
    }
    ~FakePair() { std::filesystem::remove_all(folder_); }
    ApertiumPair Pair() const { return {"eng-spa", "en", "es", folder_ / "eng-spa.mode"}; }

private:
    std::filesystem::path folder_;
};

TEST(ApertiumTranslator, StreamsTextsThroughTheProcessesAndRestoresPieces)
{
    FakePair fake("sed -u 's/Press/Pulsa/g' | sed -u 's/continue/continuar/g'");
    ApertiumTranslator translator(fake.Pair());
    const BatchTranslation result =
        translator.Translate({"Press {0} to continue.", "{0}/{1}", "<Bold>Press</>\r\ncontinue", ""});
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.texts.size(), 4u);
    EXPECT_EQ(result.texts[0], "Pulsa {0} to continuar.");
    EXPECT_EQ(result.texts[1], "{0}/{1}");
    EXPECT_EQ(result.texts[2], "<Bold>Pulsa</>\r\ncontinuar");
    EXPECT_EQ(result.texts[3], "");
    // The same processes serve the next call.
    EXPECT_EQ(translator.Translate({"Press"}).texts, (std::vector<std::optional<std::string>>{"Pulsa"}));
}

TEST(ApertiumTranslator, LeavesUntranslatedATextWhoseProtectedPieceWasLost)
{
    FakePair fake("sed -u 's/\\[parlo:0\\]//'");
    ApertiumTranslator translator(fake.Pair());
    const BatchTranslation result = translator.Translate({"Score: {Score}", "Score"});
    ASSERT_EQ(result.error, "");
    EXPECT_FALSE(result.texts[0].has_value());
    EXPECT_EQ(result.texts[1], "Score");
}

TEST(ApertiumTranslator, ReportsAPipelineThatEndsAndStartsItAgainNextTime)
{
    FakePair fake("head -c 1");
    ApertiumTranslator translator(fake.Pair());
    const BatchTranslation result = translator.Translate({"Hello", "World"});
    EXPECT_NE(result.error.find("stopped responding"), std::string::npos) << result.error;
    EXPECT_TRUE(result.texts.empty());
    EXPECT_NE(translator.Translate({"Again"}).error, "");
}

TEST(ApertiumTranslator, ReportsAProgramThatCannotStart)
{
    FakePair fake("parlo-no-such-program-anywhere");
    ApertiumTranslator translator(fake.Pair());
    const BatchTranslation result = translator.Translate({"Hello"});
    EXPECT_NE(result.error.find("could not start"), std::string::npos) << result.error;
}

// The real pairs: every protected construct survives translation of the whole corpus.
class InstalledPair : public ::testing::TestWithParam<const char*>
{
};

TEST_P(InstalledPair, TranslatesTheCorpusWithEveryProtectedPieceIntact)
{
    const std::string mode = GetParam();
    const auto pairs = ListApertiumPairs(kInstalledModes);
    const auto pair =
        std::find_if(pairs.begin(), pairs.end(), [&](const ApertiumPair& p) { return p.mode == mode; });
    if (pair == pairs.end())
    {
        GTEST_SKIP() << "Apertium pair " << mode << " is not installed (scripts/install-deps installs it)";
    }
    ApertiumTranslator translator(*pair);
    const auto& texts = testing::GameUiTexts();
    const BatchTranslation result = translator.Translate(texts);
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.texts.size(), texts.size());
    size_t translated = 0;
    size_t changed = 0;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        if (!result.texts[i])
        {
            continue;
        }
        ++translated;
        changed += *result.texts[i] != texts[i];
        EXPECT_EQ(Sorted(ProtectedConstructs(*result.texts[i])), Sorted(ProtectedConstructs(texts[i])))
            << texts[i] << " -> " << *result.texts[i];
        EXPECT_EQ(result.texts[i]->empty(), texts[i].empty());
    }
    std::printf("Apertium %s: %zu of %zu texts translated, %zu changed\n", mode.c_str(), translated,
                texts.size(), changed);
    // Texts are refused only when a marker went missing; that must stay rare, and most texts change.
    EXPECT_GE(translated * 100, texts.size() * 98) << translated << " of " << texts.size();
    EXPECT_GE(changed * 100, texts.size() * 80) << changed << " of " << texts.size();
}

std::string PairTestName(const ::testing::TestParamInfo<const char*>& param)
{
    std::string name = param.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Apertium, InstalledPair, ::testing::Values("eng-spa", "eng-cat", "en-gl", "en-eo"),
                         PairTestName);

} // namespace
} // namespace parlo::service
