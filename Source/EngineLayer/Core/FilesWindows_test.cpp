// Files' private saves on Windows: the access list that stands for POSIX's mode 0600.

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Testing/OwnerOnlyFile.h"
#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

namespace parlo
{
namespace
{

using testing::OwnerOnlyProblem;
using testing::TempDir;

// A new file, a plain file replaced, and a plain file that already held the text all end owner-only.
TEST(FilesWindowsTest, SaveTextPrivateLeavesTheFileToItsUserAlone)
{
    const struct
    {
        const char* Before; // the plain file there before, or none
        Files::SaveOutcome Outcome;
    } cases[] = {
        {nullptr, Files::SaveOutcome::Written},
        {"API_KEY=old\n", Files::SaveOutcome::Written},
        {"API_KEY=key\n", Files::SaveOutcome::Unchanged},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Before != nullptr ? c.Before : "no file");
        TempDir dir;
        const std::string path = dir.File("Saved/Engine.ini");
        if (c.Before != nullptr)
        {
            dir.Write("Saved/Engine.ini", c.Before);
            EXPECT_NE(OwnerOnlyProblem(path), "");
        }
        const Files::SaveResult saved = Files::SaveTextPrivate(path, "API_KEY=key\n");
        EXPECT_EQ(saved.outcome, c.Outcome) << saved.reason;
        EXPECT_EQ(OwnerOnlyProblem(path), "");
        EXPECT_EQ(dir.Read("Saved/Engine.ini"), "API_KEY=key\n");
    }
}

TEST(FilesWindowsTest, APlainSaveOverAPrivateFileKeepsItPrivate)
{
    TempDir dir;
    const std::string path = dir.File("Engine.ini");
    ASSERT_TRUE(Files::SaveTextPrivate(path, "API_KEY=key\n"));
    ASSERT_EQ(OwnerOnlyProblem(path), "");
    EXPECT_EQ(Files::SaveText(path, "API_KEY=key\nHost=h\n").outcome, Files::SaveOutcome::Written);
    EXPECT_EQ(OwnerOnlyProblem(path), "");
}

} // namespace
} // namespace parlo
