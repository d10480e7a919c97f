// File-system paths against member names: paths may be as long as the system takes them, member names
// keep their limit of ZipMaxPath.

#include "ZipArchive/Platform/ZipPlatform.h"
#include "ZipArchive/Zip.h"
#include "ZipArchive/Testing/ZipTestSupport.h"

#include <gtest/gtest.h>

namespace parlo::zip
{
namespace
{

using namespace testing;

// A project folder below `temp` whose path is longer than 300 characters, made of parts that each fit
// in a file name.
std::filesystem::path DeepProject(const TempFolder& temp)
{
    // Three 100-character parts plus the separators and the temporary folder's own path put the
    // project past 300 characters.
    const std::filesystem::path project =
        temp / (std::string(100, 'p') + "/" + std::string(100, 'q') + "/" + std::string(100, 'r'));
    std::filesystem::create_directories(project);
    return project;
}

// A path of exactly `length` units below `temp`, whose last part is too long for a file name.
std::u16string PathOfLength(const TempFolder& temp, size_t length)
{
    // The last part is padded with 'a' until the string reaches `length`, so `length` must exceed
    // the folder path plus its separator; e.g. a 40-unit temp path gives 41 units, and a length of
    // 261 appends 220 'a' units.
    std::u16string path = Wide(temp.Path()) + u"/";
    path.append(length - path.size(), u'a');
    return path;
}

TEST(ZipPaths, PathsPast260CharactersWorkForCreateAddOpenAndExtract)
{
    TempFolder temp;
    const std::filesystem::path project = DeepProject(temp);
    // Guards the premise: with a shallow temporary folder the test would pass without ever using a
    // path past 260 characters.
    ASSERT_GT(project.string().size(), 300u);
    WriteFile(project / "Game.archive", "long way down");
    const std::u16string archive = Wide(project / "Upload.zip");

    ZipHandle* writer = ZipCreateArchive(archive.c_str(), 0, ZipLocation::FileName, nullptr);
    ASSERT_NE(writer, nullptr) << ZipLastWriterResult.load();
    // Only the file-system source path is long here; the member name is short and relative.
    EXPECT_EQ(ZipAddFromFile(writer, u"Game/en/Game.archive", Wide(project / "Game.archive").c_str()), ZipOk);
    ASSERT_EQ(ZipCloseWriter(writer), ZipOk);

    ZipHandle* reader = ZipOpenArchive(archive.c_str(), 0, ZipLocation::FileName, nullptr);
    ASSERT_NE(reader, nullptr) << ZipLastReaderResult.load();
    EXPECT_EQ(ZipSetExtractFolder(reader, Wide(project / "Out").c_str()), ZipOk);
    ZipEntryInfo entry{};
    ASSERT_EQ(ZipGetEntry(reader, 0, &entry), ZipOk);
    // The entry's own name used as a relative target lands below the extraction folder, so
    // Out/Game/en is created on the way.
    EXPECT_EQ(ZipExtractToFile(reader, 0, entry.name), ZipOk);
    // A rooted target ignores the extraction folder, and its Copy folder is made as well.
    EXPECT_EQ(ZipExtractToFile(reader, 0, Wide(project / "Copy/again.txt").c_str()), ZipOk)
        << "absolute target";
    ZipClose(reader);

    EXPECT_EQ(ReadFile(project / "Out/Game/en/Game.archive"), Bytes("long way down"));
    EXPECT_EQ(ReadFile(project / "Copy/again.txt"), Bytes("long way down"));
}

TEST(ZipPaths, PathsPastTheSystemsLimitAreRefusedAndPathsWithinItReachTheSystem)
{
    TempFolder temp;
    const size_t limit = platform::kMaxPathLength;
    // atLimit passes every length check of the library exactly; pastLimit fails them by one unit.
    const std::u16string atLimit = PathOfLength(temp, limit);
    const std::u16string pastLimit = PathOfLength(temp, limit + 1);
    const std::vector<uint8_t> a = MakeArchive({{u"x.txt", Bytes("x")}});
    WriteFile(temp / "source.txt", "source");

    // The system refuses a file name this long; the library asks it, and says so.
    EXPECT_EQ(ZipCreateArchive(atLimit.c_str(), 0, ZipLocation::FileName, nullptr), nullptr);
    EXPECT_EQ(ZipLastWriterResult.load(), ZipErrNoFile);
    // One unit more and the library refuses the argument itself, without asking the system.
    EXPECT_EQ(ZipCreateArchive(pastLimit.c_str(), 0, ZipLocation::FileName, nullptr), nullptr);
    EXPECT_EQ(ZipLastWriterResult.load(), ZipErrArgs);

    EXPECT_EQ(ZipOpenArchive(atLimit.c_str(), 0, ZipLocation::FileName, nullptr), nullptr);
    EXPECT_EQ(ZipLastReaderResult.load(), ZipErrNoFile);
    EXPECT_EQ(ZipOpenArchive(pastLimit.c_str(), 0, ZipLocation::FileName, nullptr), nullptr);
    EXPECT_EQ(ZipLastReaderResult.load(), ZipErrArgs);

    // An in-memory writer of 64 KiB, so only the source path given to ZipAddFromFile is under
    // test.
    ZipHandle* writer = ZipCreateArchive(nullptr, 1 << 16, ZipLocation::Memory, nullptr);
    EXPECT_EQ(ZipAddFromFile(writer, u"s.txt", atLimit.c_str()), ZipErrNoFile);
    EXPECT_EQ(ZipAddFromFile(writer, u"s.txt", pastLimit.c_str()), ZipErrArgs);
    EXPECT_EQ(ZipClose(writer), ZipOk);

    ZipHandle* reader =
        ZipOpenArchive(a.data(), static_cast<uint32_t>(a.size()), ZipLocation::Memory, nullptr);
    ASSERT_NE(reader, nullptr);
    // Extraction targets split the same way: the system refuses atLimit, the library refuses
    // pastLimit.
    EXPECT_EQ(ZipExtractToFile(reader, 0, atLimit.c_str()), ZipErrNoFile);
    EXPECT_EQ(ZipExtractToFile(reader, 0, pastLimit.c_str()), ZipErrArgs);
    // The folder counts with the separator appended to it.
    EXPECT_EQ(ZipSetExtractFolder(reader, PathOfLength(temp, limit - 1).c_str()), ZipOk);
    // limit units plus the appended separator make limit + 1, one past the limit.
    EXPECT_EQ(ZipSetExtractFolder(reader, atLimit.c_str()), ZipErrArgs);
    EXPECT_EQ(ZipSetExtractFolder(reader, pastLimit.c_str()), ZipErrArgs);
    // Folder and relative target together past the limit, each well within it.
    const std::u16string folder = PathOfLength(temp, limit - 100);
    // With its separator this folder is limit - 99 units; a 100-unit target then gives limit + 1,
    // and the 101-unit folder target gives limit + 2.
    ASSERT_EQ(ZipSetExtractFolder(reader, folder.c_str()), ZipOk);
    EXPECT_EQ(ZipExtractToFile(reader, 0, std::u16string(100, u'n').c_str()), ZipErrArgs);
    EXPECT_EQ(ZipExtractToFile(reader, 0, (std::u16string(100, u'd') + u"/").c_str()), ZipErrArgs)
        << "a folder target too";
    ZipClose(reader);
    // None of the refused calls left anything behind: only the source file remains below the
    // temporary folder.
    EXPECT_EQ(FilesBelow(temp.Path()), (std::vector<std::string>{"source.txt"}));
}

TEST(ZipPaths, MemberNamesKeepTheirLimitWhateverThePaths)
{
    TempFolder temp;
    const std::filesystem::path project = DeepProject(temp);
    WriteFile(project / "Game.archive", "archive");
    const std::u16string source = Wide(project / "Game.archive");
    ZipHandle* writer =
        ZipCreateArchive(Wide(project / "Names.zip").c_str(), 0, ZipLocation::FileName, nullptr);
    ASSERT_NE(writer, nullptr);
    // The 4 units of "dir/" plus ZipMaxPath - 5 give ZipMaxPath - 1 units, the longest name that
    // fits with its terminator; tooLong has ZipMaxPath units.
    const std::u16string longest = u"dir/" + std::u16string(ZipMaxPath - 5, u'n');
    const std::u16string tooLong = longest + u"n";
    EXPECT_EQ(ZipAddFromFile(writer, longest.c_str(), source.c_str()), ZipOk);
    EXPECT_EQ(ZipAddFromFile(writer, tooLong.c_str(), source.c_str()), ZipErrArgs);
    ASSERT_EQ(ZipCloseWriter(writer), ZipOk);

    ZipHandle* reader =
        ZipOpenArchive(Wide(project / "Names.zip").c_str(), 0, ZipLocation::FileName, nullptr);
    ASSERT_NE(reader, nullptr);
    int32_t index = -1;
    EXPECT_EQ(ZipFindEntry(reader, longest.c_str(), false, &index, nullptr), ZipErrNotFound)
        << "names of 256 bytes or more never match";
    // A name looked up is refused outright once it reaches ZipMaxPath units.
    EXPECT_EQ(ZipFindEntry(reader, tooLong.c_str(), false, &index, nullptr), ZipErrArgs);
    ZipEntryInfo entry{};
    ASSERT_EQ(ZipGetEntry(reader, 0, &entry), ZipOk);
    // GetEntry still returns the whole name, so the member is there and only the lookup by name
    // skips it.
    EXPECT_EQ(std::u16string(entry.name), longest);
    ZipClose(reader);
}

} // namespace
} // namespace parlo::zip
