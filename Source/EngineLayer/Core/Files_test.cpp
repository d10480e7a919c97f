#include "EngineLayer/Core/Files.h"

#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace parlo
{
namespace
{

using testing::TempDir;

size_t EntriesIn(const std::string& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
    {
        ++count;
    }
    return count;
}

mode_t ModeOf(const std::string& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

TEST(FilesTest, SaveAndLoadBytesRoundTripAndMakeParentFolders)
{
    TempDir dir;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 70000; ++i)
    {
        bytes.push_back(static_cast<uint8_t>(i * 7));
    }
    const std::string path = dir.File("a/b/c.bin");
    ASSERT_TRUE(Files::SaveBytes(path, bytes));
    EXPECT_EQ(Files::LoadBytes(path), bytes);
    EXPECT_TRUE(Files::Exists(path));
    EXPECT_TRUE(Files::DirectoryExists(dir.File("a/b")));
    EXPECT_FALSE(Files::Exists(dir.File("a/b")));
    EXPECT_EQ(EntriesIn(dir.File("a/b")), 1u); // no temporary file left beside it

    ASSERT_TRUE(Files::SaveBytes(path, {}));
    EXPECT_EQ(Files::LoadBytes(path), std::vector<uint8_t>());
    EXPECT_EQ(Files::LoadBytes(dir.File("missing")), std::nullopt);
    EXPECT_EQ(Files::LoadBytes(dir.File("a")), std::nullopt); // a folder is not a file
}

TEST(FilesTest, FailedSaveLeavesTheOldFile)
{
    TempDir dir;
    const std::string path = dir.Write("keep.txt", "old");
    // A target that is a folder cannot be replaced by a file: the write fails and nothing changes.
    std::filesystem::create_directories(dir.File("folder/inner"));
    EXPECT_FALSE(Files::SaveText(dir.File("folder"), "new"));
    EXPECT_TRUE(Files::DirectoryExists(dir.File("folder/inner")));
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);
    // A parent that is a file cannot hold one.
    EXPECT_FALSE(Files::SaveText(dir.File("keep.txt/child"), "new"));
    EXPECT_EQ(dir.Read("keep.txt"), "old");
}

TEST(FilesTest, TextIsUtf8WithoutBomOrUtf16LeWithBom)
{
    TempDir dir;
    const std::string text = "Zur\xC3\xBC"
                             "ck\r\n";
    ASSERT_TRUE(Files::SaveText(dir.File("u8.txt"), text));
    EXPECT_EQ(dir.Read("u8.txt"), text);
    ASSERT_TRUE(Files::SaveText(dir.File("u16.txt"), text, true));
    EXPECT_EQ(dir.Read("u16.txt"), std::string("\xFF\xFEZ\0u\0r\0\xFC\0c\0k\0\r\0\n\0", 18));
    EXPECT_EQ(Files::LoadText(dir.File("u16.txt")), text);
    EXPECT_EQ(Files::LoadText(dir.File("u8.txt")), text);
}

TEST(FilesTest, PrivateTextIsOwnerOnlyEvenWhenReplacingAnOpenFile)
{
    TempDir dir;
    const std::string path = dir.Write("Engine.ini", "[x]\n");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(Files::SaveTextPrivate(path, "[/Script/parlo.parloSetting]\nAPI_KEY=k\n"));
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(dir.Read("Engine.ini"), "[/Script/parlo.parloSetting]\nAPI_KEY=k\n");
    ASSERT_TRUE(Files::SaveText(dir.File("plain.txt"), "x"));
    EXPECT_EQ(ModeOf(dir.File("plain.txt")) & 0600u, 0600u);
    // An ordinary save over the private file keeps it private.
    ASSERT_TRUE(Files::SaveText(path, "[/Script/parlo.parloSetting]\nAPI_KEY=k2\n"));
    EXPECT_EQ(ModeOf(path), 0600u);
}

TEST(FilesTest, DeleteRemovesFilesOnly)
{
    TempDir dir;
    const std::string path = dir.Write("gone.bin", "x");
    EXPECT_TRUE(Files::Delete(path));
    EXPECT_FALSE(Files::Exists(path));
    EXPECT_TRUE(Files::Delete(path)); // already gone
    EXPECT_TRUE(Files::MakeDirectories(dir.File("d/e")));
    EXPECT_FALSE(Files::Delete(dir.File("d")));
    EXPECT_TRUE(Files::DirectoryExists(dir.File("d/e")));
}

} // namespace
} // namespace parlo
