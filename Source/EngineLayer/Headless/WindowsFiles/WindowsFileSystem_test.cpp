/*
 * Tests WindowsFileSystem on the real disk: each test makes a TempDir and a fresh port, drives the
 * port's operations, and checks the outcome both through the port and directly through the Windows
 * wide-character API (NamesIn, SetReadOnly, CreateFileW handles), so what is seen does not depend
 * on the port alone. The cases cover non-ASCII and spaced names, paths over 260 characters,
 * trailing separators, read-only files, writes of unchanged bytes, missing paths, folders in the
 * way, and a file held open by another reader. Owner-only access lists are checked with the
 * testing helpers OwnerOnlyProblem, AccessListOf and AccessListsNotKept.
 */
#include "EngineLayer/Headless/WindowsFiles/WindowsFileSystem.h"

#include "EngineLayer/Core/PlatformWindows.h"
#include "EngineLayer/Testing/OwnerOnlyFile.h"
#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <windows.h>

// windows.h names CopyFileA/W so; here it is the port's operation.
#undef CopyFile

namespace parlo
{
namespace
{

using testing::AccessList;
using testing::AccessListOf;
using testing::AccessListsNotKept;
using testing::OwnerOnlyProblem;
using testing::TempDir;

// Copies each char as one byte, so a UTF-8 literal becomes its encoded bytes and compares directly
// with what ReadFile returns.
std::vector<uint8_t> Bytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Every name in the folder (not below it), through the system: a write leaves no temporary file.
std::vector<std::string> NamesIn(const std::string& folder)
{
    // Stays empty when the folder cannot be opened, so a missing folder reads the same as an empty
    // one.
    std::vector<std::string> names;
    // The folder may be named with a trailing separator: the \\?\ form does not fold a doubled one.
    std::wstring native = windows::LongPath(folder);
    // Every trailing backslash is dropped so that appending "\*" below gives exactly one separator
    // before the pattern.
    while (!native.empty() && native.back() == L'\\')
    {
        native.pop_back();
    }
    WIN32_FIND_DATAW entry{};
    // The "*" pattern matches every entry, including "." and ".." in a non-root folder; they are
    // skipped below.
    HANDLE find = ::FindFirstFileW((native + L"\\*").c_str(), &entry);
    // Any failure to open the search, such as a missing folder or a path that is a file, yields
    // the empty list rather than failing the test here.
    if (find == INVALID_HANDLE_VALUE)
    {
        return names;
    }
    do
    {
        const std::string name = windows::Utf8(entry.cFileName);
        if (name != "." && name != "..")
        {
            names.push_back(name);
        }
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    // Sorted so that comparisons with an expected list do not depend on the order the system
    // returns entries in.
    std::sort(names.begin(), names.end());
    return names;
}

// Only the read-only bit is changed and every other attribute is kept; an ASSERT failing here ends
// only this helper, not the calling test.
void SetReadOnly(const std::string& path, bool readOnly)
{
    const std::wstring native = windows::LongPath(path);
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << path;
    ASSERT_TRUE(::SetFileAttributesW(native.c_str(), readOnly ? attributes | FILE_ATTRIBUTE_READONLY
                                                              : attributes & ~FILE_ATTRIBUTE_READONLY));
}

// Folder names with spaces, letters outside ASCII and a CJK name, as users' projects have them.
const char* const kUnusualFolders[] = {"My Project", "Übersetzung äöü", "日本語 フォルダ"};

// Each unusual folder gets its own TempDir and port, so one folder's leftovers cannot affect the
// next pass.
TEST(WindowsFileSystemTest, EveryOperationWorksOnPathsWithSpacesAndNonAsciiLetters)
{
    for (const char* name : kUnusualFolders)
    {
        SCOPED_TRACE(name);
        TempDir dir;
        WindowsFileSystem files;
        const std::string folder = dir.File(name);
        const std::string file = folder + "/Ä b/Game é.archive";
        ASSERT_TRUE(files.MakeFolders(folder + "/Ä b").ok());
        ASSERT_TRUE(files.FolderExists(folder + "/Ä b"));
        const Result<WriteOutcome> written = files.WriteFile(file, std::string_view("Grüße"));
        ASSERT_TRUE(written) << written.status().message();
        EXPECT_EQ(*written, WriteOutcome::Written);
        const Result<std::vector<uint8_t>> read = files.ReadFile(file);
        ASSERT_TRUE(read) << read.status().message();
        EXPECT_EQ(*read, Bytes("Grüße"));
        const Result<FileInfo> info = files.Stat(file);
        ASSERT_TRUE(info);
        EXPECT_TRUE(info->IsFile());
        EXPECT_EQ(info->Size, std::string_view("Grüße").size());

        ASSERT_TRUE(files.CopyFile(file, folder + "/Kopie ö.txt").ok());
        ASSERT_TRUE(files.LinkFile(file, folder + "/Link ü.txt").ok());
        ASSERT_TRUE(files.Rename(folder + "/Kopie ö.txt", folder + "/Umbenannt ß.txt").ok());
        const Result<std::vector<std::string>> listed = files.ListFiles(folder);
        ASSERT_TRUE(listed) << listed.status().message();
        // ListFiles gives full paths of files at every depth, ordered by bytes: "Link" (L is 0x4C)
        // before "Umbenannt" (U is 0x55) before "Ä b" (UTF-8 lead byte 0xC3), so the file in the
        // subfolder comes last.
        EXPECT_EQ(*listed, (std::vector<std::string>{folder + "/Link ü.txt", folder + "/Umbenannt ß.txt",
                                                     folder + "/Ä b/Game é.archive"}));
        // Checked through the system rather than the port: the write left no temporary file beside
        // its target.
        EXPECT_EQ(NamesIn(folder + "/Ä b"), std::vector<std::string>{"Game é.archive"});

        ASSERT_TRUE(files.RemoveFile(folder + "/Link ü.txt").ok());
        EXPECT_FALSE(files.FileExists(folder + "/Link ü.txt"));
        ASSERT_TRUE(files.RemoveTree(folder).ok());
        // Stat of a path that is gone still succeeds and reports Exists() false, so the
        // dereference is expected to hold a value.
        EXPECT_FALSE(files.Stat(folder)->Exists());
    }
}

TEST(WindowsFileSystemTest, PathsLongerThan260CharactersWork)
{
    TempDir dir;
    WindowsFileSystem files;
    std::string folder = dir.File("long");
    // Each segment is 41 characters, so the loop stops at the first length past 300, beyond the
    // 260-character limit the long-path prefix lifts.
    while (folder.size() < 300)
    {
        folder += "/a folder with a long name of forty chars";
    }
    const std::string file = folder + "/Game.archive";
    ASSERT_TRUE(files.WriteFile(file, std::string_view("long")));
    EXPECT_EQ(*files.ReadFile(file), Bytes("long"));
    EXPECT_EQ(files.Stat(file)->Size, 4u);
    // Removing the top of the chain must remove every nested level below it.
    ASSERT_TRUE(files.RemoveTree(dir.File("long")).ok());
    EXPECT_FALSE(files.FolderExists(dir.File("long")));
}

TEST(WindowsFileSystemTest, AFolderNamedWithATrailingSeparatorIsListedAndRemoved)
{
    TempDir dir;
    WindowsFileSystem files;
    dir.Write("Game/de/Game.archive", "de");
    dir.Write("Game/Game.manifest", "m");
    // Both separators end the folder name; either way the listed paths come out without a doubled
    // separator, and "Game.manifest" (G is 0x47) sorts before "de/" (d is 0x64).
    for (const std::string& folder : {dir.File("Game/"), dir.File("Game\\")})
    {
        SCOPED_TRACE(folder);
        EXPECT_EQ(*files.ListFiles(folder),
                  (std::vector<std::string>{dir.File("Game/Game.manifest"), dir.File("Game/de/Game.archive")}));
    }
    ASSERT_TRUE(files.RemoveTree(dir.File("Game/")).ok());
    EXPECT_FALSE(files.FolderExists(dir.File("Game")));
    // The TempDir itself is empty afterwards, so nothing survived under another name.
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{});
}

TEST(WindowsFileSystemTest, AReadOnlyFileIsRefusedAndLeftAsItWas)
{
    TempDir dir;
    WindowsFileSystem files;
    const std::string file = dir.Write("locked.archive", "old");
    SetReadOnly(file, true);

    const Result<FileInfo> info = files.Stat(file);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->ReadOnly);
    // Windows has no mode bits; a read-only file is reported as 0444.
    EXPECT_EQ(info->Permissions, 0444u);

    const Result<WriteOutcome> written = files.WriteFile(file, std::string_view("new"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.status().code(), StatusCode::PermissionDenied);
    EXPECT_EQ(written.status().message(), "Could not write " + file + ": the file is read-only");
    EXPECT_EQ(dir.Read("locked.archive"), "old");
    // A refused write leaves neither a changed target nor a temporary file.
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"locked.archive"});
    // The same bytes again: nothing to write, so nothing is refused.
    EXPECT_EQ(*files.WriteFile(file, std::string_view("old")), WriteOutcome::Unchanged);
    SetReadOnly(file, false);
    EXPECT_FALSE(files.Stat(file)->ReadOnly);
    EXPECT_EQ(*files.WriteFile(file, std::string_view("new")), WriteOutcome::Written);
    EXPECT_EQ(dir.Read("locked.archive"), "new");
}

TEST(WindowsFileSystemTest, AFileThatAlreadyHoldsTheBytesIsLeftAlone)
{
    TempDir dir;
    WindowsFileSystem files;
    const std::string file = dir.Write("same.txt", "same");
    // An arbitrary last-write time far in the past, so any rewrite afterwards is bound to show a
    // different Modified time.
    const FILETIME past{0x12345678, 0x01d00000};
    // Opened for attribute writes only, which is all SetFileTime needs; the third FILETIME
    // argument is the last-write time.
    HANDLE handle = ::CreateFileW(windows::LongPath(file).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(::SetFileTime(handle, nullptr, nullptr, &past));
    ::CloseHandle(handle);
    const auto before = files.Stat(file)->Modified;

    // Equal bytes mean no write at all, so the modification time is untouched.
    EXPECT_EQ(*files.WriteFile(file, std::string_view("same")), WriteOutcome::Unchanged);
    EXPECT_EQ(files.Stat(file)->Modified, before);
    EXPECT_EQ(*files.WriteFile(file, std::string_view("different")), WriteOutcome::Written);
    EXPECT_NE(files.Stat(file)->Modified, before);
}

TEST(WindowsFileSystemTest, EachOperationWhereNothingIsNamesThePathAndTheReason)
{
    TempDir dir;
    WindowsFileSystem files;
    const std::string missing = dir.File("missing/file.txt");
    const Result<std::vector<uint8_t>> read = files.ReadFile(missing);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.status().code(), StatusCode::NotFound);
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // the path prefix.
    EXPECT_EQ(read.status().message().rfind("Could not read " + missing + ": ", 0), 0u) << read.status().message();
    EXPECT_GT(FailureReason(read.status()).size(), 3u);

    const Status renamed = files.Rename(missing, dir.File("to.txt"));
    EXPECT_EQ(renamed.code(), StatusCode::NotFound);
    EXPECT_EQ(renamed.message().rfind("Could not rename " + missing + " to " + dir.File("to.txt") + ": ", 0), 0u);
    const Status copied = files.CopyFile(missing, dir.File("to.txt"));
    EXPECT_EQ(copied.code(), StatusCode::NotFound);
    EXPECT_EQ(copied.message().rfind("Could not copy " + missing, 0), 0u);

    // Nothing there is what removal and listing are asked for.
    EXPECT_TRUE(files.RemoveFile(missing).ok());
    EXPECT_TRUE(files.RemoveTree(dir.File("missing")).ok());
    const Result<std::vector<std::string>> listed = files.ListFiles(dir.File("missing"));
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
    // A missing path is a successful Stat whose FileInfo reports nothing there, not an error.
    const Result<FileInfo> info = files.Stat(missing);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->Exists());
}

TEST(WindowsFileSystemTest, EachOperationWhereAFolderIsRefusesOrTakesIt)
{
    TempDir dir;
    WindowsFileSystem files;
    ASSERT_TRUE(files.MakeFolders(dir.File("folder/inner")).ok());
    const Result<std::vector<uint8_t>> read = files.ReadFile(dir.File("folder"));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.status().message(), "Could not read " + dir.File("folder") + ": it is a folder");
    // RemoveFile refuses a folder and leaves it in place.
    const Status removed = files.RemoveFile(dir.File("folder"));
    EXPECT_FALSE(removed.ok());
    EXPECT_TRUE(files.FolderExists(dir.File("folder")));
    // A write over a folder fails, and the folder is still a folder afterwards.
    EXPECT_FALSE(files.WriteFile(dir.File("folder"), std::string_view("x")));
    EXPECT_TRUE(files.Stat(dir.File("folder"))->IsFolder());

    // A file where a folder should be made.
    dir.Write("plain", "x");
    const Status made = files.MakeFolders(dir.File("plain/below"));
    EXPECT_FALSE(made.ok());
    // The message names the file that blocks the path ("plain"), not the full folder asked for.
    EXPECT_EQ(made.message().rfind("Could not make the folder " + dir.File("plain"), 0), 0u) << made.message();
    // RemoveTree takes a file too.
    EXPECT_TRUE(files.RemoveTree(dir.File("plain")).ok());
    EXPECT_FALSE(files.FileExists(dir.File("plain")));
}

TEST(WindowsFileSystemTest, ReplacingAFileOpenForReadingByAnotherProgramFailsAndKeepsIt)
{
    TempDir dir;
    WindowsFileSystem files;
    const std::string file = dir.Write("open.txt", "old");
    // A reader that does not share deletion: the system may not move another file over it.
    HANDLE reader = ::CreateFileW(windows::LongPath(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // The reader's handle is closed before any assertion, so an early return from a failing ASSERT
    // cannot leave the file held open.
    const Result<WriteOutcome> written = files.WriteFile(file, std::string_view("new"));
    ::CloseHandle(reader);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.status().message().rfind("Could not write " + file + ": ", 0), 0u);
    EXPECT_EQ(dir.Read("open.txt"), "old");
    // The failed replacement removed its temporary file.
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"open.txt"});
}


// The ways an owner-only write ends: a new file (in a folder made for it), a plain file replaced, a
// plain file that already held the bytes. Each leaves the file to the user, SYSTEM and
// Administrators alone, and no temporary file behind.
TEST(WindowsFileSystemTest, AnOwnerOnlyWriteLeavesTheFileToItsUserAlone)
{
    // One way an owner-only write can end: Before is the plain file's content, or nullptr for no
    // file at all.
    struct Case
    {
        const char* Name;
        const char* Before; // the plain file there before, or none
        WriteOutcome Outcome;
    };
    // The third case writes the bytes already there: the outcome is Unchanged, yet the file's
    // access list must still become owner-only.
    const Case cases[] = {
        {"a new file", nullptr, WriteOutcome::Written},
        {"a plain file replaced", "API_KEY=old\n", WriteOutcome::Written},
        {"a plain file that held the bytes", "API_KEY=key\n", WriteOutcome::Unchanged},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        WindowsFileSystem files;
        const std::string file = dir.File("Saved/Config/Windows/Engine.ini");
        if (c.Before != nullptr)
        {
            dir.Write("Saved/Config/Windows/Engine.ini", c.Before);
            // The plain file is not owner-only: what the write changes is seen.
            EXPECT_NE(OwnerOnlyProblem(file), "");
        }
        const Result<WriteOutcome> written =
            files.WriteFile(file, std::string_view("API_KEY=key\n"), WriteOptions{.bOwnerOnly = true});
        ASSERT_TRUE(written) << written.status().message();
        EXPECT_EQ(*written, c.Outcome);
        EXPECT_EQ(OwnerOnlyProblem(file), "");
        EXPECT_EQ(dir.Read("Saved/Config/Windows/Engine.ini"), "API_KEY=key\n");
        // In the first case nothing made the folders beforehand, so the write itself must create
        // Saved/Config/Windows; in every case only the target remains there.
        EXPECT_EQ(NamesIn(dir.File("Saved/Config/Windows")), std::vector<std::string>{"Engine.ini"});
    }
}

TEST(WindowsFileSystemTest, APlainWriteOverAnOwnerOnlyFileKeepsItOwnerOnly)
{
    TempDir dir;
    WindowsFileSystem files;
    const std::string file = dir.File("Engine.ini");
    ASSERT_TRUE(files.WriteFile(file, std::string_view("API_KEY=key\n"), WriteOptions{.bOwnerOnly = true}));
    ASSERT_EQ(OwnerOnlyProblem(file), "");
    // A write without bOwnerOnly replaces the file but keeps the replaced file's own access list.
    EXPECT_EQ(*files.WriteFile(file, std::string_view("API_KEY=key\nHost=h\n")), WriteOutcome::Written);
    EXPECT_EQ(OwnerOnlyProblem(file), "");
    EXPECT_EQ(dir.Read("Engine.ini"), "API_KEY=key\nHost=h\n");
}

TEST(WindowsFileSystemTest, AnOwnerOnlyWriteOfTheSameBytesLeavesAReadOnlyFileAsItWas)
{
    TempDir dir;
    WindowsFileSystem files;
    const std::string file = dir.Write("locked.ini", "API_KEY=key\n");
    SetReadOnly(file, true);
    const AccessList before = AccessListOf(file);
    // A non-empty list text makes the later comparison meaningful rather than two empty texts
    // matching.
    ASSERT_NE(before.Text, "");
    EXPECT_EQ(*files.WriteFile(file, std::string_view("API_KEY=key\n"), WriteOptions{.bOwnerOnly = true}),
              WriteOutcome::Unchanged);
    // A read-only file with the same bytes gets no new access list, although bOwnerOnly was asked
    // for.
    EXPECT_EQ(AccessListOf(file).Text, before.Text);
    SetReadOnly(file, false);
}

TEST(WindowsFileSystemTest, APlainWriteLeavesTheFileTheFoldersAccessList)
{
    TempDir dir;
    // Skipped, with the helper's reason, where the temporary folder does not keep access lists to
    // inherit.
    if (const std::string notKept = AccessListsNotKept(dir.Path()); !notKept.empty())
    {
        GTEST_SKIP() << notKept;
    }
    WindowsFileSystem files;
    const std::string file = dir.File("plain.txt");
    // The first pass creates the file and the second replaces it; both must leave an unprotected
    // list made only of inherited entries.
    for (const char* content : {"new", "replaced"})
    {
        SCOPED_TRACE(content);
        ASSERT_TRUE(files.WriteFile(file, std::string_view(content)));
        const AccessList list = AccessListOf(file);
        EXPECT_FALSE(list.bProtected) << list.Text;
        // At least one entry is required, so the loop below cannot pass on an empty list.
        ASSERT_FALSE(list.Entries.empty()) << list.Text;
        for (const testing::AccessEntry& entry : list.Entries)
        {
            EXPECT_TRUE(entry.bInherited) << list.Text;
        }
    }
}

} // namespace
} // namespace parlo
