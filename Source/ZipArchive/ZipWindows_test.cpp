// The library on Windows: paths with spaces and non-ASCII letters through every file operation,
// member names in the OEM code page, and names the system would take as devices. Built only for
// Windows (under Wine in the windows preset).

#include "ZipArchive/Platform/ZipPlatform.h"
#include "ZipArchive/TextCodec.h"
#include "ZipArchive/Zip.h"
#include "ZipArchive/Testing/ZipTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <windows.h>

namespace parlo::zip
{
namespace
{

using namespace testing;
namespace fs = std::filesystem;

// 100-nanosecond units since 1601, as entries give times.
uint64_t FileTimeOfUnix(int64_t unixSeconds)
{
    return static_cast<uint64_t>(unixSeconds + 11644473600LL) * 10000000ULL;
}

// Every file operation of the library on paths like "C:\...\Dossier été\archive ü.zip": create an
// archive, add from a path and from a handle, open from a path and from a handle, read the members'
// times, extract below a folder it makes, to an absolute target and to a handle, and, when a member
// fails, remove the temporary file (read-only, like the member) again.
TEST(ZipWindowsPaths, SpacesAndNonAsciiLettersThroughEveryFileOperation)
{
    TempFolder temp;
    const fs::path folder = temp.Path() / u8"Dossier \u00e9t\u00e9";
    const fs::path source = folder / u8"Quelle \u00e4 \u00df.txt";
    const fs::path locked = folder / u8"verrouill\u00e9.txt";
    const std::string content = "contenu du dossier";
    WriteFile(source, content);
    WriteFile(locked, "lecture seule");
    MakeReadOnly(locked);

    for (const char* password : {static_cast<const char*>(nullptr), "mot de passe"})
    {
        SCOPED_TRACE(password != nullptr ? "with a password" : "without a password");
        // Reading the file may move its access time on: set again for each round.
        ASSERT_TRUE(SetFileTimes(source, 1600000000, 1500000000));
        const fs::path archive = folder / u8"archive \u00fc.zip";
        ZipHandle* writer = ZipCreateArchive(Wide(archive).c_str(), 0, ZipLocation::FileName, password);
        ASSERT_NE(writer, nullptr) << ZipLastWriterResult.load();
        EXPECT_EQ(
            ZipAddFromFile(writer, u"Sous-dossier \u00e9/Quelle \u00e4 \u00df.txt", Wide(source).c_str()),
            ZipOk);
        EXPECT_EQ(ZipAddFromFile(writer, u"verrouill\u00e9.txt", Wide(locked).c_str()), ZipOk);
        const ZipFileHandle opened = platform::OpenForRead(Wide(source));
        ASSERT_TRUE(platform::IsValidFile(opened));
        EXPECT_EQ(ZipAddFromHandle(writer, u"poign\u00e9e.txt", opened, 0), ZipOk);
        platform::Close(opened);
        ASSERT_EQ(ZipCloseWriter(writer), ZipOk);

        ZipHandle* reader = ZipOpenArchive(Wide(archive).c_str(), 0, ZipLocation::FileName, password);
        ASSERT_NE(reader, nullptr) << ZipLastReaderResult.load();
        const fs::path out = temp.Path() / u8"Sortie \u00f1";
        ASSERT_EQ(ZipSetExtractFolder(reader, Wide(out).c_str()), ZipOk);
        ZipEntryInfo entry{};
        ASSERT_EQ(ZipGetEntry(reader, 0, &entry), ZipOk);
        EXPECT_EQ(std::u16string(entry.name), u"Sous-dossier \u00e9/Quelle \u00e4 \u00df.txt");
        EXPECT_EQ(entry.modificationTime, FileTimeOfUnix(1500000000));
        EXPECT_EQ(entry.accessTime, FileTimeOfUnix(1600000000));
        EXPECT_EQ(ZipExtractToFile(reader, 0, entry.name), ZipOk);
        ASSERT_EQ(ZipGetEntry(reader, 1, &entry), ZipOk);
        EXPECT_EQ(entry.attributes & 0x01u, 0x01u) << "read-only";
        EXPECT_EQ(ZipExtractToFile(reader, 1, entry.name), ZipOk);
        const fs::path absolute = temp.Path() / u8"Copie \u00e7" / u8"\u00e9crit.txt";
        EXPECT_EQ(ZipExtractToFile(reader, 2, Wide(absolute).c_str()), ZipOk);
        const fs::path handled = temp.Path() / u8"par poign\u00e9e \u00f6.txt";
        const ZipFileHandle target = platform::CreateForWrite(Wide(handled));
        ASSERT_TRUE(platform::IsValidFile(target));
        EXPECT_EQ(ZipExtractToHandle(reader, 2, target), ZipOk);
        platform::Close(target);
        ZipClose(reader);

        const fs::path extracted = out / u8"Sous-dossier \u00e9" / u8"Quelle \u00e4 \u00df.txt";
        EXPECT_EQ(ReadFile(extracted), Bytes(content));
        EXPECT_EQ(ModificationTime(extracted), 1500000000);
        EXPECT_EQ(ReadFile(out / u8"verrouill\u00e9.txt"), Bytes("lecture seule"));
        EXPECT_EQ(platform::GetPathKind(Wide(out / u8"verrouill\u00e9.txt")),
                  platform::PathKind::ReadOnlyFile);
        EXPECT_EQ(ReadFile(absolute), Bytes(content));
        EXPECT_EQ(ReadFile(handled), Bytes(content));

        // Opened on a handle; a member that fails (a wrong password, or damaged data) leaves no file.
        const ZipFileHandle archiveFile = platform::OpenForRead(Wide(archive));
        ASSERT_TRUE(platform::IsValidFile(archiveFile));
        reader = ZipOpenArchive(&archiveFile, 0, ZipLocation::Handle, password != nullptr ? "faux" : nullptr);
        ASSERT_NE(reader, nullptr) << ZipLastReaderResult.load();
        ASSERT_EQ(ZipGetEntry(reader, -1, &entry), ZipOk);
        EXPECT_EQ(entry.index, 3);
        const fs::path failed = temp.Path() / u8"\u00c9chec";
        ASSERT_EQ(ZipSetExtractFolder(reader, Wide(failed).c_str()), ZipOk);
        if (password != nullptr)
        {
            EXPECT_NE(ZipExtractToFile(reader, 1, u"verrouill\u00e9.txt"), ZipOk);
            EXPECT_TRUE(FilesBelow(failed).empty()) << "the read-only temporary file is removed";
        }
        ZipClose(reader);
        platform::Close(archiveFile);

        fs::permissions(out / u8"verrouill\u00e9.txt", fs::perms::owner_write, fs::perm_options::add);
        fs::remove_all(out);
        fs::remove_all(failed);
    }
}

// What each stored name reads as, with the system's OEM code page 437 or 850 (the same bytes for
// these letters): names in the OEM code page without the UTF-8 flag, as Windows archivers write them;
// UTF-8 without the flag, as this library writes them; UTF-8 with the flag.
TEST(ZipWindowsNames, NamesWithoutTheUtf8FlagAreReadInTheOemCodePage)
{
    const UINT codePage = ::GetOEMCP();
    if (codePage != 437 && codePage != 850)
    {
        GTEST_SKIP() << "the OEM code page is " << codePage
                     << "; these names are written for 437 and 850 (under Wine the locale chooses it: "
                        "C.UTF-8 gives 437, de_DE.UTF-8 gives 850)";
    }
    struct Case
    {
        std::string stored;
        uint16_t flags;
        std::u16string expected;
    };
    const Case cases[] = {
        {"\x82t\x82/\x81"
         "ber \x8E.txt",
         0, u"\u00e9t\u00e9/\u00fcber \u00c4.txt"},
        {"\xE1\x82 \x94\x87.txt", 0, u"\u00df\u00e9 \u00f6\u00e7.txt"},
        {"\xC3\xA9t\xC3\xA9/\xC3\xBC"
         "ber \xC3\x84.md",
         0, u"\u00e9t\u00e9/\u00fcber \u00c4.md"},
        {"\xC3\x9F\xC3\xA9.md", kFlagUtf8Names, u"\u00df\u00e9.md"},
        {"Game/de/Game.archive", 0, u"Game/de/Game.archive"},
    };
    std::vector<RawMember> members;
    for (const Case& c : cases)
    {
        members.push_back({c.stored, "data", false, c.flags});
    }
    const std::vector<uint8_t> a = MakeRawArchive(members);
    ZipHandle* zip = ZipOpenArchive(a.data(), static_cast<uint32_t>(a.size()), ZipLocation::Memory, nullptr);
    ASSERT_NE(zip, nullptr);
    TempFolder temp;
    ASSERT_EQ(ZipSetExtractFolder(zip, Wide(temp.Path()).c_str()), ZipOk);
    std::vector<std::string> files;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i)
    {
        const std::u16string& expected = cases[i].expected;
        SCOPED_TRACE(Utf16ToUtf8(expected));
        ZipEntryInfo entry{};
        ASSERT_EQ(ZipGetEntry(zip, i, &entry), ZipOk);
        EXPECT_EQ(std::u16string(entry.name), expected);
        char16_t stored[ZipMaxPath];
        ASSERT_EQ(ZipGetStoredName(zip, i, stored), ZipOk);
        EXPECT_EQ(std::u16string(stored), expected);
        int32_t found = -1;
        EXPECT_EQ(ZipFindEntry(zip, expected.c_str(), false, &found, nullptr), ZipOk);
        EXPECT_EQ(found, i);
        std::u16string upper = expected;
        for (char16_t& c : upper)
        {
            c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
        }
        EXPECT_EQ(ZipFindEntry(zip, upper.c_str(), true, &found, nullptr), ZipOk);
        EXPECT_EQ(found, i);
        EXPECT_EQ(ZipFindEntry(zip, upper.c_str(), false, &found, nullptr), ZipErrNotFound);
        EXPECT_EQ(ZipExtractToFile(zip, i, entry.name), ZipOk);
        files.push_back(Utf16ToUtf8(expected));
    }
    ZipClose(zip);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(FilesBelow(temp.Path()), files);
}

// Names the system takes as devices, and parts ending in a dot, which most programs could not open:
// extraction refuses them like a file it cannot create and writes nothing for them. A single dot
// at the end of a folder's name is dropped, as the system drops it from every path.
TEST(ZipWindowsPaths, DeviceNamesAndPartsEndingInDotsAreRefused)
{
    struct Case
    {
        std::u16string name;
        ZipResult result;
    };
    const Case cases[] = {
        {u"nul.txt", ZipErrNoFile},
        {u"sub/COM1", ZipErrNoFile},
        {u"aux.tar.gz", ZipErrNoFile},
        {u"dir../x.txt", ZipErrNoFile},
        {u"..../up", ZipErrNoFile},
        {u"dir./kept.txt", ZipOk},
        {u"ok.txt", ZipOk},
    };
    std::vector<MemberSpec> members;
    for (const Case& c : cases)
    {
        members.push_back({c.name, Bytes("payload")});
    }
    const std::vector<uint8_t> a = MakeArchive(members);
    TempFolder temp;
    ZipHandle* zip = ZipOpenArchive(a.data(), static_cast<uint32_t>(a.size()), ZipLocation::Memory, nullptr);
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(ZipSetExtractFolder(zip, Wide(temp.Path()).c_str()), ZipOk);
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i)
    {
        ZipEntryInfo entry{};
        ASSERT_EQ(ZipGetEntry(zip, i, &entry), ZipOk);
        EXPECT_EQ(ZipExtractToFile(zip, i, entry.name), cases[i].result) << Utf16ToUtf8(cases[i].name);
    }
    ZipClose(zip);
    EXPECT_EQ(FilesBelow(temp.Path()), (std::vector<std::string>{"dir/kept.txt", "ok.txt"}));

    EXPECT_EQ(ZipCreateArchive(Wide(temp.Path() / "con.zip").c_str(), 0, ZipLocation::FileName, nullptr),
              nullptr);
    EXPECT_EQ(ZipLastWriterResult.load(), ZipErrNoFile);
}

} // namespace
} // namespace parlo::zip
