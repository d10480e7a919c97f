#include "parloRunReport.h"

#include "EngineLayer/Testing/FakeEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

FparloEntryChange Entry(const std::string& key, const std::string& source, const std::string& before,
                        const std::string& after, const std::string& returned = "", const std::string& reason = "")
{
    return {"Menu", key, source, before, after, returned.empty() ? after : returned, reason};
}

TEST(RunReportTest, CountsEveryListAndGivesRowsToTheChangedAndRefusedOnes)
{
    parlo::testing::FakeEngine engine;
    FparloRunReport report;
    report.Begin(7, "http://127.0.0.1:1", "Auto", false);
    FparloCultureChanges de;
    de.Target = "Game";
    de.Culture = "de";
    de.Translated = {Entry("a", "Start", "", "Starten")};
    de.Changed = {Entry("b", "Quit", "Ende", "Beenden")};
    de.Unchanged = {Entry("c", "Back", "Zurück", "Zurück"), Entry("d", "Next", "Weiter", "Weiter")};
    de.Kept = {Entry("e", "Menu", "Menü", "Menü", "")};
    de.Rejected = {Entry("f", "Hit {0}", "Treffer {0}", "Treffer {0}", "Treffer", "the argument {0} is missing")};
    report.AddChanges({de});

    ASSERT_EQ(report.GetCultures().size(), 1u);
    const FparloReportCulture& counts = report.GetCultures()[0];
    EXPECT_EQ(counts.New, 1);
    EXPECT_EQ(counts.Changed, 1);
    EXPECT_EQ(counts.Unchanged, 2);
    EXPECT_EQ(counts.Kept, 1);
    EXPECT_EQ(counts.Rejected, 1);

    const std::vector<FparloReportEntry>& rows = report.GetEntries();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Status + " " + rows[0].Key, "new a");
    EXPECT_EQ(rows[1].Status + " " + rows[1].Key + " " + rows[1].Before, "changed b Ende");
    // A refused row shows what the service returned and why; the project kept Before.
    EXPECT_EQ(rows[2].Status, "rejected");
    EXPECT_EQ(rows[2].After, "Treffer");
    EXPECT_EQ(rows[2].Before, "Treffer {0}");
    EXPECT_EQ(rows[2].Reason, "the argument {0} is missing");
}

TEST(RunReportTest, ATranslationMuchLongerThanItsSourceIsFlagged)
{
    parlo::testing::FakeEngine engine;
    FparloRunReport report;
    report.Begin(7, "", "Auto", false);
    FparloCultureChanges de;
    de.Target = "Game";
    de.Culture = "de";
    // 10 characters of source: 15 fit, 16 may not. Characters, not bytes ("ü" is one).
    de.Translated = {Entry("a", "0123456789", "", "üüüüüüüüüüüüüüü"), Entry("b", "0123456789", "", "üüüüüüüüüüüüüüüü")};
    report.AddChanges({de});
    ASSERT_EQ(report.GetEntries().size(), 2u);
    EXPECT_FALSE(report.GetEntries()[0].bMayOverflow);
    EXPECT_TRUE(report.GetEntries()[1].bMayOverflow);
}

TEST(RunReportTest, TheJsonHoldsTheCountsTheRowsAndTheFilesNotWritten)
{
    parlo::testing::FakeEngine engine;
    FparloRunReport report;
    report.Begin(42, "http://127.0.0.1:1", "DeepL", false);
    report.AddStep({"GatherText", "Game", 1.5, true});
    FparloCultureChanges de;
    de.Target = "Game";
    de.Culture = "de";
    de.Translated = {Entry("Start", "Start", "", "Starten")};
    report.AddChanges({de});
    report.AddFileNotWritten("Game/fr/Game.archive", "the file is read-only");

    const nlohmann::json json = report.ToJson("completed, some files not written");
    EXPECT_EQ(json["Run"], 42);
    EXPECT_EQ(json["Provider"], "DeepL");
    EXPECT_EQ(json["Outcome"], "completed, some files not written");
    EXPECT_EQ(json["Steps"][0]["Name"], "GatherText");
    EXPECT_EQ(json["Steps"][0]["Seconds"], 1.5);
    EXPECT_EQ(json["Cultures"][0]["Culture"], "de");
    EXPECT_EQ(json["Cultures"][0]["New"], 1);
    EXPECT_EQ(json["Cultures"][1]["Culture"], "fr");
    EXPECT_EQ(json["Cultures"][1]["FilesNotWritten"], 1);
    EXPECT_EQ(json["Entries"][0]["After"], "Starten");
    EXPECT_EQ(json["FilesNotWritten"][0]["Reason"], "the file is read-only");
}

} // namespace
