/*
 * Tests PosixFileSystem against real files in a temporary folder. A table of operations is run
 * twice, once at a missing path and once at a folder, comparing each message after the paths are
 * filled in. The other tests cover replacement by rename, read-only and unchanged files,
 * permission bits, Stat, listing, copy, link, rename and removal. A file's identity is checked
 * through its inode, mode and modification time, with files dated back so that any rewrite shows;
 * checks that depend on who may write look at whether the process runs as root.
 */
#include "EngineLayer/Headless/PosixFiles/PosixFileSystem.h"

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

std::vector<uint8_t> Bytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Every name in the folder (not below it): a write leaves no temporary file behind.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    // directory_iterator includes names that begin with a dot, so a leftover ".tmp..." file from a
    // write would show up here.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        names.push_back(entry.path().filename().string());
    }
    // Sorted so that the result compares equal to a fixed list whatever order the folder is read
    // in.
    std::sort(names.begin(), names.end());
    return names;
}

// A file's identity on disk: a rewrite (a new file renamed over it) changes the inode, a write in
// place the modification time; a write that leaves the file alone changes neither.
struct FileStamp
{
    ino_t inode = 0;
    mode_t mode = 0;
    timespec modified{};

    bool operator==(const FileStamp& other) const
    {
        // Both parts of the time are compared, so a rewrite within the same second still differs
        // in nanoseconds.
        return inode == other.inode && mode == other.mode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileStamp StampOf(const std::string& path)
{
    struct stat info
    {
    };
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Masking with 07777 drops the file-type bits, so the mode compares directly with chmod values
    // such as 0640.
    return {info.st_ino, static_cast<mode_t>(info.st_mode & 07777), info.st_mtim};
}

// Dates the file far back, so that any write would show in its modification time.
void DateBack(const std::string& path)
{
    // The first entry sets the access time, the second the modification time, which
    // StatTellsKindSizeTimeAndPermissions expects to read back as 1000000000 seconds.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// ---- What each operation does where nothing, or a folder, is ----------------------------------

struct OperationCase
{
    const char* name;
    // Runs the operation on `path` (a second path, where it takes one, is `other`).
    std::function<Status(IFileSystem&, const std::string& path, const std::string& other)> run;
    // The message where nothing is at `path`; "" when that is no failure.
    const char* whenMissing;
    // The message where `path` is a folder; "" when that is no failure.
    const char* whenFolder;
};

// Messages use {p} and {o} for the two paths, filled in by Expand; LinkFile's message names the
// new link {o} before the file {p} it points at.
const OperationCase kOperations[] = {
    {"ReadFile",
     [](IFileSystem& f, const std::string& p, const std::string&) { return f.ReadFile(p).status(); },
     "Could not read {p}: No such file or directory", "Could not read {p}: it is a folder"},
    {"WriteFile",
     [](IFileSystem& f, const std::string& p, const std::string&) { return f.WriteFile(p, "new").status(); },
     "", "Could not write {p}: Is a directory"},
    {"RemoveFile", [](IFileSystem& f, const std::string& p, const std::string&) { return f.RemoveFile(p); },
     "", "Could not remove {p}: Is a directory"},
    {"Rename", [](IFileSystem& f, const std::string& p, const std::string& o) { return f.Rename(p, o); },
     "Could not rename {p} to {o}: No such file or directory", ""},
    {"CopyFile", [](IFileSystem& f, const std::string& p, const std::string& o) { return f.CopyFile(p, o); },
     "Could not copy {p} to {o}: No such file or directory", "Could not copy {p} to {o}: Invalid argument"},
    {"LinkFile", [](IFileSystem& f, const std::string& p, const std::string& o) { return f.LinkFile(p, o); },
     "Could not link {o} to {p}: No such file or directory",
     "Could not link {o} to {p}: Operation not permitted"},
    {"ListFiles",
     [](IFileSystem& f, const std::string& p, const std::string&) { return f.ListFiles(p).status(); }, "",
     ""},
    {"Stat", [](IFileSystem& f, const std::string& p, const std::string&) { return f.Stat(p).status(); }, "",
     ""},
    {"RemoveTree", [](IFileSystem& f, const std::string& p, const std::string&) { return f.RemoveTree(p); },
     "", ""},
    {"MakeFolders", [](IFileSystem& f, const std::string& p, const std::string&) { return f.MakeFolders(p); },
     "", ""},
};

// Each placeholder is replaced wherever it occurs, and the search resumes after the inserted text:
// "Could not rename {p} to {o}" with /t/a and /t/b gives "Could not rename /t/a to /t/b".
std::string Expand(std::string text, const std::string& path, const std::string& other)
{
    for (const auto& [key, value] :
         {std::pair{std::string("{p}"), path}, std::pair{std::string("{o}"), other}})
    {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

TEST(PosixFileSystemTest, EachOperationWhereNothingIsNamesThePathAndTheReason)
{
    PosixFileSystem files;
    for (const OperationCase& c : kOperations)
    {
        SCOPED_TRACE(c.name);
        // A fresh folder for each row keeps one operation's leftovers from changing the next one's
        // result.
        TempDir dir;
        const std::string path = dir.File("missing.txt");
        const std::string other = dir.File("other.txt");
        const Status status = c.run(files, path, other);
        // The message is compared also where success is expected, since a succeeding Status has an
        // empty message.
        EXPECT_EQ(status.message(), Expand(c.whenMissing, path, other));
        if (std::string_view(c.whenMissing).empty())
        {
            EXPECT_TRUE(status.ok()) << status.ToString();
        }
        else
        {
            EXPECT_TRUE(status.IsNotFound()) << status.ToString();
            // A refused operation must not leave anything at the second path either.
            EXPECT_FALSE(std::filesystem::exists(other)) << "nothing is made at the second path";
        }
    }
}

TEST(PosixFileSystemTest, EachOperationWhereAFolderIsRefusesOrTakesIt)
{
    PosixFileSystem files;
    for (const OperationCase& c : kOperations)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("folder");
        // Writing the nested file makes the folder and its inner folder, so the operation meets a
        // folder that is not empty.
        dir.Write("folder/inner/kept.txt", "kept");
        const Status status = c.run(files, path, dir.File("other"));
        EXPECT_EQ(status.message(), Expand(c.whenFolder, path, dir.File("other")));
        // Rows with an empty expectation take the folder (RemoveTree deletes it), so its contents
        // are checked only for the refusals.
        if (!std::string_view(c.whenFolder).empty())
        {
            // The folder and what it holds stay, and no temporary file is left beside it.
            EXPECT_EQ(dir.Read("folder/inner/kept.txt"), "kept");
            EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"folder"});
        }
    }
}

// ---- Writing -----------------------------------------------------------------------------------

TEST(PosixFileSystemTest, WritesReadBackMakeParentFoldersAndLeaveNoTemporaryFile)
{
    TempDir dir;
    PosixFileSystem files;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 200000; ++i)
    {
        // i * 7 cut to a byte cycles through all 256 values, since 7 and 256 share no factor, so
        // misplaced bytes would show.
        bytes.push_back(static_cast<uint8_t>(i * 7));
    }
    const std::string path = dir.File("a/b/c.bin");
    const Result<WriteOutcome> written = files.WriteFile(path, bytes);
    ASSERT_TRUE(written) << written.status().ToString();
    EXPECT_EQ(*written, WriteOutcome::Written);
    EXPECT_EQ(files.ReadFile(path).value_or({}), bytes);
    // Only the target is in the folder: the temporary file was renamed, not left.
    EXPECT_EQ(NamesIn(dir.File("a/b")), std::vector<std::string>{"c.bin"});

    // Writing nothing replaces the file with an empty one instead of being refused.
    ASSERT_TRUE(files.WriteFile(path, std::vector<uint8_t>()));
    // The fallback is not empty, so a failed read cannot pass for an empty file.
    EXPECT_EQ(files.ReadFile(path).value_or(Bytes("not empty")), std::vector<uint8_t>());
    // A parent that is a file cannot hold one: the message names the folder that could not be made.
    const Result<WriteOutcome> underFile = files.WriteFile(dir.File("a/b/c.bin/d.txt"), "x");
    EXPECT_EQ(underFile.status().message(),
              "Could not make the folder " + dir.File("a/b/c.bin") + ": Not a directory");
}

// Source control leaves files that are not checked out without write bits. Such a file is never
// replaced (also when running as root, who could), and the caller learns why.
TEST(PosixFileSystemTest, AReadOnlyFileIsRefusedAndLeftAsItWas)
{
    // 0444, 0400 and 0000 each leave no write bit for anyone; each is tried with and without
    // owner-only, which would otherwise change the bits.
    for (const mode_t readOnlyMode : {0444u, 0400u, 0000u})
    {
        for (const bool ownerOnly : {false, true})
        {
            SCOPED_TRACE("mode " + std::to_string(readOnlyMode) + (ownerOnly ? ", owner only" : ""));
            TempDir dir;
            PosixFileSystem files;
            const std::string path = dir.Write("Game.archive", "checked in");
            ASSERT_EQ(::chmod(path.c_str(), readOnlyMode), 0);
            DateBack(path);
            const FileStamp before = StampOf(path);
            const Result<FileInfo> info = files.Stat(path);
            ASSERT_TRUE(info);
            EXPECT_TRUE(info->ReadOnly);

            // The new text differs from the old, so the unchanged path is not taken and the
            // read-only check decides.
            const Result<WriteOutcome> result = files.WriteFile(path, "translated", WriteOptions{ownerOnly});
            EXPECT_TRUE(result.status().IsPermissionDenied()) << result.status().ToString();
            EXPECT_EQ(result.status().message(), "Could not write " + path + ": the file is read-only");
            EXPECT_EQ(FailureReason(result.status()), "the file is read-only");
            // Same inode, mode and dated-back time: the file was neither replaced, nor written in
            // place, nor chmodded.
            EXPECT_TRUE(StampOf(path) == before);
            EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"Game.archive"});
            ::chmod(path.c_str(), 0644);
            // The mode was restored just above, so this read works even for 0000.
            EXPECT_EQ(dir.Read("Game.archive"), "checked in");
        }
    }
}

// A file that already holds the content is not written again: same bytes, inode, mode and
// modification time, so a read-only file whose content would not change is no failure either.
TEST(PosixFileSystemTest, AFileThatAlreadyHoldsTheBytesIsLeftAlone)
{
    for (const mode_t mode : {0644u, 0444u})
    {
        SCOPED_TRACE("mode " + std::to_string(mode));
        TempDir dir;
        PosixFileSystem files;
        const std::string path = dir.Write("Game.locres", "compiled");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        DateBack(path);
        const FileStamp before = StampOf(path);
        const Result<WriteOutcome> same = files.WriteFile(path, "compiled");
        ASSERT_TRUE(same) << same.status().ToString();
        // 0444 is included to show that identical content is no failure even where a write would
        // be refused.
        EXPECT_EQ(*same, WriteOutcome::Unchanged);
        EXPECT_TRUE(StampOf(path) == before);
    }
    // Bytes of the same length that differ are written.
    TempDir dir;
    PosixFileSystem files;
    const std::string path = dir.Write("Game.locres", "compiled");
    DateBack(path);
    const FileStamp before = StampOf(path);
    // "COMPILED" has the same 8 bytes of length, so only the content comparison can tell it apart;
    // the fallback Unchanged turns a failure into a mismatch.
    EXPECT_EQ(files.WriteFile(path, "COMPILED").value_or(WriteOutcome::Unchanged), WriteOutcome::Written);
    EXPECT_EQ(dir.Read("Game.locres"), "COMPILED");
    // The modification time moves off the dated-back value, showing the file was really rewritten.
    EXPECT_NE(StampOf(path).modified.tv_sec, before.modified.tv_sec);
}

TEST(PosixFileSystemTest, AReplacedFileKeepsItsPermissionBits)
{
    // 0200 lets the owner write but not read; the sizes differ (3 against 11 bytes), so the
    // content is never compared and the replacement goes ahead.
    for (const mode_t mode : {0640u, 0600u, 0755u, 0200u})
    {
        SCOPED_TRACE("mode " + std::to_string(mode));
        TempDir dir;
        PosixFileSystem files;
        const std::string path = dir.Write("run.sh", "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const ino_t inode = StampOf(path).inode;
        ASSERT_TRUE(files.WriteFile(path, "new content"));
        EXPECT_EQ(StampOf(path).mode, mode);
        // A new inode shows the file was replaced by a rename, and the same mode shows the old
        // bits were carried over.
        EXPECT_NE(StampOf(path).inode, inode) << "replaced by a rename, not written in place";
        ::chmod(path.c_str(), 0644);
        EXPECT_EQ(dir.Read("run.sh"), "new content");
    }
}

TEST(PosixFileSystemTest, OwnerOnlyFilesAreMadeSoAlsoWhenUnchangedAndStaySoWhenReplaced)
{
    TempDir dir;
    PosixFileSystem files;
    const WriteOptions ownerOnly{true};
    // New: 0600 whatever the umask.
    const std::string fresh = dir.File("Saved/Engine.ini");
    ASSERT_TRUE(files.WriteFile(fresh, "API_KEY=k\n", ownerOnly));
    EXPECT_EQ(StampOf(fresh).mode, 0600u);
    // Unchanged content: made owner-only in place, not rewritten.
    const std::string shared = dir.Write("Engine.ini", "API_KEY=k\n");
    ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
    DateBack(shared);
    const FileStamp before = StampOf(shared);
    // The fallback Written makes a failed write fail this check.
    EXPECT_EQ(files.WriteFile(shared, "API_KEY=k\n", ownerOnly).value_or(WriteOutcome::Written),
              WriteOutcome::Unchanged);
    const FileStamp after = StampOf(shared);
    EXPECT_EQ(after.mode, 0600u);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec);
    // Replaced with a plain write: it keeps its owner-only mode.
    ASSERT_TRUE(files.WriteFile(shared, "API_KEY=k2\n"));
    EXPECT_EQ(StampOf(shared).mode, 0600u);
}

// ---- The other operations ----------------------------------------------------------------------

TEST(PosixFileSystemTest, StatTellsKindSizeTimeAndPermissions)
{
    TempDir dir;
    PosixFileSystem files;
    const std::string path = dir.Write("a.txt", "12345");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    DateBack(path);
    const Result<FileInfo> file = files.Stat(path);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->IsFile());
    EXPECT_EQ(file->Size, 5u);
    EXPECT_EQ(file->Permissions, 0640u);
    EXPECT_FALSE(file->ReadOnly);
    // The dated-back time reads back through the conversion to system_clock without loss of whole
    // seconds.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(file->Modified), 1000000000);

    const Result<FileInfo> folder = files.Stat(dir.Path());
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->IsFolder());
    // Stat marks only files read-only, whatever the folder's bits.
    EXPECT_FALSE(folder->ReadOnly);
    EXPECT_TRUE(files.FolderExists(dir.Path()));
    EXPECT_FALSE(files.FileExists(dir.Path()));
    EXPECT_TRUE(files.FileExists(path));

    // A missing parent gives ENOENT, which Stat treats as nothing there.
    const Result<FileInfo> missing = files.Stat(dir.File("missing/below"));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->Exists());
    // Below a file there is nothing either.
    const Result<FileInfo> belowFile = files.Stat(path + "/x");
    ASSERT_TRUE(belowFile);
    EXPECT_FALSE(belowFile->Exists());

    // Only others may write: the owner may not, but root may (any write bit lets root write).
    const bool root = ::geteuid() == 0;
    for (const mode_t mode : {0464u, 0446u})
    {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        // For 0464 and 0446 the owner has no write bit while group or others have one, so the
        // answer depends on whether the test runs as root.
        EXPECT_EQ(files.Stat(path)->ReadOnly, !root) << mode;
    }
}

TEST(PosixFileSystemTest, ListFilesGivesEveryFileBelowSorted)
{
    TempDir dir;
    PosixFileSystem files;
    dir.Write("tree/b.txt", "");
    dir.Write("tree/a/z.txt", "");
    dir.Write("tree/a/y/x.txt", "");
    // An empty folder adds nothing to the list.
    std::filesystem::create_directories(dir.File("tree/empty"));
    const Result<std::vector<std::string>> listed = files.ListFiles(dir.File("tree"));
    ASSERT_TRUE(listed) << listed.status().ToString();
    // Full paths in plain string order: "a/y/x.txt" before "a/z.txt" before "b.txt".
    EXPECT_EQ(*listed, (std::vector<std::string>{dir.File("tree/a/y/x.txt"), dir.File("tree/a/z.txt"),
                                                 dir.File("tree/b.txt")}));
    // A file where the folder should be is no folder to list.
    EXPECT_EQ(files.ListFiles(dir.File("tree/b.txt")).status().message(),
              "Could not list " + dir.File("tree/b.txt") + ": Not a directory");
}

TEST(PosixFileSystemTest, RenameCopyAndLinkReplaceOrShareAsTheySay)
{
    TempDir dir;
    PosixFileSystem files;
    const std::string from = dir.Write("from.txt", "from");
    const std::string to = dir.Write("to.txt", "to");
    ASSERT_EQ(::chmod(from.c_str(), 0640), 0);

    // The copy overwrites the existing to.txt and carries over the source's 0640, yet stays a
    // separate file with its own inode.
    ASSERT_TRUE(files.CopyFile(from, to).ok());
    EXPECT_EQ(dir.Read("to.txt"), "from");
    EXPECT_EQ(StampOf(to).mode, 0640u);
    EXPECT_NE(StampOf(to).inode, StampOf(from).inode);

    const std::string link = dir.File("link.txt");
    ASSERT_TRUE(files.LinkFile(from, link).ok());
    EXPECT_EQ(StampOf(link).inode, StampOf(from).inode);
    // A second link to the same name fails rather than replacing the first.
    EXPECT_EQ(files.LinkFile(from, link).message(),
              "Could not link " + link + " to " + from + ": File exists");

    dir.Write("new.txt", "new");
    // Renaming over from.txt gives the name a new file, while link.txt still points at the old
    // inode.
    ASSERT_TRUE(files.Rename(dir.File("new.txt"), from).ok());
    EXPECT_EQ(dir.Read("from.txt"), "new");
    EXPECT_EQ(dir.Read("link.txt"), "from") << "the link keeps the replaced file";
    EXPECT_FALSE(std::filesystem::exists(dir.File("new.txt")));
}

TEST(PosixFileSystemTest, RemovalsAreOkWhenNothingIsLeft)
{
    TempDir dir;
    PosixFileSystem files;
    const std::string file = dir.Write("gone.bin", "x");
    EXPECT_TRUE(files.RemoveFile(file).ok());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(files.RemoveFile(file).ok());

    dir.Write("tree/a/b.txt", "x");
    EXPECT_TRUE(files.RemoveTree(dir.File("tree")).ok());
    EXPECT_FALSE(std::filesystem::exists(dir.File("tree")));
    EXPECT_TRUE(files.RemoveTree(dir.File("tree")).ok());

    EXPECT_TRUE(files.MakeFolders(dir.File("d/e/f")).ok());
    EXPECT_TRUE(files.MakeFolders(dir.File("d/e/f")).ok());
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("d/e/f")));
    const std::string blocker = dir.Write("blocker", "a file in the way");
    EXPECT_EQ(files.MakeFolders(blocker + "/g").message(),
              "Could not make the folder " + blocker + "/g: Not a directory");
}

TEST(PosixFileSystemTest, AFolderThatMayNotBeWrittenGivesPermissionDenied)
{
    if (::geteuid() == 0)
    {
        // Root can write into a 0555 folder, so the refusal cannot be shown.
        GTEST_SKIP() << "root may write any folder";
    }
    TempDir dir;
    PosixFileSystem files;
    std::filesystem::create_directories(dir.File("locked"));
    // 0555 lets the folder be read and entered but no entry be made, so the temporary file cannot
    // be created.
    ASSERT_EQ(::chmod(dir.File("locked").c_str(), 0555), 0);
    const Result<WriteOutcome> written = files.WriteFile(dir.File("locked/new.txt"), "x");
    ::chmod(dir.File("locked").c_str(), 0755);
    // The mode was restored right after the write, before any check can end the test.
    EXPECT_TRUE(written.status().IsPermissionDenied());
    EXPECT_EQ(written.status().message(),
              "Could not write " + dir.File("locked/new.txt") + ": Permission denied");
    EXPECT_EQ(FailureReason(written.status()), "Permission denied");
    // The refused write leaves nothing in the folder, not even a temporary file.
    EXPECT_TRUE(NamesIn(dir.File("locked")).empty());
}

} // namespace
} // namespace parlo
