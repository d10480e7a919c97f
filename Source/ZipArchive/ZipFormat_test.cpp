// The ZIP records' encoders and decoders: each record comes back from its bytes as it went in, and no
// decoder takes another record's bytes for its own.

#include "ZipArchive/ZipFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace parlo::zip
{
namespace
{

// Field values that differ from each other in every byte, so that a field written to or read from
// the wrong place, or with the wrong width, does not come back.
const LocalHeader kLocal{.versionNeeded = 0x0114,
                         .flags = 0x0809,
                         .method = 0x0008,
                         .dosDateTime = 0x5A6B7C8D,
                         .crc = 0x11223344,
                         .compressedSize = 0x55667788,
                         .uncompressedSize = 0x99AABBCC,
                         .nameLength = 0x0D0E,
                         .extraLength = 0x0F10};
const CentralHeader kCentral{.versionMadeBy = 0x0B17,
                             .versionNeeded = 0x0114,
                             .flags = 0x0809,
                             .method = 0x0008,
                             .dosDateTime = 0x5A6B7C8D,
                             .crc = 0x11223344,
                             .compressedSize = 0x55667788,
                             .uncompressedSize = 0x99AABBCC,
                             .nameLength = 0x0D0E,
                             .extraLength = 0x0F10,
                             .commentLength = 0x1112,
                             .diskNumberStart = 0x1314,
                             .internalAttributes = 0x1516,
                             .externalAttributes = 0x1718191A,
                             .localHeaderOffset = 0x1B1C1D1E};
const DataDescriptor kDescriptor{
    .crc = 0x11223344, .compressedSize = 0x55667788, .uncompressedSize = 0x99AABBCC};
const EndRecord kEnd{.diskNumber = 0x0102,
                     .centralDirectoryDisk = 0x0304,
                     .entriesOnDisk = 0x0506,
                     .entriesTotal = 0x0708,
                     .centralDirectorySize = 0x090A0B0C,
                     .centralDirectoryOffset = 0x0D0E0F10,
                     .commentLength = 0x1112};

// The encoded fixed part of each record, one after the other.
struct Encoded
{
    std::vector<uint8_t> local = std::vector<uint8_t>(kLocalHeaderSize);
    std::vector<uint8_t> central = std::vector<uint8_t>(kCentralHeaderSize);
    std::vector<uint8_t> descriptor = std::vector<uint8_t>(kDataDescriptorSize);
    std::vector<uint8_t> end = std::vector<uint8_t>(kEndRecordSize);

    Encoded()
    {
        EncodeLocalHeader(kLocal, local.data());
        EncodeCentralHeader(kCentral, central.data());
        EncodeDataDescriptor(kDescriptor, descriptor.data());
        EncodeEndRecord(kEnd, end.data());
    }
};

TEST(ZipFormat, EachRecordDecodesToWhatWasEncoded)
{
    const Encoded e;
    LocalHeader local{};
    ASSERT_TRUE(DecodeLocalHeader(e.local.data(), &local));
    EXPECT_EQ(local, kLocal);
    EXPECT_EQ(local.RecordSize(), kLocalHeaderSize + 0x0D0E + 0x0F10);
    CentralHeader central{};
    ASSERT_TRUE(DecodeCentralHeader(e.central.data(), &central));
    EXPECT_EQ(central, kCentral);
    EXPECT_EQ(central.RecordSize(), kCentralHeaderSize + 0x0D0E + 0x0F10 + 0x1112);
    DataDescriptor descriptor{};
    ASSERT_TRUE(DecodeDataDescriptor(e.descriptor.data(), &descriptor));
    EXPECT_EQ(descriptor, kDescriptor);
    EndRecord end{};
    ASSERT_TRUE(DecodeEndRecord(e.end.data(), &end));
    EXPECT_EQ(end, kEnd);
}

TEST(ZipFormat, EachRecordBeginsWithItsSignatureAndNoDecoderTakesAnother)
{
    const Encoded e;
    EXPECT_EQ(Get32(e.local.data()), kLocalHeaderSignature);
    EXPECT_EQ(Get32(e.central.data()), kCentralHeaderSignature);
    EXPECT_EQ(Get32(e.descriptor.data()), kDataDescriptorSignature);
    EXPECT_EQ(Get32(e.end.data()), kEndRecordSignature);

    // Every decoder is given bytes long enough for the longest record, so that only the signature
    // can refuse them.
    const std::vector<const std::vector<uint8_t>*> all = {&e.local, &e.central, &e.descriptor, &e.end};
    for (const std::vector<uint8_t>* record : all)
    {
        std::vector<uint8_t> bytes = *record;
        bytes.resize(kCentralHeaderSize);
        LocalHeader local{};
        CentralHeader central{};
        DataDescriptor descriptor{};
        EndRecord end{};
        EXPECT_EQ(DecodeLocalHeader(bytes.data(), &local), record == &e.local);
        EXPECT_EQ(DecodeCentralHeader(bytes.data(), &central), record == &e.central);
        EXPECT_EQ(DecodeDataDescriptor(bytes.data(), &descriptor), record == &e.descriptor);
        EXPECT_EQ(DecodeEndRecord(bytes.data(), &end), record == &e.end);
    }
}

} // namespace
} // namespace parlo::zip
