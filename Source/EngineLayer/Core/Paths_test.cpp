/*
 * Tests the path helpers against tables of inputs and expected results, and FindProject against a
 * temporary folder tree holding one project, two projects and none. Failure rows check both the
 * status code and a phrase of the message, so FindProject's wording is part of what is tested.
 */
#include "EngineLayer/Core/Paths.h"

#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace parlo
{
namespace
{

using testing::TempDir;

TEST(PathsTest, CombinePutsExactlyOneSlashBetweenTheParts)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* joined;
    };
    // The "../../Game/" row shows that Combine only joins: relative parts and trailing separators
    // stay as given.
    const Case cases[] = {
        {"/p/Game/", "Content/Localization", "/p/Game/Content/Localization"},
        {"/p/Game", "Content/Localization", "/p/Game/Content/Localization"},
        {"/p/Game//", "//Content", "/p/Game/Content"},
        {"/p/Game", "/Content", "/p/Game/Content"},
        {"", "Content", "Content"},
        {"/p/Game/", "", "/p/Game/"},
        {"../../Game/", "Content/", "../../Game/Content/"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Paths::Combine(c.a, c.b), c.joined) << c.a << " + " << c.b;
    }
}

TEST(PathsTest, ConvertRelativePathToFullResolvesAgainstTheCurrentFolder)
{
    // On Windows a path from the root is on the current folder's drive ("" elsewhere).
    const std::filesystem::path current = std::filesystem::current_path();
    // root_name is empty on POSIX, so there drive + "/a/c/d" is simply "/a/c/d".
    const std::string drive = current.root_name().generic_string();
    const std::string cwd = current.generic_string();
    EXPECT_EQ(Paths::ConvertRelativePathToFull("/a/b/../c/./d"), drive + "/a/c/d");
    EXPECT_EQ(Paths::ConvertRelativePathToFull("/a/b/"), drive + "/a/b/");
    // Backslashes are read as separators on every system, not only on Windows.
    EXPECT_EQ(Paths::ConvertRelativePathToFull("\\a\\b\\..\\c"), drive + "/a/c");
    EXPECT_EQ(Paths::ConvertRelativePathToFull("x/y.uproject"), cwd + "/x/y.uproject");
    // "." resolves to the current folder itself, with no trailing '/' because the input had none.
    EXPECT_EQ(Paths::ConvertRelativePathToFull("."), cwd);
    // The root keeps its one separator instead of being stripped to an empty string.
    EXPECT_EQ(Paths::ConvertRelativePathToFull("/"), drive + "/");
#ifdef _WIN32
    EXPECT_EQ(Paths::ConvertRelativePathToFull("C:\\Game\\Config\\..\\Content\\"), "C:/Game/Content/");
    EXPECT_EQ(Paths::ConvertRelativePathToFull("C:/"), "C:/");
#endif
}

TEST(PathsTest, IsAbsoluteTellsPathsFromTheRootOrADrive)
{
    struct Case
    {
        const char* path;
        bool absolute;
    };
    // An empty path counts as relative, and on POSIX a drive-like prefix is ordinary text.
    const Case cases[] = {
        {"/p/Game", true},   {"\\p\\Game", true}, {"Config/Localization/Game_Gather.ini", false},
        {"../Engine", false}, {"", false},
#ifdef _WIN32
        {"C:/p/Game", true}, {"c:\\p", true},    {"C:p", false},
#else
        {"C:/p/Game", false},
#endif
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Paths::IsAbsolute(c.path), c.absolute) << c.path;
    }
}

TEST(FindProjectTest, TakesAProjectFileOrAFolderHoldingExactlyOne)
{
    TempDir dir;
    dir.Write("One/Shooter.uproject", "{}");
    dir.Write("Two/A.uproject", "{}");
    dir.Write("Two/B.uproject", "{}");
    dir.Write("None/readme.txt", "");

    const Result<ProjectPaths> byFile = FindProject(dir.File("One/Shooter.uproject"), "");
    ASSERT_TRUE(byFile) << byFile.status().ToString();
    EXPECT_EQ(byFile->ProjectDir, dir.File("One/"));
    EXPECT_EQ(byFile->ProjectFilePath, dir.File("One/Shooter.uproject"));
    EXPECT_EQ(byFile->ProjectName(), "Shooter");
    EXPECT_EQ(byFile->ProjectConfigDir(), dir.File("One/Config/"));
    EXPECT_EQ(byFile->ProjectSavedDir(), dir.File("One/Saved/"));
    // No engine folder was given, so EngineConfigDir is "" rather than a relative "Config/".
    EXPECT_FALSE(byFile->HasEngine());
    EXPECT_EQ(byFile->EngineConfigDir(), "");

    // The engine folder is never created, which shows that FindProject stores it without checking
    // it exists.
    const Result<ProjectPaths> byFolder = FindProject(dir.File("One"), dir.File("UE/Engine"));
    ASSERT_TRUE(byFolder) << byFolder.status().ToString();
    EXPECT_EQ(byFolder->ProjectFilePath, dir.File("One/Shooter.uproject"));
    EXPECT_EQ(byFolder->EngineDir, dir.File("UE/Engine/"));
    EXPECT_EQ(byFolder->EngineConfigDir(), dir.File("UE/Engine/Config/"));

    struct Failure
    {
        std::string path;
        const char* says;
        StatusCode code;
    };
    // One row for each failure branch of FindProject: two project files, none, a missing path, and
    // an existing file that is not a .uproject.
    const Failure failures[] = {
        {dir.File("Two"), "more than one", StatusCode::InvalidArgument},
        {dir.File("None"), "no .uproject", StatusCode::NotFound},
        {dir.File("Missing"), "no such file", StatusCode::NotFound},
        {dir.File("None/readme.txt"), "neither", StatusCode::InvalidArgument},
    };
    for (const Failure& f : failures)
    {
        const Result<ProjectPaths> found = FindProject(f.path, "");
        EXPECT_FALSE(found) << f.path;
        EXPECT_EQ(found.status().code(), f.code) << found.status().ToString();
        // The phrase is matched as a substring, so the full temporary path inside the message does
        // not matter.
        EXPECT_NE(found.status().message().find(f.says), std::string::npos) << found.status().message();
    }
}

} // namespace
} // namespace parlo
