/*
 * Checks the two result formatters. The narrow one cuts messages to the buffer and always returns
 * the full length, even for null or zero-length buffers. The narrow table lacks the password
 * message that the wide table has. Every defined code has the same message in both widths, and
 * ZipRecent resolves to each side's own last result.
 */
#include "ZipArchive/ZipResult.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(ZipResult, NarrowFormatterCutsAndCounts)
{
    char buffer[32];
    // "Error writing to file" is 21 characters. A length of 6 leaves room for 5 and the
    // terminator.
    EXPECT_EQ(ZipDescribeResult(ZipErrWrite, buffer, 6), 21u);
    EXPECT_STREQ(buffer, "Error");
    buffer[0] = 'x';
    EXPECT_EQ(ZipDescribeResult(ZipErrWrite, buffer, 1), 21u);
    EXPECT_EQ(buffer[0], 0) << "a length of 1 writes only the terminator";
    buffer[0] = 'x';
    EXPECT_EQ(ZipDescribeResult(ZipErrWrite, buffer, 0), 21u);
    EXPECT_EQ(buffer[0], 'x');
    // The narrow table has no password entry, so it returns the 23-character unknown-code message.
    EXPECT_EQ(ZipDescribeResult(ZipErrPassword, buffer, 32), 23u);
    EXPECT_STREQ(buffer, "unknown zip result code");
    // With no buffer the call still reports the message length, here for an unassigned code.
    EXPECT_EQ(ZipDescribeResult(0x12345, nullptr, 0), 23u);
}

TEST(ZipResult, WideFormatterKnowsThePassword)
{
    char16_t buffer[64];
    // 25 is the length of "Correct password required", which only the wide table holds.
    EXPECT_EQ(ZipDescribeResultWide(ZipErrPassword, nullptr, 0), 25u);
    EXPECT_EQ(ZipDescribeResultWide(ZipErrPassword, buffer, 64), 25u);
    EXPECT_EQ(std::u16string(buffer), u"Correct password required");
}

struct MessageCase
{
    ZipResult code;
    const char* message;
};

TEST(ZipResult, EveryCodeHasItsMessage)
{
    // ZipErrPassword is left out because the two tables differ on it. 0x03000000 lies in the
    // internal-fault range but has no message.
    const MessageCase cases[] = {
        {ZipOk, "Success"},
        {ZipErrDuplicateHandle, "Culdn't duplicate handle"},
        {ZipErrNoFile, "Couldn't create/open file"},
        {ZipErrNoAlloc, "Failed to allocate memory"},
        {ZipErrWrite, "Error writing to file"},
        {ZipErrNotFound, "File not found in the zipfile"},
        {ZipMore, "Still more data to unzip"},
        {ZipErrCorrupt, "Zipfile is corrupt or not a zipfile"},
        {ZipErrRead, "Error reading file"},
        {ZipErrArgs, "Caller: faulty arguments"},
        {ZipErrNotMemory, "Caller: can only get memory of a memory zipfile"},
        {ZipErrMemSize, "Caller: not enough space allocated for memory zipfile"},
        {ZipErrFailed, "Caller: there was a previous error"},
        {ZipErrEnded, "Caller: additions to the zip have already been ended"},
        {ZipErrMisSize, "Zip-bug: the anticipated size turned out wrong"},
        {ZipErrPartialUnzip, "Caller: the file had already been partially unzipped"},
        {ZipErrWrongMode, "Caller: mixing creation and opening of zip"},
        {ZipBugNotInited, "Zip-bug: internal initialisation not completed"},
        {ZipBugSeek, "Zip-bug: trying to seek the unseekable"},
        {ZipBugNoChange, "Zip-bug: tried to change mind, but not allowed"},
        {ZipBugFlate, "Zip-bug: an internal error during flation"},
        {0x03000000, "unknown zip result code"},
    };
    for (const MessageCase& c : cases)
    {
        char narrow[80];
        char16_t wide[80];
        ZipDescribeResult(c.code, narrow, 80);
        ZipDescribeResultWide(c.code, wide, 80);
        EXPECT_STREQ(narrow, c.message);
        const std::string expected = c.message;
        // The expected wide text is the ASCII message widened unit by unit.
        EXPECT_EQ(std::u16string(wide), std::u16string(expected.begin(), expected.end()));
    }
}

TEST(ZipResult, RecentStandsForTheSidesLastResult)
{
    // The atomics are set directly so each formatter shows which side it reads.
    ZipLastWriterResult = ZipErrEnded;
    ZipLastReaderResult = ZipErrNotFound;
    char narrow[80];
    char16_t wide[80];
    ZipDescribeResult(ZipRecent, narrow, 80);
    ZipDescribeResultWide(ZipRecent, wide, 80);
    EXPECT_STREQ(narrow, "Caller: additions to the zip have already been ended");
    EXPECT_EQ(std::u16string(wide), u"File not found in the zipfile");
    // Resetting to the initial ZipOk keeps later tests that use ZipRecent independent of this one.
    ZipLastWriterResult = ZipOk;
    ZipLastReaderResult = ZipOk;
}

} // namespace
