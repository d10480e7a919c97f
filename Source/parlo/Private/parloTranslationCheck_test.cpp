// The check of returned translations against their source texts, and the merge of a returned culture
// archive with the project's.

#include "parloTranslationCheck.h"

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Testing/RecordingFileSystem.h"
#include "EngineLayer/Testing/TempDir.h"
#include "LocalizationTools/Data/Archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using parlo::loc::Archive;
using parlo::loc::ArchiveEntry;

// One row of the parameterised check: the texts handed to CheckTranslation and the exact Reason
// expected back. Name also becomes the test's name suffix, so it must consist only of letters,
// digits and underscores.
struct CheckCase
{
    const char* Name;
    const char* Source;
    const char* Translation;
    // Compared whole, including the "; " joins and the order of several problems, so a change to
    // the wording or order in CheckTranslation must be mirrored here.
    const char* Reason; // "" when the translation passes
};

// Found by googletest through argument-dependent lookup, so a failing case prints its Name instead
// of a dump of the struct's bytes.
void PrintTo(const CheckCase& c, std::ostream* out)
{
    *out << c.Name;
}

// Empty fixture: the two INSTANTIATE_TEST_SUITE_P blocks below feed it the passing and the failing
// rows.
class TranslationCheck : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(TranslationCheck, GivesTheReasonOrPasses)
{
    const CheckCase& c = GetParam();
    // The const char* fields convert to std::string_view, so each row's texts are passed without
    // copying.
    const FparloTranslationCheck check = CheckTranslation(c.Source, c.Translation);
    // std::string against const char* compares contents, and an empty Reason in the row means the
    // translation must pass.
    EXPECT_EQ(check.Reason, c.Reason);
    // Guards Passed() itself: it must be true exactly when Reason is empty. For "ArgumentMissing",
    // Reason is "the argument {0} is missing", so Passed() must be false.
    EXPECT_EQ(check.Passed(), std::string(c.Reason).empty());
}

// Translations that keep everything they must, in all the ways a translator may legitimately change
// the rest.
INSTANTIATE_TEST_SUITE_P(
    Passes, TranslationCheck,
    ::testing::Values(
        CheckCase{"PlainText", "Health", "Gesundheit", ""},
        CheckCase{"EmptyTranslationIsNotTranslatedYet", "Ammo: {Current}/{Max}", "", ""},
        CheckCase{"ArgumentsReordered", "Time left: {Minutes}:{Seconds}", "{Seconds} s, {Minutes} min", ""},
        CheckCase{"ArgumentNamesIgnoreCase", "{PlayerName} joined", "{playername} ist beigetreten", ""},
        CheckCase{"ArgumentUsedTwiceWithAPlural",
                  "Bring me {Count} wolf {Count}|plural(one=pelt,other=pelts)",
                  "Bring mir {Count} {Count}|plural(one=Wolfsfell,other=Wolfsfelle)", ""},
        CheckCase{"PluralCategoriesOfTheTargetLanguage", "{Count}|plural(one=item,other=items)",
                  "{Count}|plural(one=\xD0\xBF\xD1\x80\xD0\xB5\xD0\xB4\xD0\xBC\xD0\xB5\xD1\x82,few=a,many=b,"
                  "other=c)",
                  ""},
        CheckCase{"PluralWithOnlyOther", "{Count}|plural(one=item,other=items)",
                  "{Count}|plural(other=\xE5\x80\x8B)", ""},
        CheckCase{"QuotedFormsWithCommasAndParentheses", "{N}|plural(one=\"a, (b)\",other=c)",
                  "{N}|plural( one = \"x, y)\" , other = z )", ""},
        CheckCase{"ArgumentsInsideFormsAreTranslatedText",
                  "{Count}|plural(one=One enemy remains,other={Count} enemies remain)",
                  "{Count}|plural(one=Ein Feind bleibt,few={Count} a,other=Es bleiben {Count} Feinde)", ""},
        CheckCase{"GenderGainsANeuterForm", "{G}|gender(his,her)", "{G}|gender(sein,ihr,sein)", ""},
        CheckCase{"Hpp", "{Name}|hpp(i,ga)", "{Name}|hpp(\xEC\x9D\xB4,\xEA\xB0\x80)", ""},
        CheckCase{"OrdinalCategoriesOfTheTargetLanguage", "{Place}|ordinal(one=st,two=nd,few=rd,other=th)",
                  "{Place}|ordinal(other=.)", ""},
        CheckCase{"Escapes", "Use `{braces`} and ``", "Benutze `{Klammern`} und ``", ""},
        CheckCase{"ABraceThatOpensNoArgument", "a { b } c", "x { y } z", ""},
        CheckCase{"RichTextTags", "<Bold>Low health!</> Find a medkit.",
                  "<Bold>Wenig Gesundheit!</> Such ein Medikit.", ""},
        CheckCase{"RichTextTagsMoved", "Find <Bold>a medkit</> now", "<bold>Medikit</> jetzt finden", ""},
        CheckCase{"SelfClosingTag", "Press <Input id=\"Interact\"/> to interact",
                  "Dr\xC3\xBC\x63ke <Input id=\"Interact\"/> zum Interagieren", ""},
        CheckCase{"LessThanThatIsNoTag", "a < b, <3", "a < b, <3 !", ""},
        CheckCase{"LineBreaksOfEitherKind", "Line one\r\nLine two", "Zeile eins\nZeile zwei", ""},
        CheckCase{"EdgeWhiteSpaceKept", "  Score: ", "  Punkte: ", ""},
        CheckCase{"SourceWithAStrayClose", "</> stray", "</> lose", ""}),
    [](const ::testing::TestParamInfo<CheckCase>& test) { return std::string(test.param.Name); });

// Translations the engine would show wrongly, each with its reason.
INSTANTIATE_TEST_SUITE_P(
    Fails, TranslationCheck,
    ::testing::Values(
        CheckCase{"ArgumentMissing", "{0} items", "Gegenst\xC3\xA4nde", "the argument {0} is missing"},
        CheckCase{"ArgumentRenamed", "Hello {Name}", "Bonjour {Nom}",
                  "the argument {Name} is missing; the argument {Nom} is not in the source"},
        CheckCase{"ArgumentOnceOfTwice", "{Count} of {Count}", "{Count}",
                  "the argument {Count} appears twice in the source but once in the translation"},
        CheckCase{"ModifierLost", "{Count}|plural(one=item,other=items)", "{Count} Dinge",
                  "the |plural(...) of {Count} is missing"},
        CheckCase{"ModifierAdded", "{G} wins", "{G}|gender(er,sie) gewinnt",
                  "the |gender(...) of {G} is not in the source"},
        CheckCase{"ModifierChanged", "{N}|plural(one=a,other=b)", "{N}|ordinal(one=a,other=b)",
                  "the |plural(...) of {N} is missing; the |ordinal(...) of {N} is not in the source"},
        CheckCase{"PluralFormNameTranslated", "{N}|plural(one=a,other=b)", "{N}|plural(eins=a,other=b)",
                  "the |plural(...) of {N} has the form \"eins\", which is not a plural category (zero, one, "
                  "two, few, many, other)"},
        CheckCase{"PluralFormWithoutName", "{N}|plural(one=a,other=b)", "{N}|plural(a,other=b)",
                  "the |plural(...) of {N} has a form without a name (name=text)"},
        CheckCase{"PluralWithoutOther", "{N}|plural(one=a,other=b)", "{N}|plural(one=a)",
                  "the |plural(...) of {N} has no \"other\" form"},
        CheckCase{"ModifierNotClosed", "{N}|plural(one=a,other=b) left", "{N}|plural(one=a,other=b links",
                  "the |plural(...) of {N} is not closed with ')'"},
        CheckCase{"GenderWithOneForm", "{G}|gender(his,her)", "{G}|gender(sein)",
                  "the |gender(...) of {G} has 1 form; it takes 2 or 3 (masculine, feminine, neuter)"},
        CheckCase{"HppWithThreeForms", "{N}|hpp(i,ga)", "{N}|hpp(a,b,c)",
                  "the |hpp(...) of {N} has 3 forms; it takes 2 (after a consonant, after a vowel)"},
        CheckCase{"EscapesLostMakeAnArgument", "Use `{braces`}", "Benutze {Klammern}",
                  "the argument {Klammern} is not in the source; the escape `{ is missing; the escape `} is "
                  "missing"},
        CheckCase{"TagRenamed", "<Bold>Low</>", "<Fett>Wenig</>",
                  "the tag <Bold> is missing; the tag <Fett> is not in the source"},
        CheckCase{"TagNotClosed", "<Bold>Low</> health", "<Bold>Wenig Gesundheit",
                  "the rich-text tags are not balanced: the tag <Bold> is not closed with </>"},
        CheckCase{"CloseWithoutTag", "<Bold>Low</> health", "Wenig</> <Bold>Gesundheit",
                  "the rich-text tags are not balanced: a </> closes no tag"},
        CheckCase{"SelfClosingTagLost", "Press <Input id=\"Interact\"/>", "Dr\xC3\xBC\x63ke E",
                  "the tag <Input/> is missing"},
        CheckCase{"LineBreakLost", "Line one\nLine two", "Zeile eins Zeile zwei",
                  "the source has 1 line break, the translation 0"},
        CheckCase{"TrailingSpaceLost", "Score: ", "Punkte:",
                  "the source ends with white space (\" \") that the translation does not"},
        CheckCase{"LeadingLineBreakAdded", "Go", "\nLos",
                  "the translation begins with white space (\"\\n\") that the source does not"},
        CheckCase{"TrailingWhiteSpaceChanged", "Name:\t", "Name: ",
                  "the white space at the end differs (\"\\t\" in the source, \" \" in the translation)"},
        CheckCase{"TheSameProblemTwiceIsNamedOnce", "{N}|plural(one=a,other=b) {N}|plural(one=a,other=b)",
                  "{N}|plural(eins=a,other=b) {N}|plural(eins=a,other=b)",
                  "the |plural(...) of {N} has the form \"eins\", which is not a plural category (zero, one, "
                  "two, few, many, other)"}),
    [](const ::testing::TestParamInfo<CheckCase>& test) { return std::string(test.param.Name); });

// Every translation of the engine-written archives of a real game passes: the check refuses only what
// is broken.
TEST(TranslationCheckOnRealArchives, EveryTranslationOfARealGamePasses)
{
    // An empty path means the shared fixtures are absent; the test is skipped rather than failed.
    const std::string fixtures = parlo::testing::FixturesDir();
    if (fixtures.empty())
    {
        GTEST_SKIP() << "the shared fixtures folder is not there";
    }
    // Counts visited entries, so the final check can tell a real pass from a run that found
    // nothing.
    size_t checked = 0;
    parlo::testing::RecordingFileSystem files;
    // Both the source culture and a translated culture are read. The second has plural rules other
    // than English, so it exercises categories such as "few" and "many".
    for (const char* culture : {"en", "ru"})
    {
        const std::string path =
            fixtures + "/ue426-lostconnection/Content/Localization/Game/" + culture + "/Game.archive";
        // Read through the test file system of the layer below, not the engine; a read failure
        // stops this test at once.
        const parlo::Result<Archive> archive = parlo::loc::ReadArchive(files, path);
        ASSERT_TRUE(archive.ok()) << archive.status().ToString();
        // ForEachEntry hands each entry together with its namespace, which the failure message
        // below needs to point at the entry.
        parlo::loc::ForEachEntry(
            archive->root,
            [&](const std::string& ns, const ArchiveEntry& entry)
            {
                ++checked;
                // The failure message names the culture, namespace and key of each refused entry;
                // the whole run goes on, so every refused entry is reported.
                EXPECT_EQ(CheckTranslation(entry.source.text, entry.translation.text).Reason, "")
                    << culture << " " << ns << "," << entry.key;
            });
    }
    // Without this, two archives with no entries would let the test pass without checking
    // anything.
    EXPECT_GT(checked, 0u);
}

// ---- Merging a returned culture archive ---------------------------------------------------------

Archive ArchiveOf(const std::string& json)
{
    // Builds an Archive from JSON text for the merge tests.
    parlo::Result<Archive> archive = parlo::loc::ParseArchiveText(json);
    // A parse error fails the test but is not fatal, so the empty Archive returned below lets the
    // remaining expectations report as well.
    EXPECT_TRUE(archive.ok()) << archive.status().ToString();
    return std::move(archive).value_or(Archive{});
}

// Builds one archive entry as JSON by plain concatenation. Nothing is escaped, so texts and keys
// must not contain '"' or '\\'.
std::string Entry(const std::string& key, const std::string& source, const std::string& translation)
{
    return R"({"Source":{"Text":")" + source + R"("},"Translation":{"Text":")" + translation +
           R"("},"Key":")" + key + R"("})";
}

// Turns a change list into "namespace,key" strings in list order, so ElementsAre checks both which
// list each entry landed in and the archive order.
std::vector<std::string> Keys(const std::vector<FparloEntryChange>& entries)
{
    std::vector<std::string> keys;
    for (const FparloEntryChange& entry : entries)
    {
        keys.push_back(entry.Namespace + "," + entry.Key);
    }
    return keys;
}

// Reads what a merged archive holds for one entry.
std::string TranslationIn(const Archive& archive, const std::string& ns, const std::string& key)
{
    const ArchiveEntry* entry = parlo::loc::FindArchiveEntry(archive, ns, key);
    // "(no entry)" keeps a lost entry apart from an entry whose translation is empty.
    return entry != nullptr ? entry->translation.text : "(no entry)";
}

// The project's archive before the run, and what the service returned for it: one entry of each kind.
const std::string kPrevious =
    R"({"FormatVersion":2,"Namespace":"","Subnamespaces":[{"Namespace":"Hud","Children":[)" +
    Entry("New", "Health", "") + "," + Entry("Better", "Drop", "Wegwerfen") + "," +
    Entry("Same", "Score: {Score}", "Punkte: {Score}") + "," + Entry("Emptied", "Back", "Zur\xC3\xBC\x63k") +
    "," + Entry("BrokenOverOld", "Ammo: {Current}/{Max}", "Munition: {Current}/{Max}") + "," +
    Entry("BrokenOverNone", "{0} left", "") + "," + Entry("SourceChanged", "Quit game", "Spiel beenden") +
    "]}]}";
// Same keys in the same order as kPrevious, one per outcome. New gains a translation and Better
// replaces one. Same repeats the project's. Emptied drops one. BrokenOverOld and BrokenOverNone
// fail the check. SourceChanged has a shorter source text ("Quit" against "Quit game").
const std::string kReturned =
    R"({"FormatVersion":2,"Namespace":"","Subnamespaces":[{"Namespace":"Hud","Children":[)" +
    Entry("New", "Health", "Gesundheit") + "," + Entry("Better", "Drop", "Ablegen") + "," +
    Entry("Same", "Score: {Score}", "Punkte: {Score}") + "," + Entry("Emptied", "Back", "") + "," +
    Entry("BrokenOverOld", "Ammo: {Current}/{Max}", "Munition: {Current}") + "," +
    Entry("BrokenOverNone", "{0} left", "noch {1}") + "," + Entry("SourceChanged", "Quit", "") + "]}]}";

TEST(MergeReturnedArchive, WithTheCheckEveryEntryIsListedAndOnlyFittingTranslationsAreApplied)
{
    const Archive previous = ArchiveOf(kPrevious);
    Archive returned = ArchiveOf(kReturned);

    // true turns the check on, so failing or emptied translations are replaced in `returned`.
    const FparloCultureChanges changes = MergeReturnedArchive(previous, returned, true);

    EXPECT_THAT(Keys(changes.Translated), ::testing::ElementsAre("Hud,New"));
    EXPECT_THAT(Keys(changes.Changed), ::testing::ElementsAre("Hud,Better"));
    // An entry whose source text changed had no translation of this text: nothing to keep.
    EXPECT_THAT(Keys(changes.Unchanged), ::testing::ElementsAre("Hud,Same", "Hud,SourceChanged"));
    EXPECT_THAT(Keys(changes.Kept), ::testing::ElementsAre("Hud,Emptied"));
    // Both fail CheckTranslation. "Munition: {Current}" lacks {Max}; "noch {1}" lacks {0} and adds
    // {1}.
    EXPECT_THAT(Keys(changes.Rejected), ::testing::ElementsAre("Hud,BrokenOverOld", "Hud,BrokenOverNone"));

    // Rejected keeps all four texts: Returned is what the service sent, After what the archive now
    // holds.
    const FparloEntryChange& broken = changes.Rejected[0];
    EXPECT_EQ(broken.Source, "Ammo: {Current}/{Max}");
    EXPECT_EQ(broken.Before, "Munition: {Current}/{Max}");
    EXPECT_EQ(broken.Returned, "Munition: {Current}");
    EXPECT_EQ(broken.After, "Munition: {Current}/{Max}");
    EXPECT_EQ(broken.Reason, "the argument {Max} is missing");
    // BrokenOverNone had no previous translation, so the rejected one is replaced by none.
    EXPECT_EQ(changes.Rejected[1].After, "");
    EXPECT_EQ(changes.Rejected[1].Reason,
              "the argument {0} is missing; the argument {1} is not in the source");
    EXPECT_EQ(changes.Changed[0].Before, "Wegwerfen");
    EXPECT_EQ(changes.Changed[0].After, "Ablegen");

    // The archive to write holds the service's translations where they fit, the project's elsewhere.
    EXPECT_EQ(TranslationIn(returned, "Hud", "New"), "Gesundheit");
    EXPECT_EQ(TranslationIn(returned, "Hud", "Better"), "Ablegen");
    // Kept: the emptied translation was written back from the project's archive.
    EXPECT_EQ(TranslationIn(returned, "Hud", "Emptied"), "Zur\xC3\xBC\x63k");
    EXPECT_EQ(TranslationIn(returned, "Hud", "BrokenOverOld"), "Munition: {Current}/{Max}");
    EXPECT_EQ(TranslationIn(returned, "Hud", "BrokenOverNone"), "");
    // No translation of the new source text existed before, so nothing is restored.
    EXPECT_EQ(TranslationIn(returned, "Hud", "SourceChanged"), "");
}

// Same inputs with the check off: every translation the service sent is taken, and entries are
// only sorted into lists.
TEST(MergeReturnedArchive, WithoutTheCheckTheReturnedArchiveIsAppliedAsItIs)
{
    const Archive previous = ArchiveOf(kPrevious);
    Archive returned = ArchiveOf(kReturned);
    // The serialised text before the merge; comparing it afterwards proves that `returned` was not
    // modified.
    const std::string before = parlo::loc::ArchiveToText(returned);

    const FparloCultureChanges changes = MergeReturnedArchive(previous, returned, false);

    EXPECT_EQ(parlo::loc::ArchiveToText(returned), before);
    // Kept and Rejected are filled only when the check is on.
    EXPECT_TRUE(changes.Kept.empty());
    EXPECT_TRUE(changes.Rejected.empty());
    // BrokenOverNone had no translation and now has the service's, so it is Translated even though
    // the check would refuse it.
    EXPECT_THAT(Keys(changes.Translated), ::testing::ElementsAre("Hud,New", "Hud,BrokenOverNone"));
    EXPECT_THAT(Keys(changes.Changed),
                ::testing::ElementsAre("Hud,Better", "Hud,Emptied", "Hud,BrokenOverOld"));
    EXPECT_THAT(Keys(changes.Unchanged), ::testing::ElementsAre("Hud,Same", "Hud,SourceChanged"));
}

// With an empty previous archive, no entry has a previous translation. Every non-empty returned
// translation is therefore new, and every empty one is Unchanged.
TEST(MergeReturnedArchive, AProjectWithoutAnArchiveHasNothingToKeep)
{
    Archive returned = ArchiveOf(kReturned);
    // Archive{} stands for a project that holds no archive for this culture.
    const FparloCultureChanges changes = MergeReturnedArchive(Archive{}, returned, true);
    // Better and Same had translations only in kPrevious; against an empty project they are new,
    // so they are Translated.
    EXPECT_THAT(Keys(changes.Translated), ::testing::ElementsAre("Hud,New", "Hud,Better", "Hud,Same"));
    // Emptied and SourceChanged come back empty and had nothing before, so they are Unchanged
    // rather than Kept.
    EXPECT_THAT(Keys(changes.Unchanged), ::testing::ElementsAre("Hud,Emptied", "Hud,SourceChanged"));
    EXPECT_THAT(Keys(changes.Rejected), ::testing::ElementsAre("Hud,BrokenOverOld", "Hud,BrokenOverNone"));
    // A rejected translation with nothing to fall back on leaves the entry untranslated.
    EXPECT_EQ(TranslationIn(returned, "Hud", "BrokenOverOld"), "");
}

} // namespace
