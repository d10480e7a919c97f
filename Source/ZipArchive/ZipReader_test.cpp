// Reader behaviour: names, chunked extraction, passwords, end-record search, extraction to files.

#include "ZipArchive/EntryName.h"
#include "ZipArchive/Platform/ZipPlatform.h"
#include "ZipArchive/TextCodec.h"
#include "ZipArchive/Zip.h"
#include "ZipArchive/Testing/ZipTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace parlo::zip
{
namespace
{

using namespace testing;

// Opens archive bytes held in memory; the bytes must outlive the handle.
ZipHandle* OpenMemory(const std::vector<uint8_t>& a, const char* password = nullptr)
{
    // The size is passed as a 32-bit count, and a null password opens the archive without one.
    return ZipOpenArchive(a.data(), static_cast<uint32_t>(a.size()), ZipLocation::Memory, password);
}

std::string NameOf(const ZipEntryInfo& e)
{
    // Each UTF-16 unit is narrowed to one char, so the result matches only for ASCII names, which
    // is all the tests compare it against.
    return std::string(e.name, e.name + std::char_traits<char16_t>::length(e.name));
}

// Reads a whole member through the chunked memory extraction.
ZipResult ReadAll(ZipHandle* zip, int index, std::vector<uint8_t>* out, uint32_t chunk = 4096)
{
    // One reusable block per call; every extraction call overwrites it from the start.
    std::vector<uint8_t> block(chunk);
    ZipEntryInfo entry{};
    ZipResult result = ZipGetEntry(zip, index, &entry);
    if (result != ZipOk)
    {
        return result;
    }
    // The last call fills only the remainder of the member. Counting down from the entry's size
    // tells how much of that final block is data.
    size_t left = entry.uncompressedSize;
    for (;;)
    {
        result = ZipExtractToMemory(zip, index, block.data(), chunk);
        // Any result other than ZipOk or ZipMore ends the read, so password, CRC and inflate
        // failures reach the caller unchanged.
        if (result != ZipOk && result != ZipMore)
        {
            return result;
        }
        // For example, a 3000-byte member with the default 4096 chunk finishes in one call that
        // returns ZipOk, and only 3000 of the 4096 bytes are kept.
        const size_t got = std::min<size_t>(left, chunk);
        out->insert(out->end(), block.begin(), block.begin() + static_cast<long>(got));
        left -= got;
        // ZipOk marks the block that held the member's end. ZipMore means another call continues
        // where this one stopped.
        if (result == ZipOk)
        {
            return ZipOk;
        }
    }
}

// A raw name as stored in an archive, paired with the name the reader should report for it.
struct NameCase
{
    std::u16string stored;
    std::u16string expected;
};

TEST(ZipReader, SanitisesNames)
{
    // Drive prefixes and leading slashes are dropped, and both slash kinds act as separators. A
    // ".." removes the component before it and is dropped at the top. So "a/../../b" loses "a" and
    // then the extra "..", leaving "b". A ".." inside a component, as in "a..b", is kept.
    const NameCase cases[] = {
        {u"C:\\evil.txt", u"evil.txt"},
        {u"/abs/x", u"abs/x"},
        {u"a/../../b", u"b"},
        {u"../x", u"x"},
        {u"..\\..\\y", u"y"},
        {u"//server/share", u"server/share"},
        {u"ok/name.txt", u"ok/name.txt"},
        {u"x/..\\z", u"z"},
        {u"C:/../D:\\../w", u"w"},
        {u"a..b/c", u"a..b/c"},
    };
    for (const NameCase& c : cases)
    {
        EXPECT_EQ(SanitiseEntryName(c.stored), c.expected);
    }
}

TEST(ZipReader, EntryNamesAreSanitisedAndCountComesWithIndexMinusOne)
{
    // Each name carries a prefix the sanitiser strips: a drive in one, a leading slash in the
    // other.
    const std::vector<uint8_t> a = MakeArchive({{u"C:\\evil.txt", Bytes("1")}, {u"/abs/x", Bytes("2")}});
    ZipHandle* zip = OpenMemory(a);
    ASSERT_NE(zip, nullptr);
    ZipEntryInfo e{};
    // Index -1 is not a member: it returns the member count in e.index and an empty name.
    EXPECT_EQ(ZipGetEntry(zip, -1, &e), ZipOk);
    EXPECT_EQ(e.index, 2);
    EXPECT_EQ(e.name[0], 0);
    EXPECT_EQ(ZipGetEntry(zip, 0, &e), ZipOk);
    EXPECT_EQ(NameOf(e), "evil.txt");
    EXPECT_EQ(e.index, 0);
    EXPECT_EQ(e.uncompressedSize, 1u);
    EXPECT_EQ(ZipGetEntry(zip, 1, &e), ZipOk);
    EXPECT_EQ(NameOf(e), "abs/x");
    // Valid indices run from 0 to count - 1. Here 2 equals the count and -2 is below the -1 query,
    // so both are refused, as is a null handle.
    EXPECT_EQ(ZipGetEntry(zip, 2, &e), ZipErrArgs);
    EXPECT_EQ(ZipGetEntry(zip, -2, &e), ZipErrArgs);
    EXPECT_EQ(ZipGetEntry(nullptr, 0, &e), ZipErrArgs);
    ZipClose(zip);
}

TEST(ZipReader, StoredNamesComeBackUnchanged)
{
    const std::vector<uint8_t> a =
        MakeArchive({{u"Game/../../x", Bytes("1")}, {u"Game/de/Game.archive", Bytes("2")}});
    ZipHandle* zip = OpenMemory(a);
    ASSERT_NE(zip, nullptr);
    char16_t name[ZipMaxPath];
    // ZipGetStoredName gives the name exactly as stored, without the sanitising ZipGetEntry
    // applies (compare index 0 against the check at 121).
    EXPECT_EQ(ZipGetStoredName(zip, 1, name), ZipOk);
    EXPECT_EQ(std::u16string(name), u"Game/de/Game.archive");
    EXPECT_EQ(ZipGetStoredName(zip, 0, name), ZipOk);
    EXPECT_EQ(std::u16string(name), u"Game/../../x");
    ZipEntryInfo e{};
    EXPECT_EQ(ZipGetEntry(zip, 0, &e), ZipOk);
    EXPECT_EQ(NameOf(e), "x");
    EXPECT_EQ(ZipGetStoredName(zip, 2, name), ZipErrArgs);
    // On a refused index the output buffer is still set to an empty string.
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(ZipGetStoredName(zip, -1, name), ZipErrArgs);
    EXPECT_EQ(ZipGetStoredName(zip, 0, nullptr), ZipErrArgs);
    EXPECT_EQ(ZipGetStoredName(nullptr, 0, name), ZipErrArgs);
    ZipClose(zip);
}

// Names stored as UTF-8, with or without the UTF-8 flag (this library never sets it), read back and
// are found the same on every system. Names in another code page are read as the system reads them:
// on POSIX systems as UTF-8, their stray bytes becoming U+FFFD (Windows: ZipWindows_test.cpp).
TEST(ZipReader, NamesWithAndWithoutTheUtf8Flag)
{
    // The same text in two encodings: UTF-8 bytes as written into the archive, and the UTF-16 form
    // the reader should return.
    const std::string utf8 = "Dossier \xC3\xA9t\xC3\xA9/archive \xC3\xBC";
    const std::u16string wide = u"Dossier \u00E9t\u00E9/archive \u00FC";
    // The first member has no UTF-8 flag and the second has kFlagUtf8Names. Both must decode the
    // same way.
    const std::vector<uint8_t> a = MakeRawArchive({{utf8 + ".txt", "unflagged"},
                                                   {utf8 + ".md", "flagged", false, kFlagUtf8Names},
                                                   {"\x82t\x82.txt", "code page 437"}});
    ZipHandle* zip = OpenMemory(a);
    ASSERT_NE(zip, nullptr);
    const std::u16string expected[] = {wide + u".txt", wide + u".md"};
    // Only the two UTF-8 members are checked here; the third depends on the system and is handled
    // below.
    for (int32_t i = 0; i < 2; ++i)
    {
        ZipEntryInfo e{};
        ASSERT_EQ(ZipGetEntry(zip, i, &e), ZipOk);
        EXPECT_EQ(std::u16string(e.name), expected[i]) << i;
        char16_t stored[ZipMaxPath];
        ASSERT_EQ(ZipGetStoredName(zip, i, stored), ZipOk);
        EXPECT_EQ(std::u16string(stored), expected[i]) << i;
        std::u16string asked = expected[i];
        // Lowering the first letter makes the name differ only by ASCII case. The lookup with true
        // (case-insensitive) must find it, and the exact lookup with false must not.
        asked[0] = u'd';
        int32_t found = -1;
        EXPECT_EQ(ZipFindEntry(zip, asked.c_str(), true, &found, nullptr), ZipOk) << i;
        EXPECT_EQ(found, i);
        EXPECT_EQ(ZipFindEntry(zip, asked.c_str(), false, &found, nullptr), ZipErrNotFound) << i;
    }
#if !defined(_WIN32)
    ZipEntryInfo e{};
    ASSERT_EQ(ZipGetEntry(zip, 2, &e), ZipOk);
    // On this path each stray byte of the third name decodes to U+FFFD.
    EXPECT_EQ(std::u16string(e.name), u"\uFFFDt\uFFFD.txt");
#endif
    ZipClose(zip);
}

TEST(ZipReader, ChunkedExtractionIntoMemory)
{
    // 40000 bytes read in 16384-byte blocks: 16384 + 16384 + 7232 = 40000, so two ZipMore results
    // come before a ZipOk.
    const std::vector<uint8_t> data = SampleBytes(40000, 4, true);
    const std::vector<uint8_t> a = MakeArchive({{u"big", data}});
    ZipHandle* zip = OpenMemory(a);
    std::vector<uint8_t> block(16384);
    std::vector<uint8_t> out;
    EXPECT_EQ(ZipExtractToMemory(zip, 0, block.data(), 16384), ZipMore);
    out.insert(out.end(), block.begin(), block.end());
    EXPECT_EQ(ZipExtractToMemory(zip, 0, block.data(), 16384), ZipMore);
    out.insert(out.end(), block.begin(), block.end());
    // The 0xEE sentinel shows the final call writes only the 7232 remaining bytes and leaves the
    // rest of the block alone.
    std::fill(block.begin(), block.end(), 0xEE);
    EXPECT_EQ(ZipExtractToMemory(zip, 0, block.data(), 16384), ZipOk);
    out.insert(out.end(), block.begin(), block.begin() + 7232);
    EXPECT_EQ(block[7232], 0xEE) << "the last call fills 7232 bytes";
    EXPECT_EQ(out, data);
    // One more call ends the member; the next starts it over.
    EXPECT_EQ(ZipExtractToMemory(zip, 0, block.data(), 16384), ZipOk);
    // After the extra call has closed the member, extraction restarts at byte 0, so the block
    // again equals the first 16384 bytes of data.
    EXPECT_EQ(ZipExtractToMemory(zip, 0, block.data(), 16384), ZipMore);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), data.begin()));
    ZipClose(zip);
}

TEST(ZipReader, PasswordIsCheckedPerMember)
{
    const std::vector<uint8_t> data = SampleBytes(3000, 5, true);
    // A wrong password passes the check byte once in 256 times and then fails on the data instead;
    // over a few archives it must be caught by the check byte at least once, and never succeed.
    int checkByteFailures = 0;
    // Four archives with three wrong passwords each give twelve attempts. At least one must be
    // stopped by the check byte rather than later by the data.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const std::vector<uint8_t> a = MakeArchive({{u"secret.txt", data}}, "right");
        std::vector<uint8_t> out;
        ZipHandle* zip = OpenMemory(a, "right");
        EXPECT_EQ(ReadAll(zip, 0, &out), ZipOk);
        EXPECT_EQ(out, data);
        ZipClose(zip);
        // Wrong passwords include none at all and the empty string.
        for (const char* wrong : {static_cast<const char*>(nullptr), "wrong", ""})
        {
            zip = OpenMemory(a, wrong);
            std::vector<uint8_t> ignored;
            const ZipResult result = ReadAll(zip, 0, &ignored);
            // A wrong key that passes the check byte shows up as an inflate fault or a corrupt
            // member. It never reads successfully.
            EXPECT_TRUE(result == ZipErrPassword || result == ZipBugFlate || result == ZipErrCorrupt)
                << result;
            checkByteFailures += result == ZipErrPassword;
            ZipClose(zip);
        }
    }
    EXPECT_GT(checkByteFailures, 0);
}

TEST(ZipReader, ArchivePrecededByOtherBytesOpens)
{
    const std::vector<uint8_t> data = Bytes("after a prefix");
    // A 5000-byte prefix of 'x' comes before a complete archive; the member must still read back
    // whole.
    std::vector<uint8_t> a(5000, 'x');
    const std::vector<uint8_t> archive = MakeArchive({{u"p.txt", data}});
    a.insert(a.end(), archive.begin(), archive.end());
    ZipHandle* zip = OpenMemory(a);
    ASSERT_NE(zip, nullptr);
    std::vector<uint8_t> out;
    EXPECT_EQ(ReadAll(zip, 0, &out), ZipOk);
    EXPECT_EQ(out, data);
    ZipClose(zip);
}

std::vector<uint8_t> WithComment(std::vector<uint8_t> a, size_t commentLength)
{
    // This works only on an archive that ends with its end record, that is, one with no comment
    // yet. Only the length field is changed, and the comment bytes are appended after it.
    EditEndRecord(a, a.size() - kEndRecordSize,
                  [commentLength](EndRecord& e) { e.commentLength = static_cast<uint16_t>(commentLength); });
    a.insert(a.end(), commentLength, 'c');
    return a;
}

TEST(ZipReader, EndRecordIsSearchedInTheLast65535Bytes)
{
    const std::vector<uint8_t> a = MakeArchive({{u"c.txt", Bytes("comment test")}});
    // A 60000-byte comment keeps the end record well inside the search window.
    const std::vector<uint8_t> commented = WithComment(a, 60000);
    ZipHandle* zip = OpenMemory(commented);
    EXPECT_NE(zip, nullptr);
    ZipClose(zip);
    // 22 + 65513 = 65535 bytes from the record's start to the end still opens; one more does not.
    zip = OpenMemory(WithComment(a, 65513));
    EXPECT_NE(zip, nullptr);
    ZipClose(zip);
    // 22 + 65514 puts the record's start 65536 bytes from the end, outside the search, so opening
    // fails and records ZipErrNoFile.
    EXPECT_EQ(OpenMemory(WithComment(a, 65514)), nullptr);
    EXPECT_EQ(ZipLastReaderResult.load(), ZipErrNoFile);
}

TEST(ZipReader, CentralDirectoryFarLargerThanOneReadOpensWhole)
{
    // 1500 headers and two comments of the largest size make a directory of many reads at opening,
    // with headers lying across the borders between them.
    std::vector<MemberSpec> members;
    for (int i = 0; i < 1500; ++i)
    {
        const std::string name = "folder/member-" + std::to_string(i) + ".txt";
        members.push_back({std::u16string(name.begin(), name.end()), Bytes(name)});
    }
    std::vector<uint8_t> a = MakeArchive(members);
    // Two maximal comments, on members 7 and 1499, stretch the directory at different points. The
    // indices checked below sit on both sides of them.
    a = WithCentralComment(a, 7, 0xFFFF);
    a = WithCentralComment(a, 1499, 0xFFFF);
    TempFolder temp;
    WriteFile(temp / "large.zip", a);
    // Both handles are opened before the loop, one over memory and one over a file, so both read
    // paths parse the same large directory.
    for (ZipHandle* zip :
         {OpenMemory(a), ZipOpenArchive(Wide(temp / "large.zip").c_str(), 0, ZipLocation::FileName, nullptr)})
    {
        ASSERT_NE(zip, nullptr);
        ZipEntryInfo e{};
        ASSERT_EQ(ZipGetEntry(zip, -1, &e), ZipOk);
        ASSERT_EQ(e.index, 1500);
        for (int i : {0, 7, 8, 1000, 1499})
        {
            std::vector<uint8_t> out;
            EXPECT_EQ(ReadAll(zip, i, &out), ZipOk) << i;
            EXPECT_EQ(out, Bytes("folder/member-" + std::to_string(i) + ".txt"));
        }
        ZipClose(zip);
    }
}

TEST(ZipReader, FindEntryFoldsOnlyAsciiLetters)
{
    const std::vector<uint8_t> a =
        MakeArchive({{u"docs/readme.txt", Bytes("r")}, {u"\u00e9t\u00e9.txt", Bytes("e")}});
    ZipHandle* zip = OpenMemory(a);
    // Starting at 7 shows that a failed lookup overwrites the index, and the entry's index, with
    // -1.
    int32_t index = 7;
    ZipEntryInfo e{};
    EXPECT_EQ(ZipFindEntry(zip, u"DOCS/README.TXT", false, &index, &e), ZipErrNotFound);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(e.index, -1);
    EXPECT_EQ(ZipFindEntry(zip, u"DOCS/README.TXT", true, &index, &e), ZipOk);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(NameOf(e), "docs/readme.txt");
    EXPECT_EQ(ZipFindEntry(zip, u"\u00c9T\u00c9.TXT", true, &index, nullptr), ZipErrNotFound);
    EXPECT_EQ(ZipFindEntry(zip, u"\u00e9T\u00e9.TXT", true, &index, nullptr), ZipOk);
    EXPECT_EQ(index, 1);
    ZipClose(zip);
}

TEST(ZipReader, ExtractsToFilesMakingFoldersAndReplacingOldFiles)
{
    TempFolder temp;
    // Four members: a file under folders that must be created, a folder entry (the true field), an
    // empty file, and a short file that replaces a longer existing one.
    const std::vector<uint8_t> a = MakeArchive({{u"sub/dir/file.txt", Bytes("new")},
                                                {u"docs", {}, true},
                                                {u"empty.txt", {}},
                                                {u"old.txt", Bytes("short")}});
    // The existing file is longer than the new content. Reading back "short" shows the file was
    // replaced, not overwritten in place with leftover bytes at the end.
    WriteFile(temp / "out" / "old.txt", "a much longer old content");
    ZipHandle* zip = OpenMemory(a);
    const std::u16string folder = Wide(temp / "out");
    // Relative target names passed to ZipExtractToFile are placed under this folder.
    ASSERT_EQ(ZipSetExtractFolder(zip, folder.c_str()), ZipOk);
    ZipEntryInfo e{};
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(ZipGetEntry(zip, i, &e), ZipOk);
        EXPECT_EQ(ZipExtractToFile(zip, i, e.name), ZipOk) << i;
    }
    ZipClose(zip);
    EXPECT_EQ(ReadFile(temp / "out/sub/dir/file.txt"), Bytes("new"));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "out/docs"));
    EXPECT_EQ(std::filesystem::file_size(temp / "out/empty.txt"), 0u);
    EXPECT_EQ(ReadFile(temp / "out/old.txt"), Bytes("short"));
    // The folder entry does not appear in this list, and the list must hold no file besides the
    // three extracted ones.
    EXPECT_EQ(FilesBelow(temp / "out"),
              (std::vector<std::string>{"empty.txt", "old.txt", "sub/dir/file.txt"}))
        << "no temporary files left";
    // The empty member got the entry's time.
    EXPECT_LE(std::llabs(ModificationTime(temp / "out/empty.txt") - ::time(nullptr)), 5);
}

TEST(ZipReader, EmptyMemberIntoMemoryWritesNothing)
{
    const std::vector<uint8_t> a = MakeArchive({{u"empty", {}}});
    ZipHandle* zip = OpenMemory(a);
    uint8_t block[4] = {9, 9, 9, 9};
    // An empty member finishes on the first call and leaves the buffer's 9s untouched.
    EXPECT_EQ(ZipExtractToMemory(zip, 0, block, 4), ZipOk);
    EXPECT_EQ(block[0], 9);
    ZipClose(zip);
}

TEST(ZipReader, ExtractsToHandle)
{
    TempFolder temp;
    const std::vector<uint8_t> data = SampleBytes(70000, 6, false);
    const std::vector<uint8_t> a = MakeArchive({{u"docs", {}, true}, {u"noise.bin", data}}, "pw");
    ZipHandle* zip = OpenMemory(a, "pw");
    const ZipFileHandle out = platform::CreateForWrite(Wide(temp / "h.out"));
    // Member 0 is a folder entry and adds nothing to the handle, so the output holds only the
    // 70000 bytes of noise.bin.
    EXPECT_EQ(ZipExtractToHandle(zip, 0, out), ZipOk);
    EXPECT_EQ(ZipExtractToHandle(zip, 1, out), ZipOk);
    platform::Close(out);
    ZipClose(zip);
    EXPECT_EQ(ReadFile(temp / "h.out"), data);
}

// A copy of a one-member stored archive whose data has one byte changed: the CRC-32 no longer matches.
std::vector<uint8_t> WithDamagedStoredData(const std::string& content)
{
    std::vector<uint8_t> a = MakeArchive({{u"d.zip", Bytes(content)}});
    // Skips the 30-byte fixed local header and the 5-byte name "d.zip", then flips the lowest bit
    // of the byte that far on, as the description above says.
    a[30 + 5 + 17] ^= 0x01;
    return a;
}

TEST(ZipReader, CrcMismatchIsCorruptForEveryExtractionKindAndLeavesTheOldFile)
{
    TempFolder temp;
    const std::vector<uint8_t> a = WithDamagedStoredData("stored content");
    ZipHandle* zip = OpenMemory(a);
    std::vector<uint8_t> out;
    // Memory, handle and file extraction must each notice the CRC mismatch.
    EXPECT_EQ(ReadAll(zip, 0, &out), ZipErrCorrupt);
    const ZipFileHandle target = platform::CreateForWrite(Wide(temp / "h.out"));
    EXPECT_EQ(ZipExtractToHandle(zip, 0, target), ZipErrCorrupt);
    platform::Close(target);
    WriteFile(temp / "d.zip", "the old file");
    const std::u16string folder = Wide(temp.Path());
    ZipSetExtractFolder(zip, folder.c_str());
    EXPECT_EQ(ZipExtractToFile(zip, 0, u"d.zip"), ZipErrCorrupt);
    EXPECT_EQ(ZipLastReaderResult.load(), ZipErrCorrupt);
    // The existing file with the member's name keeps its content after the failed extraction.
    EXPECT_EQ(ReadFile(temp / "d.zip"), Bytes("the old file"));
    EXPECT_EQ(FilesBelow(temp.Path()), (std::vector<std::string>{"d.zip", "h.out"}));
    ZipClose(zip);
}

TEST(ZipReader, ReadOnlyTargetIsNotReplaced)
{
    TempFolder temp;
    const std::vector<uint8_t> a = MakeArchive({{u"r.txt", Bytes("new")}});
    WriteFile(temp / "r.txt", "old");
    MakeReadOnly(temp / "r.txt");
    ZipHandle* zip = OpenMemory(a);
    ZipSetExtractFolder(zip, Wide(temp.Path()).c_str());
    // A read-only file at the target is reported as ZipErrNoFile and keeps its old content.
    EXPECT_EQ(ZipExtractToFile(zip, 0, u"r.txt"), ZipErrNoFile);
    EXPECT_EQ(ReadFile(temp / "r.txt"), Bytes("old"));
    ZipClose(zip);
}

TEST(ZipReader, RelativeTargetsThatClimbOutAreRefused)
{
    TempFolder temp;
    const std::vector<uint8_t> a = MakeArchive({{u"x", Bytes("x")}});
    ZipHandle* zip = OpenMemory(a);
    ZipSetExtractFolder(zip, Wide(temp / "box").c_str());
    // Each target uses "..", with either separator, to reach above the extract folder, and each is
    // refused as a bad argument before any file is written.
    for (const char16_t* target : {u"../escape", u"sub/../../escape", u"sub\\..\\..\\escape"})
    {
        EXPECT_EQ(ZipExtractToFile(zip, 0, target), ZipErrArgs) << Utf16ToUtf8(target);
    }
    EXPECT_TRUE(FilesBelow(temp.Path()).empty());
    ZipClose(zip);
}

TEST(ZipReader, LocalHeaderThatDisagreesIsCorrupt)
{
    std::vector<uint8_t> a = MakeArchive({{u"m.txt", Bytes("mismatch")}});
    // The local header says stored where the central header says deflated.
    EditLocalHeader(a, 0, [](LocalHeader& h) { h.method = kMethodStored; });
    ZipHandle* zip = OpenMemory(a);
    ZipEntryInfo e{};
    // ZipGetEntry checks the local header as well and reports ZipErrCorrupt for the mismatch.
    EXPECT_EQ(ZipGetEntry(zip, 0, &e), ZipErrCorrupt);
    uint8_t block[16];
    EXPECT_EQ(ZipExtractToMemory(zip, 0, block, sizeof block), ZipBugFlate);
    ZipClose(zip);
}

TEST(ZipReader, TimesComeFromTheExtendedTimestamp)
{
    TempFolder temp;
    WriteFile(temp / "t.txt", "timed");
    // The expectations below read the first number as the access time and the second as the
    // modification time.
    ASSERT_TRUE(SetFileTimes(temp / "t.txt", 1600000000, 1500000000));
    ZipHandle* writer = ZipCreateArchive(Wide(temp / "t.zip").c_str(), 0, ZipLocation::FileName, nullptr);
    ASSERT_EQ(ZipAddFromFile(writer, u"t.txt", Wide(temp / "t.txt").c_str()), ZipOk);
    ZipClose(writer);
    ZipHandle* zip = ZipOpenArchive(Wide(temp / "t.zip").c_str(), 0, ZipLocation::FileName, nullptr);
    ASSERT_NE(zip, nullptr);
    ZipEntryInfo e{};
    ASSERT_EQ(ZipGetEntry(zip, 0, &e), ZipOk);
    // Expected times add 11644473600 to the Unix seconds and multiply by 10^7. For example,
    // 1500000000 becomes 13144473600 × 10^7.
    EXPECT_EQ(e.modificationTime, (1500000000ull + 11644473600ull) * 10000000ull);
    EXPECT_EQ(e.accessTime, (1600000000ull + 11644473600ull) * 10000000ull);
    EXPECT_EQ(e.attributes, 0x20u);
    ZipSetExtractFolder(zip, Wide(temp / "x").c_str());
    ASSERT_EQ(ZipExtractToFile(zip, 0, e.name), ZipOk);
    ZipClose(zip);
    // Extraction restores the stored modification time on the written file, back in Unix seconds.
    EXPECT_EQ(ModificationTime(temp / "x/t.txt"), 1500000000);
}

TEST(ZipReader, OpeningFailuresAndLastResults)
{
    EXPECT_EQ(ZipOpenArchive(u"/nonexistent/archive.zip", 0, ZipLocation::FileName, nullptr), nullptr);
    EXPECT_EQ(ZipLastReaderResult.load(), ZipErrNoFile);
    const uint8_t notZip[] = "this is not an archive at all";
    // sizeof includes the terminator, so 30 bytes of text with no end record are refused with
    // ZipErrNoFile.
    EXPECT_EQ(ZipOpenArchive(notZip, sizeof notZip, ZipLocation::Memory, nullptr), nullptr);
    EXPECT_EQ(ZipLastReaderResult.load(), ZipErrNoFile);
    ZipHandle* writer = ZipCreateArchive(nullptr, 100, ZipLocation::Memory, nullptr);
    // A successful writer close sets the writer's last result to ZipOk, while the reader's last
    // result stays at ZipErrNoFile.
    EXPECT_EQ(ZipCloseWriter(writer), ZipOk);
    char16_t wide[64];
    // ZipRecent reads the reader's result in the wide formatter and the writer's in the narrow
    // one, so the two calls describe different operations.
    ZipDescribeResultWide(ZipRecent, wide, 64);
    EXPECT_EQ(std::u16string(wide), u"Couldn't create/open file");
    char narrow[64];
    ZipDescribeResult(ZipRecent, narrow, 64);
    EXPECT_STREQ(narrow, "Success");
    TestPipe pipe;
    // A pipe cannot seek, so opening from its handle fails with ZipBugSeek.
    EXPECT_EQ(ZipOpenArchive(&pipe.readEnd, 0, ZipLocation::Handle, nullptr), nullptr);
    EXPECT_EQ(ZipLastReaderResult.load(), ZipBugSeek);
}

} // namespace
} // namespace parlo::zip
