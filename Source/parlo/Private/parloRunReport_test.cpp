#include "parloRunReport.h"

#include "EngineLayer/Testing/FakeEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

FparloCultureArchive Culture(const std::string& culture, std::vector<FparloArchiveEntryText> entries,
                             bool bNative = false)
{
    FparloCultureArchive archive;
    archive.Target = "Game";
    archive.Culture = culture;
    archive.bNative = bNative;
    archive.Entries = std::move(entries);
    return archive;
}

struct CountCase
{
    const char* Name;
    bool bTranslateAll;
    std::string Before;
    std::string After;
    bool bRejected;
    const char* Counted; // which count takes the entry
    const char* Row;     // the entry table's status; "" for no row
};

int CountOf(const FparloReportCulture& culture, const std::string& name)
{
    if (name == "New") return culture.New;
    if (name == "Changed") return culture.Changed;
    if (name == "Kept") return culture.Kept;
    if (name == "Unchanged") return culture.Unchanged;
    if (name == "Rejected") return culture.Rejected;
    return -1;
}

TEST(RunReportTest, EachEntryCountsOnceAndChangedOnesGetARow)
{
    const std::vector<CountCase> cases = {
        {"translated now", false, "", "Neu", false, "New", "new"},
        {"translated anew", true, "Alt", "Neu", false, "Changed", "changed"},
        {"left alone", false, "Alt", "Alt", false, "Kept", ""},
        {"returned the same", true, "Alt", "Alt", false, "Unchanged", ""},
        {"still untranslated", false, "", "", false, "Unchanged", ""},
        {"refused", false, "Alt", "Alt", true, "Rejected", "rejected"},
    };
    for (const CountCase& c : cases)
    {
        parlo::testing::FakeEngine engine;
        FparloRunReport report;
        report.Begin(7, "http://127.0.0.1:1", "Auto", c.bTranslateAll);
        FparloReportEntry refused{"Game", "de", "Menu", "Start", "Start", c.Before, "Start {", "rejected",
                                  "the argument {0} is missing"};
        report.CompareArchives({Culture("en", {{"Menu", "Start", "Start", "Start"}}, true),
                                Culture("de", {{"Menu", "Start", "Start", c.Before}})},
                               {Culture("en", {{"Menu", "Start", "Start", "Start"}}, true),
                                Culture("de", {{"Menu", "Start", "Start", c.After}})},
                               c.bRejected ? std::vector<FparloReportEntry>{refused} : std::vector<FparloReportEntry>{});

        ASSERT_EQ(report.GetCultures().size(), 1u) << c.Name << ": the native culture is not compared";
        const FparloReportCulture& counts = report.GetCultures()[0];
        EXPECT_EQ(counts.New + counts.Changed + counts.Kept + counts.Unchanged + counts.Rejected, 1) << c.Name;
        EXPECT_EQ(CountOf(counts, c.Counted), 1) << c.Name;
        if (std::string(c.Row).empty())
        {
            EXPECT_TRUE(report.GetEntries().empty()) << c.Name;
        }
        else
        {
            ASSERT_EQ(report.GetEntries().size(), 1u) << c.Name;
            const FparloReportEntry& row = report.GetEntries()[0];
            EXPECT_EQ(row.Status, c.Row) << c.Name;
            EXPECT_EQ(row.Before, c.Before) << c.Name;
            EXPECT_EQ(row.Namespace + "/" + row.Key, "Menu/Start") << c.Name;
        }
    }
}

TEST(RunReportTest, ATranslationMuchLongerThanItsSourceIsFlagged)
{
    parlo::testing::FakeEngine engine;
    FparloRunReport report;
    report.Begin(7, "", "Auto", false);
    // 10 characters of source: 15 fit, 16 may not. Characters, not bytes ("ü" is one).
    report.CompareArchives({Culture("de", {{"", "a", "0123456789", ""}, {"", "b", "0123456789", ""}})},
                           {Culture("de", {{"", "a", "0123456789", "üüüüüüüüüüüüüüü"},
                                           {"", "b", "0123456789", "üüüüüüüüüüüüüüüü"}})},
                           {});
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
    report.CompareArchives({Culture("de", {{"Menu", "Start", "Start", ""}})},
                           {Culture("de", {{"Menu", "Start", "Start", "Starten"}})}, {});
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
