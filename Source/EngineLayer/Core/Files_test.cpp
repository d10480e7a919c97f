#include "EngineLayer/Core/Files.h"

#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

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

// A file's identity on disk: a rewrite (new file renamed over it) changes the inode, a write in place
// the modification time; a save that leaves the file alone changes neither.
struct FileStamp
{
    ino_t inode = 0;
    mode_t mode = 0;
    time_t modifiedSeconds = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return {info.st_ino, static_cast<mode_t>(info.st_mode & 07777), info.st_mtim.tv_sec};
}

// Dates the file far back, so that any write would show in its modification time.
void DateBack(const std::string& path)
{
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Every writer, each asked to write `content` to `path`.
const std::vector<
    std::pair<const char*, std::function<Files::SaveResult(const std::string&, const std::string&)>>>
    kWriters = {
        {"SaveBytes", [](const std::string& path, const std::string& content)
         { return Files::SaveBytes(path, std::vector<uint8_t>(content.begin(), content.end())); }},
        {"SaveBytes(pointer)",
         [](const std::string& path, const std::string& content) {
             return Files::SaveBytes(path, reinterpret_cast<const uint8_t*>(content.data()), content.size());
         }},
        {"SaveText",
         [](const std::string& path, const std::string& content) { return Files::SaveText(path, content); }},
        {"SaveTextPrivate", [](const std::string& path, const std::string& content)
         { return Files::SaveTextPrivate(path, content); }},
};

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
    const Files::SaveResult intoFolder = Files::SaveText(dir.File("folder"), "new");
    EXPECT_FALSE(intoFolder);
    EXPECT_EQ(intoFolder.outcome, Files::SaveOutcome::Failed);
    EXPECT_EQ(intoFolder.reason, "cannot replace it: Is a directory");
    EXPECT_TRUE(Files::DirectoryExists(dir.File("folder/inner")));
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);
    // A parent that is a file cannot hold one.
    const Files::SaveResult underFile = Files::SaveText(dir.File("keep.txt/child"), "new");
    EXPECT_EQ(underFile.outcome, Files::SaveOutcome::Failed);
    EXPECT_EQ(underFile.reason.rfind("cannot create the folder " + dir.File("keep.txt"), 0), 0u)
        << underFile.reason;
    EXPECT_EQ(dir.Read("keep.txt"), "old");
}

// Source control leaves files that are not checked out without write bits. No writer replaces
// such a file (also when running as root, who could), and the caller learns why.
TEST(FilesTest, ReadOnlyFilesAreNeverReplaced)
{
    for (const auto& [writer, save] : kWriters)
    {
        for (const mode_t readOnlyMode : {0444u, 0400u, 0000u})
        {
            SCOPED_TRACE(std::string(writer) + " on mode " + std::to_string(readOnlyMode));
            TempDir dir;
            const std::string path = dir.Write("Game.archive", "checked in");
            ASSERT_EQ(::chmod(path.c_str(), readOnlyMode), 0);
            DateBack(path);
            const FileStamp before = StampOf(path);
            EXPECT_TRUE(Files::IsReadOnly(path));

            const Files::SaveResult result = save(path, "translated");
            EXPECT_EQ(result.outcome, Files::SaveOutcome::ReadOnly);
            EXPECT_FALSE(result.Saved());
            EXPECT_FALSE(result);
            EXPECT_EQ(result.reason, "the file is read-only");
            EXPECT_EQ(dir.Read("Game.archive"), "checked in");
            EXPECT_EQ(StampOf(path), before);
            EXPECT_EQ(EntriesIn(dir.Path()), 1u); // no temporary file left beside it
        }
    }
}

// A file that already holds the content is not written again: same bytes, same inode, same
// modification time. So a read-only file whose content would not change is no failure.
TEST(FilesTest, AFileThatAlreadyHoldsTheContentIsLeftAlone)
{
    for (const auto& [writer, save] : kWriters)
    {
        for (const mode_t mode : {0644u, 0444u})
        {
            SCOPED_TRACE(std::string(writer) + " on mode " + std::to_string(mode));
            TempDir dir;
            const std::string path = dir.Write("Game.locres", "compiled");
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            DateBack(path);
            const FileStamp before = StampOf(path);

            const Files::SaveResult same = save(path, "compiled");
            EXPECT_EQ(same.outcome, Files::SaveOutcome::Unchanged);
            EXPECT_TRUE(same.Saved());
            EXPECT_EQ(same.reason, "");
            const FileStamp after = StampOf(path);
            EXPECT_EQ(after.inode, before.inode);
            EXPECT_EQ(after.modifiedSeconds, before.modifiedSeconds);
            if (std::string(writer) != "SaveTextPrivate" || mode == 0444u)
            {
                EXPECT_EQ(after.mode, mode);
            }
        }
        // Content of the same length that differs is written.
        TempDir dir;
        const std::string path = dir.Write("Game.locres", "compiled");
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        DateBack(path);
        const FileStamp before = StampOf(path);
        EXPECT_EQ(save(path, "COMPILED").outcome, Files::SaveOutcome::Written);
        EXPECT_EQ(dir.Read("Game.locres"), "COMPILED");
        EXPECT_NE(StampOf(path).modifiedSeconds, before.modifiedSeconds);
    }
}

// A secret written again unchanged still ends up owner-only, without being rewritten.
TEST(FilesTest, PrivateTextWithUnchangedContentIsMadeOwnerOnlyInPlace)
{
    TempDir dir;
    const std::string path = dir.Write("Engine.ini", "API_KEY=k\n");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    DateBack(path);
    const FileStamp before = StampOf(path);
    EXPECT_EQ(Files::SaveTextPrivate(path, "API_KEY=k\n").outcome, Files::SaveOutcome::Unchanged);
    const FileStamp after = StampOf(path);
    EXPECT_EQ(after.mode, 0600u);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after.modifiedSeconds, before.modifiedSeconds);
}

TEST(FilesTest, IsReadOnlyLooksAtRegularFilesWriteBits)
{
    TempDir dir;
    const std::string path = dir.Write("a.txt", "x");
    for (const mode_t mode : {0644u, 0600u, 0200u})
    {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        EXPECT_FALSE(Files::IsReadOnly(path)) << mode;
    }
    // Only others may write: the owner may not, but root may (any write bit lets root write).
    const bool root = ::geteuid() == 0;
    for (const mode_t mode : {0464u, 0446u})
    {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        EXPECT_EQ(Files::IsReadOnly(path), !root) << mode;
    }
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_TRUE(Files::IsReadOnly(path));
    EXPECT_FALSE(Files::IsReadOnly(dir.File("missing.txt")));
    EXPECT_FALSE(Files::IsReadOnly(dir.Path())); // a folder is not a file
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
