/*
 * Tests for FparloRunReport. Each one begins a report and then feeds it culture changes, steps,
 * surveys and files not written. It then checks the per-culture counts, the rows kept for entries,
 * the overflow flag, the JSON object and the exact text of the written file. Every test holds a
 * FakeEngine for its whole body and calls Begin before adding anything. Field and Item let a test
 * chain lookups through the JSON, and a missing step along the chain gives null rather than an
 * error.
 */
#include "parloRunReport.h"

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Testing/FakeEngine.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace
{

using parlo::Json::JsonValue;

// The member `name` of an object, or item `index` of an array; null when there is none.
const JsonValue& Field(const JsonValue& value, const char* name)
{
    // A miss returns this static null by reference, so the result outlives the call and a chain
    // like Field(Item(...), ...) keeps yielding null until the comparison fails.
    static const JsonValue none;
    const parlo::Json::JsonObject* object = value.AsObject();
    const JsonValue* member = object == nullptr ? nullptr : object->Find(name);
    return member == nullptr ? none : *member;
}

// Works the same way for arrays: a non-array, or an index at or past the end, gives the shared
// null.
const JsonValue& Item(const JsonValue& value, size_t index)
{
    static const JsonValue none;
    const parlo::Json::JsonArray* items = value.AsArray();
    return items == nullptr || index >= items->size() ? none : (*items)[index];
}

FparloEntryChange Entry(const std::string& key, const std::string& source, const std::string& before,
                        const std::string& after, const std::string& returned = "", const std::string& reason = "")
{
    // The namespace is always "Menu". When `returned` is empty the service is taken to have
    // returned After itself, so only the rejected case below passes a different text.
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

    // Only the new, changed and rejected entries become rows, in that order here. The two
    // unchanged entries and the kept one appear only in the counts.
    const std::vector<FparloReportEntry>& rows = report.GetEntries();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Status + " " + rows[0].Key, "new a");
    EXPECT_EQ(rows[1].Status + " " + rows[1].Key + " " + rows[1].Before, "changed b Ende");
    // A refused row shows what the service returned and why; the project kept Before.
    EXPECT_EQ(rows[2].Status, "rejected");
    // The service returned "Treffer" but the project kept "Treffer {0}", so the row's After is the
    // returned text and its Before is what stayed.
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
    // Each "ü" is two bytes in UTF-8. Counted in bytes, both texts (30 and 32 bytes) would pass
    // the limit, so only a character count flags just the second.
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
    // This path is under fr, which had no changes. The JSON still gives fr its own Cultures item
    // after de, with FilesNotWritten at 1.
    report.AddFileNotWritten("Game/fr/Game.archive", "the file is read-only");

    // The outcome is passed in as text and stored unchanged.
    const JsonValue json = report.ToJson("completed, some files not written");
    EXPECT_EQ(Field(json, "Run"), JsonValue(42));
    EXPECT_EQ(Field(json, "Provider"), JsonValue("DeepL"));
    EXPECT_EQ(Field(json, "Outcome"), JsonValue("completed, some files not written"));
    EXPECT_EQ(Field(Item(Field(json, "Steps"), 0), "Name"), JsonValue("GatherText"));
    EXPECT_EQ(Field(Item(Field(json, "Steps"), 0), "Seconds"), JsonValue(1.5));
    EXPECT_EQ(Field(Item(Field(json, "Cultures"), 0), "Culture"), JsonValue("de"));
    EXPECT_EQ(Field(Item(Field(json, "Cultures"), 0), "New"), JsonValue(1));
    EXPECT_EQ(Field(Item(Field(json, "Cultures"), 1), "Culture"), JsonValue("fr"));
    EXPECT_EQ(Field(Item(Field(json, "Cultures"), 1), "FilesNotWritten"), JsonValue(1));
    EXPECT_EQ(Field(Item(Field(json, "Entries"), 0), "After"), JsonValue("Starten"));
    EXPECT_EQ(Field(Item(Field(json, "FilesNotWritten"), 0), "Reason"), JsonValue("the file is read-only"));
}

// `parlo report`, the page and whatever users point at the reports read the file: it keeps its
// layout (two spaces, members in key order, a line end at the end), its number forms (whole counts,
// floating seconds) and its escapes, and bytes that are not UTF-8 become U+FFFD.
TEST(RunReportTest, TheJsonFileKeepsItsLayout)
{
    parlo::testing::FakeEngine engine;
    FparloRunReport report;
    // The fourth argument reappears in the file as "TranslateAll": true.
    report.Begin(3, "http://127.0.0.1:1", "Auto", true);
    report.AddStep({"GatherText", "Game", 0.25, false});
    report.AddStep({"Pack", "", 2.0, true});
    FparloCultureSurvey native;
    native.Target = "Game";
    native.Culture = "en";
    native.bNative = true;
    FparloCultureSurvey de;
    de.Target = "Game";
    de.Culture = "de";
    de.ToTranslate = 1;
    de.Words = 2;
    de.Characters = 9;
    // The native en survey does not appear in Sent. Only de is written, and its ToTranslate shows
    // up as "Entries".
    report.SetSent({native, de});
    FparloCultureChanges changes;
    changes.Target = "Game";
    changes.Culture = "de";
    // \xFC\xDF are not UTF-8 and become two U+FFFD, while \xC3\xBC is a valid ü. Before holds a
    // tab and quotes, which must come out escaped.
    changes.Changed = {Entry("q", "Say \"hi\"", "Sag\t\"hallo\"", "Gr\xFC\xDF dich \\ \xC3\xBC")};
    report.AddChanges({changes});
    report.AddFileNotWritten("Game/de/Game.archive", "permission denied");

    // An empty path means the file was not written, so the test stops there.
    const std::string path = report.Write("completed");
    ASSERT_FALSE(path.empty());
    const std::optional<std::string> written = parlo::Files::LoadText(path);
    ASSERT_TRUE(written.has_value());
    std::string text =
        std::regex_replace(*written, std::regex(R"("\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")"), "\"<time>\"");
    const std::string project = parlo::Engine().Paths.ProjectDir;
    // If the project directory is not in the text, find gives npos and replace throws
    // std::out_of_range, which fails the test.
    text.replace(text.find(project), project.size(), "<project>");
    // The After value is joined from raw and plain literals so that the replacement characters and
    // the ü are the characters themselves. The writer emits them as UTF-8, while the backslash,
    // tab and quotes stay escapes. Seconds of 2.0 keep their decimal point, and the de row counts
    // the unwritten de file.
    EXPECT_EQ(text, R"({
  "Cultures": [
    {
      "Changed": 1,
      "Culture": "de",
      "FilesNotWritten": 1,
      "Kept": 0,
      "New": 0,
      "Rejected": 0,
      "Target": "Game",
      "Unchanged": 0
    }
  ],
  "Ended": "<time>",
  "Entries": [
    {
      "After": "Gr)"
                    "\uFFFD\uFFFD"
                    R"( dich \\ )"
                    "\u00FC"
                    R"(",
      "Before": "Sag\t\"hallo\"",
      "Culture": "de",
      "Key": "q",
      "MayOverflow": true,
      "Namespace": "Menu",
      "Reason": "",
      "Source": "Say \"hi\"",
      "Status": "changed",
      "Target": "Game"
    }
  ],
  "FilesNotWritten": [
    {
      "Path": "Game/de/Game.archive",
      "Reason": "permission denied"
    }
  ],
  "FormatVersion": 1,
  "Host": "http://127.0.0.1:1",
  "Outcome": "completed",
  "Project": "<project>",
  "Provider": "Auto",
  "Run": 3,
  "Sent": [
    {
      "Characters": 9,
      "Culture": "de",
      "Entries": 1,
      "Target": "Game",
      "Words": 2
    }
  ],
  "Started": "<time>",
  "Steps": [
    {
      "Name": "GatherText",
      "Seconds": 0.25,
      "Succeeded": false,
      "Target": "Game"
    },
    {
      "Name": "Pack",
      "Seconds": 2.0,
      "Succeeded": true,
      "Target": ""
    }
  ],
  "TranslateAll": true
}
)");
}

} // namespace
