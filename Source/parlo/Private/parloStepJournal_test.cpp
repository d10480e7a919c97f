// Undoing a step: what the journal keeps, what Restore puts back, and what it leaves behind.

#include "parloStepJournal.h"

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Testing/FakeEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace parlo::testing
{
namespace
{

using ::testing::IsEmpty;

// Each test below runs twice through the instantiation at the end of the file, once with
// `EKeep::Copy` ("Copies") and once with `EKeep::Link` ("Links").
class StepJournal : public ::testing::TestWithParam<FparloStepJournal::EKeep>
{
protected:
    // What the journals keep, in their folders below Saved/parlo/.
    std::vector<std::string> JournalFolders() const { return Files::ListFiles(engine.Project.File("Saved/parlo")); }

    FakeEngine engine;
};

// Covers every kind of change at once: a file rewritten, a file deleted, a file changed before and
// after a second `Keep`, a new file in a kept folder, and a file outside that folder kept before
// it existed.
TEST_P(StepJournal, RestorePutsBackWhatTheStepChangedAddedAndRemoved)
{
    const std::string changed = engine.Project.Write("Content/Localization/Game/Game.manifest", "manifest");
    const std::string removed = engine.Project.Write("Content/Localization/Game/de/Game.archive", "de");
    const std::string twice = engine.Project.Write("Content/Localization/Game/en/Game.archive", "en");
    // No file is written here, so this path is missing when `KeepFolder` lists the folder. The
    // step creates it later, and `Restore` removes it as a file that was not in that listing.
    const std::string added = engine.Project.File("Content/Localization/Game/fr/Game.archive");
    // Does not exist yet, so `Keep` records it with an empty `KeptAs`; `Restore` then deletes
    // whatever the step wrote there.
    const std::string script = engine.Project.File("Config/Localization/Game_Gather.ini");
    {
        FparloStepJournal journal("Test", GetParam());
        // Lists the three archive files written above and keeps each of them through `Keep`.
        journal.KeepFolder(engine.Project.File("Content/Localization/Game"));
        journal.Keep(script);
        // The writers of the step replace files whole, as every writer of ours does.
        ASSERT_TRUE(Files::SaveText(changed, "changed"));
        ASSERT_TRUE(Files::Delete(removed));
        ASSERT_TRUE(Files::SaveText(twice, "first change"));
        // The path is already in `KeptFiles`, so `Keep` returns true without saving "first
        // change". `Restore` therefore brings back "en".
        journal.Keep(twice); // kept already: its first state counts
        ASSERT_TRUE(Files::SaveText(twice, "second change"));
        ASSERT_TRUE(Files::SaveText(added, "new"));
        ASSERT_TRUE(Files::SaveText(script, "[CommonSettings]"));

        // Restore runs inside the scope, before the destructor removes the work folder holding the
        // kept files it renames back.
        EXPECT_THAT(journal.Restore(), IsEmpty());
    }
    EXPECT_EQ(Files::LoadText(changed), "manifest");
    EXPECT_EQ(Files::LoadText(removed), "de");
    EXPECT_EQ(Files::LoadText(twice), "en");
    // `added` goes in the folder pass of `Restore`; `script` goes in the kept-files pass, because
    // its `KeptAs` is empty.
    EXPECT_FALSE(Files::Exists(added));
    EXPECT_FALSE(Files::Exists(script));
    // The destructor removed the journal's work folder, so nothing is left below Saved/parlo.
    EXPECT_THAT(JournalFolders(), IsEmpty());
}

// Without `Restore`, the destructor only deletes the work folder, so the step's change stays in
// the project.
TEST_P(StepJournal, AJournalThatIsNotRestoredLeavesTheChangesAndNothingElse)
{
    const std::string file = engine.Project.Write("Content/Localization/Game/Game.manifest", "manifest");
    {
        FparloStepJournal journal("Test", GetParam());
        journal.KeepFolder(engine.Project.File("Content/Localization"));
        ASSERT_TRUE(Files::SaveText(file, "changed"));
    }
    EXPECT_EQ(Files::LoadText(file), "changed");
    EXPECT_THAT(JournalFolders(), IsEmpty());
}

// What the file system refuses: a link falls back to a copy; a file that cannot be kept, or put back,
// is said, with the reason.
TEST(StepJournalFailures, ALinkThatCannotBeMadeFallsBackToACopy)
{
    FakeEngine engine;
    const std::string file = engine.Project.Write("Content/Localization/Game/Game.manifest", "manifest");
    // Linking any path matching "Game.manifest" fails with EXDEV, so `Keep` falls back from
    // `LinkFile` to `CopyFile`.
    engine.FileSystem.FailWhen(FileOp::Link, "Game.manifest", EXDEV);
    {
        FparloStepJournal journal("Test", FparloStepJournal::EKeep::Link);
        ASSERT_TRUE(journal.Keep(file));
        ASSERT_TRUE(Files::SaveText(file, "changed"));
        EXPECT_THAT(journal.Restore(), IsEmpty());
    }
    EXPECT_EQ(Files::LoadText(file), "manifest");
    // The fallback made exactly one copy, and it was of this file.
    EXPECT_EQ(engine.FileSystem.Paths(FileOp::Copy), std::vector<std::string>{file});
}

TEST(StepJournalFailures, AFileThatCannotBeKeptOrPutBackIsSaidWithTheReason)
{
    FakeEngine engine;
    const std::string file = engine.Project.Write("Content/Localization/Game/Game.manifest", "manifest");
    FparloStepJournal journal("Test", FparloStepJournal::EKeep::Copy);
    // The copy fails only once. The failed `Keep` adds nothing to `KeptFiles`, so the second
    // `Keep` below tries again and succeeds.
    engine.FileSystem.FailWhen(FileOp::Copy, "Game.manifest", ENOSPC, FailTimes::Once);
    EXPECT_FALSE(journal.Keep(file));
    EXPECT_TRUE(engine.Log->Contains("Test: " + file +
                                     " could not be kept for undoing the step: No space left on device."))
        << engine.Log->Text();

    ASSERT_TRUE(journal.Keep(file));
    ASSERT_TRUE(Files::SaveText(file, "changed"));
    // Every rename back fails with EACCES. `Restore` returns the path, logs it, and leaves the
    // step's content in place.
    engine.FileSystem.FailWhen(FileOp::Rename, "Game.manifest", EACCES);
    EXPECT_EQ(journal.Restore(), std::vector<std::string>{file});
    EXPECT_TRUE(engine.Log->Contains("Test: " + file + " could not be put back as it was."))
        << engine.Log->Text();
    EXPECT_EQ(Files::LoadText(file), "changed");
}

// The lambda gives the two instances readable names instead of numeric suffixes.
INSTANTIATE_TEST_SUITE_P(Keeping, StepJournal,
                         ::testing::Values(FparloStepJournal::EKeep::Copy, FparloStepJournal::EKeep::Link),
                         [](const ::testing::TestParamInfo<FparloStepJournal::EKeep>& test)
                         { return test.param == FparloStepJournal::EKeep::Copy ? "Copies" : "Links"; });

} // namespace
} // namespace parlo::testing
