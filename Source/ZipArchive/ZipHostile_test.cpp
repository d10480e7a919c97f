// Hostile, truncated and corrupt archives: nothing is written outside the extraction folder, and
// damaged input gives result codes, never a crash.

#include "ZipArchive/Zip.h"
#include "ZipArchive/Testing/ZipTestSupport.h"
#include "ZipArchive/fuzz/ReaderFuzzBody.h"

#include <gtest/gtest.h>

#include <random>

namespace parlo::zip
{
namespace
{

using namespace testing;

// Every name here tries to reach outside the target folder, using parent steps, absolute paths,
// drive letters or a server share. The two folder entries try the same.
TEST(ZipHostile, NothingIsWrittenOutsideTheExtractionFolder)
{
    TempFolder temp;
    const std::u16string names[] = {
        u"../x",
        u"C:\\evil.txt",
        u"/abs/x",
        u"a/../../b",
        u"..",
        u"a/..",
        u"..\\..\\y",
        u"sub/../../../z",
        u"./../dot",
        u"D:../drive",
        u"\\\\server\\share\\f",
        u"ok/../../../../etc/passwd",
        u"../",
        u"....//up",
    };
    std::vector<MemberSpec> members;
    for (const std::u16string& name : names)
    {
        members.push_back({name, Bytes("payload")});
    }
    members.push_back({u"../evil_dir", {}, true});
    members.push_back({u"/abs_dir", {}, true});
    // Members are written in order, so index i in the reader matches position i in members.
    const std::vector<uint8_t> a = MakeArchive(members);

    // The box sits two levels below temp, so a member that climbs one or two levels still lands
    // inside temp, where the checks below can see it.
    const std::filesystem::path box = temp / "deep/box";
    std::filesystem::create_directories(box);
    ZipHandle* zip = ZipOpenArchive(a.data(), static_cast<uint32_t>(a.size()), ZipLocation::Memory, nullptr);
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(ZipSetExtractFolder(zip, Wide(box).c_str()), ZipOk);
    ZipEntryInfo count{};
    // Index -1 fills only the count, in count.index, which is used here as the number of members.
    ZipGetEntry(zip, -1, &count);
    ASSERT_EQ(count.index, static_cast<int>(members.size()));
    for (int i = 0; i < count.index; ++i)
    {
        ZipEntryInfo e{};
        ASSERT_EQ(ZipGetEntry(zip, i, &e), ZipOk);
        // Each member is extracted under the name the reader reports for it. Refusal with
        // ZipErrArgs or ZipErrNoFile is acceptable, as long as nothing lands outside the box.
        const ZipResult r = ZipExtractToFile(zip, i, e.name);
        EXPECT_TRUE(r == ZipOk || r == ZipErrArgs || r == ZipErrNoFile) << i << " gave " << r;
    }
    ZipClose(zip);
    for (const std::string& file : FilesBelow(temp.Path()))
    {
        // rfind with position 0 is a starts-with test: the path must begin with deep/box/.
        EXPECT_EQ(file.rfind("deep/box/", 0), 0u) << file << " escaped";
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.Path()))
    {
        const std::string relative = std::filesystem::relative(entry.path(), temp.Path()).generic_string();
        // The folder walk also sees folders. "deep" itself is allowed because it is the box's
        // parent.
        EXPECT_TRUE(relative == "deep" || relative.rfind("deep/box", 0) == 0) << relative << " escaped";
    }
    // These three show the extracted names with their parent steps, drive and leading separators
    // removed: "../x" ends as x, "C:\evil.txt" as evil.txt, and "ok/../../../../etc/passwd" as
    // etc/passwd inside the box.
    EXPECT_EQ(ReadFile(box / "x"), Bytes("payload"));
    EXPECT_EQ(ReadFile(box / "evil.txt"), Bytes("payload"));
    EXPECT_EQ(ReadFile(box / "etc/passwd"), Bytes("payload"));
}

// Holds a folder entry, two members with data and an empty member. When the password is not null,
// the same members are written encrypted.
std::vector<uint8_t> SampleArchive(const char* password)
{
    return MakeArchive({{u"docs", {}, true},
                        {u"docs/a.txt", SampleBytes(3000, 7, true)},
                        {u"b.zip", SampleBytes(500, 8, false)},
                        {u"empty", {}}},
                       password);
}

TEST(ZipHostile, EveryTruncationGivesCodesNotCrashes)
{
    for (const char* password : {static_cast<const char*>(nullptr), "password"})
    {
        const std::vector<uint8_t> a = SampleArchive(password);
        // Lengths run from 0 to the full size inclusive, so both the empty input and the whole
        // archive are read.
        for (size_t length = 0; length <= a.size(); ++length)
        {
            // A fresh copy of exactly `length` bytes, so that reading past it is caught by sanitizers.
            const std::vector<uint8_t> cut(a.begin(), a.begin() + static_cast<long>(length));
            fuzz::RunReaderOnce(cut.data(), cut.size());
        }
        // Cut from the front too: the end record then points before the data.
        for (size_t skip = 1; skip < a.size(); skip += 7)
        {
            const std::vector<uint8_t> cut(a.begin() + static_cast<long>(skip), a.end());
            fuzz::RunReaderOnce(cut.data(), cut.size());
        }
    }
}

TEST(ZipHostile, CorruptBytesGiveCodesNotCrashes)
{
    // A fixed seed makes every round repeat the same damage from run to run.
    std::mt19937 random(12345);
    for (const char* password : {static_cast<const char*>(nullptr), "password"})
    {
        const std::vector<uint8_t> a = SampleArchive(password);
        for (int round = 0; round < 3000; ++round)
        {
            std::vector<uint8_t> damaged = a;
            // Each round overwrites 1 to 4 bytes of a fresh copy, so damage never builds up across
            // rounds. A new byte may equal the old one.
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int f = 0; f < flips; ++f)
            {
                damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
            }
            fuzz::RunReaderOnce(damaged.data(), damaged.size());
        }
    }
}

TEST(ZipHostile, SizeClaimLargerThanTheDataEndsAsDamagedAndLeavesNoFile)
{
    TempFolder temp;
    // The 100000000 bytes claimed below are far more than the 2000 bytes the stream holds.
    std::vector<uint8_t> a = MakeArchive({{u"bomb.txt", SampleBytes(2000, 9, true)}});
    // Claim 100 MB in both headers: the stream ends long before.
    EditLocalHeader(a, 0, [](LocalHeader& h) { h.uncompressedSize = 100000000; });
    // The central header is edited too, so the two headers agree and only the data contradicts the
    // claim.
    EditCentralHeader(a, CentralLayoutOf(a).headers[0],
                      [](CentralHeader& h) { h.uncompressedSize = 100000000; });
    ZipHandle* zip = ZipOpenArchive(a.data(), static_cast<uint32_t>(a.size()), ZipLocation::Memory, nullptr);
    ZipSetExtractFolder(zip, Wide(temp.Path()).c_str());
    // Running out of compressed data gives ZipBugFlate, and the check below shows that no partial
    // output file is left behind.
    EXPECT_EQ(ZipExtractToFile(zip, 0, u"bomb.txt"), ZipBugFlate);
    ZipClose(zip);
    EXPECT_TRUE(FilesBelow(temp.Path()).empty());
}

// One way of damaging the central directory of a three-member archive.
struct DirectoryDamage
{
    const char* what;
    // Damages the archive in place. The layout passed in gives the offsets of the undamaged
    // archive.
    void (*apply)(std::vector<uint8_t>& archive, const CentralLayout& layout);
};

const DirectoryDamage kDirectoryDamages[] = {
    {"the second header lacks its signature",
     [](std::vector<uint8_t>& a, const CentralLayout& l) { a[l.headers[1]] = 'X'; }},
    {"the end record counts one header more than there is",
     [](std::vector<uint8_t>& a, const CentralLayout& l)
     {
         EditEndRecord(a, l.end,
                       [](EndRecord& e)
                       {
                           e.entriesOnDisk = 4;
                           e.entriesTotal = 4;
                       });
     }},
    {"the last header's extra field runs past the directory's stated size",
     [](std::vector<uint8_t>& a, const CentralLayout& l)
     { EditCentralHeader(a, l.headers[2], [](CentralHeader& h) { ++h.extraLength; }); }},
    {"the last header is cut short after its fixed part",
     [](std::vector<uint8_t>& a, const CentralLayout& l)
     {
         // cut is the size of the last header's name, extra field and comment. The end record then
         // moves back by cut bytes, so it is found again at size minus kEndRecordSize.
         const size_t cut = l.end - (l.headers[2] + kCentralHeaderSize);
         a.erase(a.begin() + static_cast<long>(l.headers[2] + kCentralHeaderSize),
                 a.begin() + static_cast<long>(l.end));
         EditEndRecord(a, a.size() - kEndRecordSize,
                       [cut](EndRecord& e) { e.centralDirectorySize -= static_cast<uint32_t>(cut); });
     }},
    {"a header names a local header inside the central directory",
     [](std::vector<uint8_t>& a, const CentralLayout& l)
     {
         EditCentralHeader(a, l.headers[1],
                           [&l](CentralHeader& h)
                           { h.localHeaderOffset = static_cast<uint32_t>(l.headers[0]); });
     }},
    {"a header names a local header whose fixed part reaches into the central directory",
     [](std::vector<uint8_t>& a, const CentralLayout& l)
     {
         EditCentralHeader(a, l.headers[0],
                           [&l](CentralHeader& h)
                           { h.localHeaderOffset = static_cast<uint32_t>(l.headers[0] - 29); });
     }},
    {"a header names a local header beyond the archive", [](std::vector<uint8_t>& a, const CentralLayout& l)
     { EditCentralHeader(a, l.headers[2], [](CentralHeader& h) { h.localHeaderOffset = 0xFFFFFF00u; }); }},
};

TEST(ZipHostile, ArchiveWhoseCentralDirectoryCannotBeReadIsRefusedAtOpening)
{
    TempFolder temp;
    const std::vector<uint8_t> sound = MakeArchive(
        {{u"a.txt", Bytes("first")}, {u"b.txt", SampleBytes(3000, 3, true)}, {u"c.txt", Bytes("third")}});
    ASSERT_EQ(ReadMembers(std::string(sound.begin(), sound.end()), nullptr).size(), 3u)
        << "the sound one opens";
    for (const DirectoryDamage& damage : kDirectoryDamages)
    {
        SCOPED_TRACE(damage.what);
        std::vector<uint8_t> a = sound;
        damage.apply(a, CentralLayoutOf(sound));
        // Reset before each open, so the check below sees the value this open set and not one left
        // from an earlier call.
        ZipLastReaderResult.store(ZipOk);
        EXPECT_EQ(ZipOpenArchive(a.data(), static_cast<uint32_t>(a.size()), ZipLocation::Memory, nullptr),
                  nullptr);
        EXPECT_EQ(ZipLastReaderResult.load(), ZipErrNoFile);

        WriteFile(temp / "damaged.zip", a);
        ZipLastReaderResult.store(ZipOk);
        // File-name opening must refuse the same damage that memory opening refuses.
        EXPECT_EQ(ZipOpenArchive(Wide(temp / "damaged.zip").c_str(), 0, ZipLocation::FileName, nullptr),
                  nullptr);
        EXPECT_EQ(ZipLastReaderResult.load(), ZipErrNoFile);
    }
}

TEST(ZipHostile, AStoredNameWithANulInsideNeverEqualsItsSafeName)
{
    // The stored name is "\0:" followed by three bytes: read as text it is empty, while its safe
    // name (the drive-like "\0:" dropped) is not, so a caller comparing the two refuses the member.
    const std::vector<uint8_t> input =
        ReadFile(std::filesystem::path(PARLO_ZIP_REGRESSIONS) / "name-with-leading-nul.zip");
    ZipHandle* zip =
        ZipOpenArchive(input.data(), static_cast<uint32_t>(input.size()), ZipLocation::Memory, nullptr);
    ASSERT_NE(zip, nullptr);
    ZipEntryInfo entry{};
    ASSERT_EQ(ZipGetEntry(zip, 0, &entry), ZipOk);
    char16_t stored[ZipMaxPath];
    // ZipGetStoredName fills a ZipMaxPath buffer with the name as stored, before the safe name is
    // derived.
    ASSERT_EQ(ZipGetStoredName(zip, 0, stored), ZipOk);
    EXPECT_NE(std::u16string_view(stored), std::u16string_view(entry.name));
    ZipClose(zip);
}

TEST(ZipHostile, SavedFuzzInputsStillPass)
{
    const std::filesystem::path folder = PARLO_ZIP_REGRESSIONS;
    size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        // Every file in the regression folder except its README is replayed as reader input.
        if (entry.is_regular_file() && entry.path().filename() != "README.md")
        {
            const std::vector<uint8_t> input = ReadFile(entry.path());
            fuzz::RunReaderOnce(input.data(), input.size());
            ++replayed;
        }
    }
    // Guards against the test passing with an empty or wrongly configured folder.
    EXPECT_GT(replayed, 0u) << "the regression folder holds the seed inputs";
}

} // namespace
} // namespace parlo::zip
