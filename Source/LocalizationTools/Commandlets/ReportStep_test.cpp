/*
 * Tests word counting, the merging of CSV report rows, the timestamp's shape, and manifest word
 * counts. The word counts are checked against a fixture project's manifest and archives. The
 * fixture test reads real files through a RecordingFileSystem and is skipped when the fixture
 * folder is absent.
 */
#include "LocalizationTools/Commandlets/ReportStep.h"

#include "EngineLayer/Testing/RecordingFileSystem.h"
#include "LocalizationTools/Commandlets/TextChecks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace parlo::loc
{
namespace
{

// Built from the PARLO_REPO_ROOT macro, which the build has to define.
const std::string kFixtureGame =
    PARLO_REPO_ROOT "/../shared/fixtures/ue426-lostconnection/Content/Localization/Game";

TEST(Report, CountsWords)
{
    // Each pair is a text and its expected word count. The cases cover empty text, brace
    // placeholders, hyphens, apostrophes and numbers, a plural-style argument, markup tags,
    // non-ASCII text, and mixed whitespace and line ends.
    const std::pair<const char*, size_t> cases[] = {
        {"", 0},
        {"Back", 1},
        {"Quit game", 2},
        {"Action {ActionHotkey}", 2},
        {"Anti-aliasing:", 2},
        {"Don't stop 1.5 times.", 4},
        {"{Count}|plural(one=item,other=items)", 6},
        {"<Bold>Zur\xC3\xBC"
         "ck</>",
         2},
        {"\xD0\x94\xD0\xB5\xD0\xB9\xD1\x81\xD1\x82\xD0\xB2\xD0\xB8\xD0\xB5 {ActionHotkey}", 2},
        {"a\xE2\x80\x94"
         "b \xC2\xAB"
         "c\xC2\xBB",
         3},
        {"  spaced\r\nlines\t", 2},
    };
    for (const auto& [text, words] : cases)
    {
        EXPECT_EQ(CountWords(text), words) << text;
    }
}

TEST(Report, RowFormat)
{
    WordCounts counts;
    counts.sourceWords = 24;
    counts.translatedWords = {{"en", 24}, {"ru", 10}};
    // With empty existing text, the header is built from the cultures in the given order and
    // followed by one row.
    const std::string first = AppendWordCountRow("", "2021.07.16-21.43.45", {"en", "ru"}, counts);
    EXPECT_EQ(first, "Date/Time,Word Count,en,ru\n2021.07.16-21.43.45,24,24,10\n");

    // A later run with a new culture: the header grows, older rows read 0 there; a culture no
    // longer generated reads 0 in the new row.
    counts.translatedWords = {{"en", 26}, {"de", 3}};
    counts.sourceWords = 26;
    const std::string second = AppendWordCountRow(first, "2021.07.17-08.00.00", {"en", "de"}, counts);
    EXPECT_EQ(second, "Date/Time,Word Count,en,ru,de\n"
                      "2021.07.16-21.43.45,24,24,10,0\n"
                      "2021.07.17-08.00.00,26,26,0,3\n");
    // CRLF files and files without a final line end read the same.
    EXPECT_EQ(AppendWordCountRow("Date/Time,Word Count,en\r\n2021.01.01-00.00.00,1,1", "T", {"en"},
                                 WordCounts{2, {{"en", 2}}}),
              "Date/Time,Word Count,en\n2021.01.01-00.00.00,1,1\nT,2,2\n");
    // Only the shape is checked, since the value depends on the clock.
    EXPECT_TRUE(
        std::regex_match(ReportTimestampNow(), std::regex(R"(\d{4}\.\d{2}\.\d{2}-\d{2}\.\d{2}\.\d{2})")));
}

TEST(Report, FixtureWordCountsMatchTheEnginesLastRow)
{
    if (!std::filesystem::is_directory(kFixtureGame))
    {
        GTEST_SKIP() << "fixtures not present at " << kFixtureGame;
    }
    testing::RecordingFileSystem files;
    Result<Manifest> readManifest = ReadManifest(files, kFixtureGame + "/Game.manifest");
    ASSERT_TRUE(readManifest.ok()) << readManifest.status().ToString();
    Manifest& manifest = *readManifest;
    std::map<std::string, Archive> archives;
    // Both archives must load here: a missing one fails the test instead of counting as
    // untranslated, as it would in the report step.
    for (const char* culture : {"en", "ru"})
    {
        Result<Archive> archive = ReadArchive(files, kFixtureGame + "/" + culture + "/Game.archive");
        ASSERT_TRUE(archive.ok()) << archive.status().ToString();
        archives[culture] = std::move(*archive);
    }
    // With "en" as the native culture, the en column counts every word whatever its archive holds.
    const WordCounts counts = CountManifestWords(manifest, archives, "en");
    EXPECT_EQ(counts.sourceWords, 96u); // the engine's last row: 2021.10.25-15.32.40,96,96,96
    EXPECT_EQ(counts.translatedWords.at("en"), 96u);
    EXPECT_EQ(counts.translatedWords.at("ru"), 96u);

    // An untranslated Russian entry drops its words from the ru column only.
    FindArchiveEntry(archives["ru"], "Common", "BackButtonText")->translation.text.clear();
    const WordCounts fewer = CountManifestWords(manifest, archives, "en");
    EXPECT_EQ(fewer.translatedWords.at("ru"), 95u);
    EXPECT_EQ(fewer.translatedWords.at("en"), 96u);
}

} // namespace
} // namespace parlo::loc
