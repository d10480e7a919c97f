// Byte-level checks of what the writer lays down.

#include "ZipArchive/Crc32.h"
#include "ZipArchive/DeflateMemo.h"
#include "ZipArchive/PkwareCipher.h"
#include "ZipArchive/Platform/ZipPlatform.h"
#include "ZipArchive/Zip.h"
#include "ZipArchive/ZipFormat.h"
#include "ZipArchive/Testing/ZipTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <thread>

namespace parlo::zip
{
namespace
{

using namespace testing;

// Seeds the running CRC with 0, so the result is the CRC of the vector on its own; the tests
// compare it with the CRC fields of local headers, central headers and data descriptors.
uint32_t CrcOf(const std::vector<uint8_t>& data)
{
    return Crc32Update(0, data.data(), data.size());
}

// Offsets of the records of an archive with one member, found from its end record.
struct Layout
{
    // Offset of the local header, counted from `base`.
    size_t local = 0;
    // Offset of the central header, counted from `base`; for one member this is also where the
    // central directory starts.
    size_t central = 0;
    // Offset of the end record, counted from the start of the vector rather than from `base`.
    size_t end = 0;
};

// Reads the end record, takes the central directory offset at byte 16 of it, then takes the local
// header offset at byte 42 of that central header. `base` is subtracted when the archive sits
// after other bytes and its offsets count from the start of a larger file. Only the first member
// is found this way.
Layout LayoutOf(const std::vector<uint8_t>& a, size_t base = 0)
{
    Layout l;
    // Assumes no archive comment, so the end record fills exactly the last kEndRecordSize bytes.
    l.end = a.size() - kEndRecordSize;
    EXPECT_EQ(At32(a, l.end), kEndRecordSignature);
    l.central = At32(a, l.end + 16) - base;
    l.local = At32(a, l.central + 42) - base;
    return l;
}

// A small text member added from memory to a memory block: the sizes and CRC are known before the
// header is written, so the local header holds final values and no descriptor follows the data.
TEST(ZipWriter, PlainDeflatedMemberOnSeekableOutputHasFinalLocalHeaderAndNoDescriptor)
{
    const std::vector<uint8_t> data = SampleBytes(5000, 1, true);
    const std::vector<uint8_t> a = MakeArchive({{u"dir\\text.txt", data}});
    const Layout l = LayoutOf(a);
    const std::string name = "dir/text.txt";
    // Local header.
    EXPECT_EQ(l.local, 0u);
    EXPECT_EQ(At32(a, 0), kLocalHeaderSignature);
    // Version needed to extract is 20.
    EXPECT_EQ(At16(a, 4), 20);
    // Bit 3 is clear, so no data descriptor is expected after the data.
    EXPECT_EQ(At16(a, 6), 0x0002);
    // Method 8 is deflate.
    EXPECT_EQ(At16(a, 8), 8);
    EXPECT_EQ(At32(a, 14), CrcOf(data));
    const uint32_t compressed = At32(a, 18);
    // Uncompressed size at byte 22; the compressed size at byte 18 is read above and checked by
    // inflating.
    EXPECT_EQ(At32(a, 22), data.size());
    EXPECT_EQ(At16(a, 26), name.size());
    // Extra length 17 is the 4-byte id and size plus the 13-byte extended timestamp.
    EXPECT_EQ(At16(a, 28), 17);
    // The backslash in the added name is written as a forward slash.
    EXPECT_EQ(std::string(a.begin() + 30, a.begin() + 30 + static_cast<long>(name.size())), name);
    // Local extended timestamp: id, size 13, flags 7, three times.
    const size_t extra = 30 + name.size();
    EXPECT_EQ(At16(a, extra), 0x5455);
    EXPECT_EQ(At16(a, extra + 2), 13);
    // Flags 7 mark all three times as present: modification, access and creation.
    EXPECT_EQ(a[extra + 4], 7);
    const uint32_t modified = At32(a, extra + 5);
    const int64_t now = ::time(nullptr);
    // A member added from memory is stamped with the current time, so it must lie within a few
    // seconds of the clock read here.
    EXPECT_LE(std::llabs(static_cast<int64_t>(modified) - now), 5);
    // Access and creation times repeat the modification time.
    EXPECT_EQ(At32(a, extra + 9), modified);
    EXPECT_EQ(At32(a, extra + 13), modified);
    // The data inflates back and is followed directly by the central directory.
    const size_t dataStart = extra + 17;
    EXPECT_EQ(RawInflate(a.data() + dataStart, compressed), data);
    // Nothing lies between the data and the central directory, which confirms there is no
    // descriptor.
    EXPECT_EQ(l.central, dataStart + compressed);
    // Central header.
    const size_t c = l.central;
    EXPECT_EQ(At32(a, c), kCentralHeaderSignature);
    // The version-made-by field is pinned to one exact value.
    EXPECT_EQ(At16(a, c + 4), 0x0B17);
    EXPECT_EQ(At16(a, c + 6), 20);
    EXPECT_EQ(At16(a, c + 8), 0x0002);
    EXPECT_EQ(At16(a, c + 10), 8);
    // The central DOS date-time at byte 12 must equal the local one at byte 10.
    EXPECT_EQ(At32(a, c + 12), At32(a, 10));
    EXPECT_EQ(At32(a, c + 16), CrcOf(data));
    EXPECT_EQ(At32(a, c + 20), compressed);
    EXPECT_EQ(At32(a, c + 24), data.size());
    EXPECT_EQ(At16(a, c + 28), name.size());
    // The central extra is 9 bytes: the same id and flags, but only the 4-byte modification time.
    EXPECT_EQ(At16(a, c + 30), 9);
    EXPECT_EQ(At16(a, c + 32), 0);
    EXPECT_EQ(At16(a, c + 34), 0);
    EXPECT_EQ(At16(a, c + 36), 0);
    // External attributes: 0x80000000 is Unix mode 0100000 shifted into the high half, a regular
    // file with no permission bits and no DOS attribute bits.
    EXPECT_EQ(At32(a, c + 38), 0x80000000u);
    // The only member starts at offset 0.
    EXPECT_EQ(At32(a, c + 42), 0u);
    const size_t centralExtra = c + 46 + name.size();
    EXPECT_EQ(At16(a, centralExtra), 0x5455);
    EXPECT_EQ(At16(a, centralExtra + 2), 5);
    EXPECT_EQ(a[centralExtra + 4], 7);
    EXPECT_EQ(At32(a, centralExtra + 5), modified);
    // End record.
    EXPECT_EQ(At16(a, l.end + 4), 0);
    // Disk numbers are 0, and both entry counts are 1.
    EXPECT_EQ(At16(a, l.end + 6), 0);
    EXPECT_EQ(At16(a, l.end + 8), 1);
    EXPECT_EQ(At16(a, l.end + 10), 1);
    // The central directory size is the distance from the central header to the end record.
    EXPECT_EQ(At32(a, l.end + 12), l.end - l.central);
    EXPECT_EQ(At32(a, l.end + 16), l.central);
    // The archive comment is empty, as LayoutOf assumes.
    EXPECT_EQ(At16(a, l.end + 20), 0);
}

TEST(ZipWriter, LargeMemberIsOneDeflateStream)
{
    // Several compression blocks, with matches that reach back across block borders.
    std::vector<uint8_t> data = SampleBytes(1500000, 21, true);
    const std::vector<uint8_t> noise = SampleBytes(300000, 22, false);
    data.insert(data.end(), noise.begin(), noise.end());
    data.insert(data.end(), noise.begin(), noise.begin() + 20000);
    const std::vector<uint8_t> a = MakeArchive({{u"large.txt", data}});
    const Layout l = LayoutOf(a);
    const uint32_t compressed = At32(a, l.central + 20);
    // Most of the data is text, so the result must be well under half the plain size.
    EXPECT_LT(compressed, data.size() / 2);
    // Data starts at 30 + 9 ("large.txt") + 17; inflating the whole compressed length in one call
    // must give back every byte.
    EXPECT_EQ(RawInflate(a.data() + 30 + 9 + 17, compressed), data);
    EXPECT_EQ(At32(a, l.central + 16), CrcOf(data));
}

TEST(ZipWriter, EncryptedMemberHasEncryptionHeaderAndDataDescriptor)
{
    const std::vector<uint8_t> data = SampleBytes(3000, 2, true);
    // The password makes the writer encrypt; the output is still a seekable memory block.
    const std::vector<uint8_t> a = MakeArchive({{u"a.txt", data}}, "secret");
    const Layout l = LayoutOf(a);
    // Provisional local header: flags 9, CRC 0, compressed 0, uncompressed = the known size.
    EXPECT_EQ(At16(a, 6), 0x0009);
    EXPECT_EQ(At16(a, 8), 8);
    EXPECT_EQ(At32(a, 14), 0u);
    EXPECT_EQ(At32(a, 18), 0u);
    EXPECT_EQ(At32(a, 22), data.size());
    const uint32_t compressed = At32(a, l.central + 20);
    EXPECT_EQ(At16(a, l.central + 8), 0x0009);
    // The 12-byte encryption header starts after 30 + 5 ("a.txt") + 17 bytes.
    const size_t encryptionHeader = 30 + 5 + 17;
    // Descriptor right after the data, with the final values; the compressed size counts the header.
    const size_t descriptor = encryptionHeader + compressed;
    // The descriptor is 16 bytes: signature, CRC, compressed size and uncompressed size.
    EXPECT_EQ(At32(a, descriptor), kDataDescriptorSignature);
    EXPECT_EQ(At32(a, descriptor + 4), CrcOf(data));
    EXPECT_EQ(At32(a, descriptor + 8), compressed);
    EXPECT_EQ(At32(a, descriptor + 12), data.size());
    // The central directory follows the descriptor directly.
    EXPECT_EQ(l.central, descriptor + 16);
    EXPECT_EQ(At32(a, l.central + 16), CrcOf(data));
    // Decrypting gives the check byte (high byte of the DOS time) and the deflated data.
    std::vector<uint8_t> plain(a.begin() + static_cast<long>(encryptionHeader),
                               a.begin() + static_cast<long>(descriptor));
    PkwareCipher cipher("secret");
    cipher.Decrypt(plain.data(), plain.size());
    // Byte 11 of the decrypted encryption header must equal the high byte of the 16-bit DOS time
    // at local offset 10.
    EXPECT_EQ(plain[11], static_cast<uint8_t>(At16(a, 10) >> 8));
    // After the 12 header bytes, the decrypted rest is a raw deflate stream of the original data.
    EXPECT_EQ(RawInflate(plain.data() + 12, plain.size() - 12), data);
}

TEST(ZipWriter, TwoEncryptedMembersGetDifferentEncryptionHeaders)
{
    // Same content and password for both members, so only the random part of the encryption header
    // can differ.
    const std::vector<uint8_t> data = Bytes("same bytes");
    const std::vector<uint8_t> a = MakeArchive({{u"1", data}, {u"2", data}}, "pw");
    const size_t central = LayoutOf(a).central;
    // The second central header starts after 46 + 1 (name "1") + 9 (extra) bytes; byte 42 of it is
    // its local offset.
    const size_t secondLocal = At32(a, central + 46 + 1 + 9 + 42);
    ASSERT_EQ(At32(a, secondLocal), kLocalHeaderSignature);
    const auto headerAt = [&](size_t local)
    {
        // The encryption header starts 30 + 1 + 17 = 48 bytes into each local header.
        std::vector<uint8_t> header(a.begin() + static_cast<long>(local + 48),
                                    a.begin() + static_cast<long>(local + 48 + 12));
        PkwareCipher("pw").Decrypt(header.data(), header.size());
        header.pop_back(); // the check byte is the same for both
        return header;
    };
    // The first 11 decrypted bytes differ, so each member gets its own random header even with
    // equal data and password.
    EXPECT_NE(headerAt(0), headerAt(secondLocal));
}

// A name as passed to the writer, the name expected in the central header after slashes are
// converted, and the expected method.
struct MethodCase
{
    std::u16string name;
    std::string stored;
    uint16_t method;
};

TEST(ZipWriter, MethodFollowsTheExtensionOfTheWholeName)
{
    // Names whose last extension is zip (in any case), gz, Z or tgz are stored (method 0). An
    // extension on a folder part does not count, and names with no extension are deflated (method
    // 8). A lone backslash becomes "/".
    const MethodCase cases[] = {
        {u"a\\b.ZIP", "a/b.ZIP", 0},
        {u"a.tar.gz", "a.tar.gz", 0},
        {u"x.Z", "x.Z", 0},
        {u"x.tgz", "x.tgz", 0},
        {u"dir.zip/readme.txt", "dir.zip/readme.txt", 8},
        {u"plain", "plain", 8},
        {u"\\", "/", 8},
    };
    for (const MethodCase& c : cases)
    {
        const std::vector<uint8_t> a = MakeArchive({{c.name, Bytes("content content")}});
        const Layout l = LayoutOf(a);
        // The method is at byte 10 of the central header; the stored name is streamed on failure
        // to show which case failed.
        EXPECT_EQ(At16(a, l.central + 10), c.method) << c.stored;
        // The name starts at byte 46 of the central header.
        EXPECT_EQ(std::string(a.begin() + static_cast<long>(l.central + 46),
                              a.begin() + static_cast<long>(l.central + 46 + c.stored.size())),
                  c.stored);
    }
}

TEST(ZipWriter, FolderEntryIsStoredWithSlashZeroSizesAndDirectoryAttributesEvenWithPassword)
{
    // Runs once without a password and once with one; both must give the same folder entry.
    for (const char* password : {static_cast<const char*>(nullptr), "pw"})
    {
        // The third field marks the entry as a folder, with no data.
        const std::vector<uint8_t> a = MakeArchive({{u"docs", {}, true}}, password);
        const Layout l = LayoutOf(a);
        EXPECT_EQ(At16(a, l.central + 8), 0) << "a seekable output rewrites the header";
        // Method 0 (stored) and both sizes 0.
        EXPECT_EQ(At16(a, l.central + 10), 0);
        EXPECT_EQ(At32(a, l.central + 20), 0u);
        EXPECT_EQ(At32(a, l.central + 24), 0u);
        // External attributes: the high half 0x41C0 is Unix mode 040700 (directory, owner rwx),
        // and the low 0x10 is the DOS directory bit.
        EXPECT_EQ(At32(a, l.central + 38), 0x41C00010u);
        // A slash is appended to the folder name.
        EXPECT_EQ(std::string(a.begin() + 30, a.begin() + 35), "docs/");
        // The central directory starts right after 30 + 5 + 17 bytes.
        EXPECT_EQ(l.central, 30u + 5 + 17) << "no encryption header, no data";
    }
}

TEST(ZipWriter, RejectsEmptyAndOverlongNames)
{
    // The test expects the memory block to be obtained from the size alone when no buffer is
    // given.
    ZipHandle* zip = ZipCreateArchive(nullptr, 1 << 20, ZipLocation::Memory, nullptr);
    const uint8_t byte = 1;
    // An empty name is rejected with ZipErrArgs.
    EXPECT_EQ(ZipAddFromMemory(zip, u"", &byte, 1), ZipErrArgs);
    // The same code is also left in ZipLastWriterResult.
    EXPECT_EQ(ZipLastWriterResult.load(), ZipErrArgs);
    // The name limit counts UTF-8 bytes: 259 are accepted and 260 are rejected.
    const std::u16string longest(259, u'n');
    const std::u16string tooLong(260, u'n');
    EXPECT_EQ(ZipAddFromMemory(zip, longest.c_str(), &byte, 1), ZipOk);
    EXPECT_EQ(ZipAddFromMemory(zip, tooLong.c_str(), &byte, 1), ZipErrArgs);
    // 130 two-byte letters are 260 UTF-8 bytes.
    const std::u16string wideLetters(130, u'\u00e9');
    EXPECT_EQ(ZipAddFromMemory(zip, wideLetters.c_str(), &byte, 1), ZipErrArgs);
    // 259 name bytes plus the slash that folder entries get make 260, which is rejected.
    EXPECT_EQ(ZipAddFolderEntry(zip, std::u16string(259, u'd').c_str()), ZipErrArgs)
        << "the appended / passes";
    // A null source, a zero length and a location value outside the enumeration are each rejected
    // with ZipErrArgs.
    EXPECT_EQ(ZipAddFromMemory(zip, u"x", nullptr, 1), ZipErrArgs);
    EXPECT_EQ(ZipAddFromMemory(zip, u"x", &byte, 0), ZipErrArgs);
    EXPECT_EQ(ZipAddItem(zip, u"x", &byte, 1, static_cast<ZipLocation>(9)), ZipErrArgs);
    // Rejected additions leave the handle able to close with ZipOk.
    EXPECT_EQ(ZipClose(zip), ZipOk);
}

TEST(ZipWriter, HandleChecks)
{
    // A null handle gives ZipErrArgs for both the folder and close calls.
    EXPECT_EQ(ZipAddFolderEntry(nullptr, u"x"), ZipErrArgs);
    EXPECT_EQ(ZipCloseWriter(nullptr), ZipErrArgs);
    const std::vector<uint8_t> a = MakeArchive({{u"x", Bytes("x")}});
    ZipHandle* reader =
        ZipOpenArchive(a.data(), static_cast<uint32_t>(a.size()), ZipLocation::Memory, nullptr);
    ASSERT_NE(reader, nullptr);
    // Writer calls on a handle opened for reading give ZipErrWrongMode, which is also recorded as
    // the last writer result.
    EXPECT_EQ(ZipAddFolderEntry(reader, u"x"), ZipErrWrongMode);
    EXPECT_EQ(ZipLastWriterResult.load(), ZipErrWrongMode);
    EXPECT_EQ(ZipCloseWriter(reader), ZipErrWrongMode);
    EXPECT_EQ(ZipClose(reader), ZipOk);
    // A memory archive with no buffer and size 0 cannot be created, and the call reports
    // ZipErrMemSize.
    EXPECT_EQ(ZipCreateArchive(nullptr, 0, ZipLocation::Memory, nullptr), nullptr);
    EXPECT_EQ(ZipLastWriterResult.load(), ZipErrMemSize);
    // A path whose folder does not exist returns no handle and reports ZipErrNoFile.
    EXPECT_EQ(ZipCreateArchive(u"/nonexistent-folder/x.zip", 0, ZipLocation::FileName, nullptr), nullptr);
    EXPECT_EQ(ZipLastWriterResult.load(), ZipErrNoFile);
    // Folder is not an accepted target for creating an archive.
    EXPECT_EQ(ZipCreateArchive(nullptr, 10, ZipLocation::Folder, nullptr), nullptr);
    EXPECT_EQ(ZipLastWriterResult.load(), ZipErrArgs);
}

TEST(ZipWriter, FullMemoryBlockIsStickyAndKeepsOneByteFree)
{
    const std::vector<uint8_t> data = Bytes("0123456789");
    // Builds the same one-member archive once, to learn its exact byte size N.
    const std::vector<uint8_t> full = MakeArchive({{u"n", data}});
    const auto size = static_cast<uint32_t>(full.size());
    {
        std::vector<uint8_t> block(size + 1);
        ZipHandle* zip = ZipCreateArchive(block.data(), size + 1, ZipLocation::Memory, nullptr);
        EXPECT_EQ(ZipAddFromMemory(zip, u"n", data.data(), 10), ZipOk);
        // A block one byte longer than the archive is enough.
        EXPECT_EQ(ZipClose(zip), ZipOk) << "N - 1 archive bytes fit in N";
    }
    {
        std::vector<uint8_t> block(size);
        ZipHandle* zip = ZipCreateArchive(block.data(), size, ZipLocation::Memory, nullptr);
        EXPECT_EQ(ZipAddFromMemory(zip, u"n", data.data(), 10), ZipOk);
        // The addition itself succeeds, and the failure surfaces only when the end record is
        // written.
        EXPECT_EQ(ZipClose(zip), ZipErrWrite) << "the end record would reach N";
    }
    {
        ZipHandle* zip = ZipCreateArchive(nullptr, 40, ZipLocation::Memory, nullptr);
        // 40 bytes cannot hold this member, so the first addition reports ZipErrMemSize.
        EXPECT_EQ(ZipAddFromMemory(zip, u"n", data.data(), 10), ZipErrMemSize);
        // Once the block has overflowed, every later addition fails with ZipErrFailed even for a
        // different name.
        EXPECT_EQ(ZipAddFromMemory(zip, u"m", data.data(), 10), ZipErrFailed);
        // The result of closing after the failure is not checked.
        ZipClose(zip);
    }
}

TEST(ZipWriter, GetArchiveBytesEndsAdditions)
{
    ZipHandle* zip = ZipCreateArchive(nullptr, 4096, ZipLocation::Memory, nullptr);
    ASSERT_EQ(ZipAddFromMemory(zip, u"a", "abc", 3), ZipOk);
    void* first = nullptr;
    uint32_t firstLength = 0;
    void* second = nullptr;
    uint32_t secondLength = 0;
    // The first call finishes the archive; the second returns the same block and length again.
    EXPECT_EQ(ZipGetArchiveBytes(zip, &first, &firstLength), ZipOk);
    EXPECT_EQ(ZipGetArchiveBytes(zip, &second, &secondLength), ZipOk);
    EXPECT_EQ(first, second);
    EXPECT_EQ(firstLength, secondLength);
    // The finished block ends in the 22-byte end record.
    EXPECT_EQ(
        At32(std::vector<uint8_t>(static_cast<uint8_t*>(first), static_cast<uint8_t*>(first) + firstLength),
             firstLength - 22),
        kEndRecordSignature);
    // After the bytes were fetched, additions report ZipErrEnded.
    EXPECT_EQ(ZipAddFromMemory(zip, u"b", "abc", 3), ZipErrEnded);
    EXPECT_EQ(ZipClose(zip), ZipOk);

    TempFolder temp;
    const std::u16string path = Wide(temp / "f.zip");
    zip = ZipCreateArchive(path.c_str(), 0, ZipLocation::FileName, nullptr);
    // The pointer is preset to non-null so the test can see the call clear it.
    void* block = reinterpret_cast<void*>(1);
    uint32_t length = 0;
    // A file-backed writer has no block to hand out: the pointer becomes null, and the length is
    // 22, the size of an archive with no members.
    EXPECT_EQ(ZipGetArchiveBytes(zip, &block, &length), ZipErrNotMemory);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(length, 22u);
    EXPECT_EQ(ZipClose(zip), ZipOk);
}

TEST(ZipWriter, ArchiveOnHandleAtPositionPHasAbsoluteOffsets)
{
    TempFolder temp;
    const std::string prefix(1000, 'P');
    const ZipFileHandle file = platform::CreateForWrite(Wide(temp / "h.bin"));
    // The archive is written on a handle that already has 1000 bytes in front of it.
    ASSERT_EQ(platform::Write(file, prefix.data(), prefix.size()), 1000u);
    ZipHandle* zip = ZipCreateArchive(&file, 0, ZipLocation::Handle, nullptr);
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(ZipAddFromMemory(zip, u"one", "1111111111", 10), ZipOk);
    ASSERT_EQ(ZipAddFromMemory(zip, u"two", "2222222222", 10), ZipOk);
    ASSERT_EQ(ZipClose(zip), ZipOk);
    platform::Close(file);
    const std::vector<uint8_t> a = ReadFile(temp / "h.bin");
    const size_t end = a.size() - 22;
    const uint32_t central = At32(a, end + 16);
    EXPECT_EQ(At32(a, central), kCentralHeaderSignature) << "end record offset is absolute";
    // The first local header lies at absolute offset 1000.
    EXPECT_EQ(At32(a, central + 42), 1000u);
    // The second central header starts after 46 + 3 ("one") + 9 bytes; byte 42 of it is the second
    // member's local offset.
    const uint32_t second = At32(a, central + 46 + 3 + 9 + 42);
    EXPECT_EQ(At32(a, second), kLocalHeaderSignature);
    EXPECT_GT(second, 1000u);
    // Read from the start of the file, the archive opens with member offsets as written.
    ZipHandle* reader =
        ZipOpenArchive(a.data(), static_cast<uint32_t>(a.size()), ZipLocation::Memory, nullptr);
    ASSERT_NE(reader, nullptr);
    // Zeroed, so the ten extracted bytes end in a NUL for the string comparison.
    char out[16] = {};
    // Member index 1 is "two".
    EXPECT_EQ(ZipExtractToMemory(reader, 1, out, sizeof out), ZipOk);
    EXPECT_STREQ(out, "2222222222");
    ZipClose(reader);
}

// Collects what a writer sends into a pipe, which cannot report a position.
class PipeOutput
{
public:
    // Starts the collector thread at once, so the writer never blocks on a full pipe.
    PipeOutput()
    {
        collector_ = std::thread(
            [this]
            {
                uint8_t buffer[4096];
                int64_t n;
                // Reading stops when Read returns 0 or less, which happens after the write end is
                // closed.
                while ((n = platform::Read(pipe_.readEnd, buffer, sizeof buffer)) > 0)
                {
                    // bytes_ is touched only by the collector until Finish has joined it.
                    bytes_.insert(bytes_.end(), buffer, buffer + n);
                }
            });
    }
    // Must be called before the object is destroyed, because destroying a joinable std::thread
    // calls std::terminate.
    std::vector<uint8_t> Finish()
    {
        // Closing the write end ends the collector's read loop, and join then waits for the last
        // bytes.
        pipe_.CloseWriteEnd();
        collector_.join();
        return bytes_;
    }
    ZipFileHandle* WriteEnd() { return &pipe_.writeEnd; }

private:
    TestPipe pipe_;
    std::thread collector_;
    std::vector<uint8_t> bytes_;
};

TEST(ZipWriter, UnseekableOutputUsesDataDescriptorsWithoutPassword)
{
    PipeOutput pipe;
    ZipHandle* zip = ZipCreateArchive(pipe.WriteEnd(), 0, ZipLocation::Handle, nullptr);
    ASSERT_NE(zip, nullptr);
    const std::vector<uint8_t> data = SampleBytes(1000, 3, true);
    ASSERT_EQ(ZipAddFromMemory(zip, u"d.txt", data.data(), 1000), ZipOk);
    ASSERT_EQ(ZipAddFromMemory(zip, u"s.zip", data.data(), 1000), ZipOk);
    ASSERT_EQ(ZipAddFolderEntry(zip, u"f"), ZipOk);
    ASSERT_EQ(ZipClose(zip), ZipOk);
    const std::vector<uint8_t> a = pipe.Finish();
    const size_t end = a.size() - 22;
    size_t central = At32(a, end + 16);
    // Without a password every member, including the stored one and the folder, sets only bit 3.
    const uint16_t expectedFlags[] = {0x0008, 0x0008, 0x0008};
    // d.txt is deflated; s.zip is stored because of its extension, and the folder is stored.
    const uint16_t expectedMethods[] = {8, 0, 0};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(At16(a, central + 8), expectedFlags[i]) << i;
        EXPECT_EQ(At16(a, central + 10), expectedMethods[i]) << i;
        const uint32_t local = At32(a, central + 42);
        EXPECT_EQ(At16(a, local + 6), expectedFlags[i]);
        // The descriptor follows the local header (30 + name + 17-byte extra) and the compressed
        // data.
        const size_t descriptor = local + 30 + At16(a, local + 26) + 17 + At32(a, central + 20);
        EXPECT_EQ(At32(a, descriptor), kDataDescriptorSignature) << i;
        // The size in the descriptor must match the central header.
        EXPECT_EQ(At32(a, descriptor + 12), At32(a, central + 24)) << i;
        // Steps to the next central header, assuming each has a 9-byte extra.
        central += 46 + At16(a, central + 28) + 9;
    }
    // The stored member of known size announces its size in the local header already.
    const uint32_t storedLocal = At32(a, At32(a, end + 16) + 46 + 5 + 9 + 42);
    // For a stored member, the compressed size at byte 18 equals the plain size, 1000.
    EXPECT_EQ(At32(a, storedLocal + 18), 1000u);
}

TEST(ZipWriter, StoredStreamOfUnknownLengthWithPasswordCannotChangeItsHeader)
{
    TestPipe source;
    // Eight bytes are put into the pipe and the write end closed before the writer reads.
    ASSERT_EQ(platform::Write(source.writeEnd, "streamed", 8), 8u);
    source.CloseWriteEnd();
    ZipHandle* zip = ZipCreateArchive(nullptr, 4096, ZipLocation::Memory, "pw");
    // The ".gz" name makes the member stored, the length 0 means unknown, and a password is set;
    // the test expects ZipBugNoChange.
    EXPECT_EQ(ZipAddFromHandle(zip, u"x.gz", source.readEnd, 0), ZipBugNoChange);
    ZipClose(zip);
}

TEST(ZipWriter, FileAddedByPathCarriesItsAttributesAndTimes)
{
    TempFolder temp;
    WriteFile(temp / "plain.txt", "plain text");
    WriteFile(temp / "locked.txt", "locked text");
    MakeReadOnly(temp / "locked.txt");
    // The bytes start with "MZ", and the 4-byte value at offset 60 points to "PE" at offset 100.
    std::vector<uint8_t> program(200, 0);
    program[0] = 'M';
    program[1] = 'Z';
    program[60] = 100;
    program[100] = 'P';
    program[101] = 'E';
    WriteFile(temp / "tool.exe", program);
    // The two times are given in order: access, then modification.
    ASSERT_TRUE(SetFileTimes(temp / "plain.txt", 1600000000, 1500000000)); // access, modification

    ZipHandle* zip = ZipCreateArchive(nullptr, 1 << 16, ZipLocation::Memory, nullptr);
    for (const char* name : {"plain.txt", "locked.txt", "tool.exe"})
    {
        const std::u16string path = Wide(temp / name);
        const std::u16string member = Wide(name);
        ASSERT_EQ(ZipAddFromFile(zip, member.c_str(), path.c_str()), ZipOk) << name;
    }
    // A missing source file reports ZipErrNoFile, and the archive still finishes with the three
    // earlier members.
    EXPECT_EQ(ZipAddFromFile(zip, u"missing", Wide(temp / "missing").c_str()), ZipErrNoFile);
    void* block = nullptr;
    uint32_t length = 0;
    // Ends the archive; the result is not checked here.
    ZipGetArchiveBytes(zip, &block, &length);
    const std::vector<uint8_t> a(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + length);
    ZipClose(zip);

    size_t central = At32(a, a.size() - 22 + 16);
    // Plain file: mode 0600 with the DOS archive bit 0x20. Read-only file: mode 0400 with archive
    // and read-only bits (0x21). The file that looks like an executable gets mode 0700.
    const uint32_t expected[] = {(0100600u << 16) | 0x20, (0100400u << 16) | 0x21, (0100700u << 16) | 0x20};
    for (uint32_t attributes : expected)
    {
        EXPECT_EQ(At32(a, central + 38), attributes);
        central += 46 + At16(a, central + 28) + 9;
    }
    // plain.txt: DOS date-time from the modification time as UTC fields (2017-07-14 02:40:00 UTC),
    // the extended timestamp with the file's own times.
    const size_t first = At32(a, a.size() - 22 + 16);
    // The high half is (year - 1980) << 9 | month << 5 | day; the low half is hour << 11 | minute
    // << 5 | seconds / 2, and the seconds here are 0.
    EXPECT_EQ(At32(a, first + 12), (((2017u - 1980) << 9 | 7 << 5 | 14) << 16) | (2u << 11 | 40u << 5));
    // The extended timestamp of the first member sits after its 30-byte local header and the
    // 9-byte name "plain.txt".
    const size_t extra = 30 + 9;
    // The modification time comes first and the access time second, both unchanged from the file.
    EXPECT_EQ(At32(a, extra + 5), 1500000000u);
    EXPECT_EQ(At32(a, extra + 9), 1600000000u);
}

TEST(ZipWriter, DosDateTimeFields)
{
    // Time 13:45:59 gives 13 << 11 = 0x6800, 45 << 5 = 0x5A0 and 59 / 2 = 29 = 0x1D, which sum to
    // 0x6DBD; the odd second is lost.
    EXPECT_EQ(DosDateTime({2024, 2, 29, 13, 45, 59}) & 0xFFFF, 0x6DBDu);
    // The year is stored as 2024 - 1980 = 44.
    EXPECT_EQ(DosDateTime({2024, 2, 29, 13, 45, 59}) >> 16, (44u << 9) | (2u << 5) | 29u);
    // An even second survives the round trip exactly.
    const platform::CalendarTime back = CalendarOfDosDateTime(DosDateTime({1999, 12, 31, 23, 59, 58}));
    EXPECT_EQ(back.year, 1999);
    EXPECT_EQ(back.month, 12);
    EXPECT_EQ(back.day, 31);
    EXPECT_EQ(back.hour, 23);
    EXPECT_EQ(back.minute, 59);
    EXPECT_EQ(back.second, 58);
}

// The memo of the last deflated member, as the writers use it.

// The compressed data of the only member of an archive without password.
std::vector<uint8_t> CompressedDataOf(const std::vector<uint8_t>& a)
{
    const Layout l = LayoutOf(a);
    // The data starts after the 30-byte local header plus the name and extra lengths read from
    // that header. The length comes from the central header, whose size counts the 12-byte
    // encryption header when a password is used.
    const size_t data = l.local + 30 + At16(a, l.local + 26) + At16(a, l.local + 28);
    return std::vector<uint8_t>(a.begin() + static_cast<long>(data),
                                a.begin() + static_cast<long>(data + At32(a, l.central + 20)));
}

// Ends the archive and copies its block into a vector.
std::vector<uint8_t> ArchiveBytesOf(ZipHandle* zip)
{
    void* block = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(ZipGetArchiveBytes(zip, &block, &length), ZipOk);
    return std::vector<uint8_t>(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + length);
}

// Makes a byte string for ReadMembers and for comparing member contents.
std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// True when the shared memo holds an entry for exactly these plain bytes.
bool Remembered(const std::vector<uint8_t>& plain)
{
    return DeflateMemo::Shared().Find(plain.data(), plain.size()) != nullptr;
}

// Adds a member read from a pipe that another thread fills with `data`; `claimed` is the length the
// caller announces (0 = unknown). A pipe reports no position, so the writer reads it as a stream.
ZipResult AddFromPipe(ZipHandle* zip, const char16_t* name, const std::vector<uint8_t>& data,
                      uint32_t claimed)
{
    // A writer that stops early closes the read end, which fails the feeder's write.
    TestPipe pipe;
    // The feeder writes everything and then closes the write end, so the writer sees the end of
    // the stream.
    std::thread feeder(
        [&]
        {
            platform::Write(pipe.writeEnd, data.data(), data.size());
            pipe.CloseWriteEnd();
        });
    const ZipResult result = ZipAddFromHandle(zip, name, pipe.readEnd, claimed);
    // The read end is closed only after the addition, so the writer has read all it wants by then.
    pipe.CloseReadEnd();
    // Joined before returning, because the thread refers to `pipe` and `data` by reference.
    feeder.join();
    return result;
}

// The compressed data of `data` written as a stream of unknown size, which the memo never sees.
std::vector<uint8_t> StreamedCompressedData(const std::vector<uint8_t>& data)
{
    // A 32 MiB block is large enough for any member these tests stream.
    ZipHandle* zip = ZipCreateArchive(nullptr, 1u << 25, ZipLocation::Memory, nullptr);
    // Length 0 is the unknown-size path.
    EXPECT_EQ(AddFromPipe(zip, u"m", data, 0), ZipOk);
    const std::vector<uint8_t> a = ArchiveBytesOf(zip);
    ZipClose(zip);
    return CompressedDataOf(a);
}

TEST(ZipWriterMemo, SameFileInTwoArchivesIsDeflatedOnceIntoTheSameBytes)
{
    TempFolder temp;
    // A whole number of the deflater's 256 KiB blocks: the stream must still end as a streamed one does.
    const std::vector<uint8_t> data = SampleBytes(3 * 256 * 1024, 31, true);
    WriteFile(temp / "Game.archive", data);
    const std::u16string source = Wide(temp / "Game.archive");
    const std::map<std::string, std::string> expected = {{"Game.archive", Text(data)}};

    ZipHandle* alone = ZipCreateArchive(Wide(temp / "alone.zip").c_str(), 0, ZipLocation::FileName, nullptr);
    // The memo starts empty, and the member is added while this writer is the only one open.
    ASSERT_FALSE(Remembered(data));
    ASSERT_EQ(ZipAddFromFile(alone, u"Game.archive", source.c_str()), ZipOk);
    ASSERT_EQ(ZipClose(alone), ZipOk);
    const std::vector<uint8_t> aloneData = CompressedDataOf(ReadFile(temp / "alone.zip"));
    // The same bytes must come out as when the data is read from a pipe of unknown length.
    EXPECT_EQ(aloneData, StreamedCompressedData(data)) << "reading ahead changes nothing in the output";

    ZipHandle* upload = ZipCreateArchive(Wide(temp / "upload.zip").c_str(), 0, ZipLocation::FileName, "pw");
    ZipHandle* backup =
        ZipCreateArchive(Wide(temp / "backup.zip").c_str(), 0, ZipLocation::FileName, nullptr);
    // Checked after both writers exist: the entry made during the first archive is gone once that
    // writer closed.
    ASSERT_FALSE(Remembered(data)) << "released when the last writer closed";
    ASSERT_EQ(ZipAddFromFile(upload, u"Game.archive", source.c_str()), ZipOk);
    // The first addition, into the encrypted archive, leaves an entry holding the plain deflated
    // bytes.
    const auto entry = DeflateMemo::Shared().Find(data.data(), data.size());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->compressed, aloneData);
    // The backup archive is expected to take its member from that entry.
    ASSERT_EQ(ZipAddFromFile(backup, u"Game.archive", source.c_str()), ZipOk);
    ASSERT_EQ(ZipClose(upload), ZipOk);
    // The entry stays while any writer is open and goes when the last one closes.
    EXPECT_TRUE(Remembered(data)) << "the backup writer is still open";
    ASSERT_EQ(ZipClose(backup), ZipOk);
    EXPECT_FALSE(Remembered(data)) << "no writer is left";

    const std::vector<uint8_t> backupBytes = ReadFile(temp / "backup.zip");
    // The backup holds the same compressed bytes as the archive made alone.
    EXPECT_EQ(CompressedDataOf(backupBytes), aloneData);
    EXPECT_EQ(ReadMembers(Text(backupBytes), nullptr), expected);
    // The encrypted archive also reads back to the original content.
    EXPECT_EQ(ReadMembers(Text(ReadFile(temp / "upload.zip")), "pw"), expected);
}

TEST(ZipWriterMemo, HitSendsTheRememberedOutputThroughEncryption)
{
    // Remembered output that the writer would not make itself (level 1), so only a hit can write it.
    const std::vector<uint8_t> data = SampleBytes(300000, 32, true);
    z_stream z{};
    // Raw deflate (window bits -15) at level 1, memory level 8, default strategy.
    ASSERT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives a buffer large enough for one Z_FINISH call.
    std::vector<uint8_t> levelOne(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = levelOne.data();
    z.avail_out = static_cast<uInt>(levelOne.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Trims the buffer to the bytes actually produced.
    levelOne.resize(levelOne.size() - z.avail_out);
    deflateEnd(&z);
    ASSERT_GT(levelOne.size(), 2u * 16384) << "sent in several pieces";

    ZipHandle* zip = ZipCreateArchive(nullptr, 1u << 22, ZipLocation::Memory, "pw");
    // Stored after the writer is created, since the memo keeps entries only while a writer is
    // open.
    DeflateMemo::Shared().Store(data, levelOne);
    ASSERT_EQ(ZipAddFromMemory(zip, u"m.txt", data.data(), static_cast<uint32_t>(data.size())), ZipOk);
    const std::vector<uint8_t> a = ArchiveBytesOf(zip);
    ZipClose(zip);

    const Layout l = LayoutOf(a);
    const uint32_t compressed = At32(a, l.central + 20);
    // The compressed size is the 12-byte encryption header plus exactly the level-1 bytes, so the
    // stored output was used as is.
    ASSERT_EQ(compressed, kEncryptionHeaderSize + levelOne.size());
    // The encryption header starts after 30 + 5 ("m.txt") + 17 bytes.
    std::vector<uint8_t> decrypted(a.begin() + 30 + 5 + 17, a.begin() + 30 + 5 + 17 + compressed);
    PkwareCipher("pw").Decrypt(decrypted.data(), decrypted.size());
    EXPECT_EQ(std::vector<uint8_t>(decrypted.begin() + kEncryptionHeaderSize, decrypted.end()), levelOne);
    // The archive also reads back correctly through the normal reader.
    EXPECT_EQ(ReadMembers(Text(a), "pw"), (std::map<std::string, std::string>{{"m.txt", Text(data)}}));
}

TEST(ZipWriterMemo, FileChangedBetweenTwoArchivesIsDeflatedAfresh)
{
    TempFolder temp;
    std::vector<uint8_t> data = SampleBytes(500000, 33, true);
    WriteFile(temp / "f.txt", data);
    const std::u16string source = Wide(temp / "f.txt");
    ZipHandle* first = ZipCreateArchive(nullptr, 1u << 22, ZipLocation::Memory, "pw");
    ZipHandle* second = ZipCreateArchive(nullptr, 1u << 22, ZipLocation::Memory, nullptr);
    // The first addition puts an entry for the old content in the memo.
    ASSERT_EQ(ZipAddFromFile(first, u"f.txt", source.c_str()), ZipOk);
    const std::vector<uint8_t> before = data;
    // A change of the same size, so only the content comparison in the memo can tell the two
    // apart.
    data.back() ^= 1; // same size, one byte different at the very end
    WriteFile(temp / "f.txt", data);
    ASSERT_EQ(ZipAddFromFile(second, u"f.txt", source.c_str()), ZipOk);
    const std::vector<uint8_t> firstBytes = ArchiveBytesOf(first);
    const std::vector<uint8_t> secondBytes = ArchiveBytesOf(second);
    ZipClose(first);
    ZipClose(second);

    EXPECT_EQ(ReadMembers(Text(firstBytes), "pw"),
              (std::map<std::string, std::string>{{"f.txt", Text(before)}}));
    // The second archive holds the changed content, not the remembered output.
    EXPECT_EQ(ReadMembers(Text(secondBytes), nullptr),
              (std::map<std::string, std::string>{{"f.txt", Text(data)}}));
}

// `what` labels the case, `size` is how many bytes the pipe delivers, `claimed` is the length
// announced to the writer, and `remembered` is whether the memo is expected to keep the data
// afterwards.
struct LongSourceCase
{
    const char* what;
    size_t size;
    uint32_t claimed;
    bool remembered;
};

TEST(ZipWriterMemo, MembersBeyondTheMemoAreStreamedAndSourcesLongerThanClaimedLoseNothing)
{
    // A source longer than its claimed length is still stored whole. It is remembered only while
    // its true size stays within kMaxPlainSize, and an announced size over that limit is never
    // remembered.
    const LongSourceCase cases[] = {
        {"longer than claimed, within the memo", 100000, 1000, true},
        {"longer than claimed and than the memo", DeflateMemo::kMaxPlainSize + 100000, 1000, false},
        {"announced beyond the memo", DeflateMemo::kMaxPlainSize + 1, DeflateMemo::kMaxPlainSize + 1, false},
    };
    for (const LongSourceCase& c : cases)
    {
        // Noise: deflated faster than text, and what is tested is where the bytes go, not how well they pack.
        const std::vector<uint8_t> data = SampleBytes(c.size, 34, false);
        ZipHandle* zip = ZipCreateArchive(nullptr, 1u << 25, ZipLocation::Memory, nullptr);
        ASSERT_EQ(AddFromPipe(zip, u"m.txt", data, c.claimed), ZipOk) << c.what;
        // The memo is checked while the writer is still open, because entries go once no writer is
        // left.
        EXPECT_EQ(Remembered(data), c.remembered) << c.what;
        const std::vector<uint8_t> a = ArchiveBytesOf(zip);
        ZipClose(zip);
        // The CRC covers all delivered bytes, not just the claimed length.
        EXPECT_EQ(At32(a, LayoutOf(a).central + 16), CrcOf(data)) << c.what;
        EXPECT_EQ(ReadMembers(Text(a), nullptr), (std::map<std::string, std::string>{{"m.txt", Text(data)}}))
            << c.what;
        // Whatever path the writer took, the compressed bytes equal those of a plain
        // unknown-length stream.
        EXPECT_EQ(CompressedDataOf(a), StreamedCompressedData(data)) << c.what;
    }
}

TEST(ZipWriterMemo, WritersOnSeveralThreadsShareTheMemoWithoutMixingMembers)
{
    // Two members of the same size, added in turn on every thread: hits and misses race each other.
    const std::vector<uint8_t> first = SampleBytes(60000, 35, true);
    const std::vector<uint8_t> second = SampleBytes(60000, 36, true);
    // Odd threads use a password and even ones do not; members alternate between the two inputs,
    // starting from a different one on neighbouring threads.
    constexpr size_t kThreads = 4;
    constexpr int kMembers = 6;
    std::vector<std::vector<uint8_t>> archives(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                ZipHandle* zip =
                    ZipCreateArchive(nullptr, 1u << 22, ZipLocation::Memory, t % 2 ? "pw" : nullptr);
                for (int i = 0; i < kMembers; ++i)
                {
                    const std::vector<uint8_t>& data = (i + t) % 2 ? first : second;
                    // Names m0 to m5; a single digit is enough while kMembers stays at 10 or less.
                    const std::u16string name = u"m" + std::u16string(1, static_cast<char16_t>(u'0' + i));
                    EXPECT_EQ(
                        ZipAddFromMemory(zip, name.c_str(), data.data(), static_cast<uint32_t>(data.size())),
                        ZipOk);
                }
                // Each thread writes only its own slot, and the slots are read only after every
                // thread is joined.
                archives[t] = ArchiveBytesOf(zip);
                ZipClose(zip);
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    for (size_t t = 0; t < kThreads; ++t)
    {
        std::map<std::string, std::string> expected;
        for (int i = 0; i < kMembers; ++i)
        {
            // Rebuilds the expected content of each member from the same alternation the thread
            // used.
            expected["m" + std::to_string(i)] = Text((i + t) % 2 ? first : second);
        }
        EXPECT_EQ(ReadMembers(Text(archives[t]), t % 2 ? "pw" : nullptr), expected) << "thread " << t;
    }
    // Checked after all threads have joined, when no writer is open.
    EXPECT_FALSE(Remembered(first) || Remembered(second)) << "every writer has closed";
}

} // namespace
} // namespace parlo::zip
