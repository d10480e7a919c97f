#pragma once

// Fixed facts of the ZIP file format shared by the writer and the reader: record signatures and sizes,
// little-endian fields, DOS date-times and the extended-timestamp extra field.

#include "ZipArchive/Platform/ZipPlatform.h"

#include <cstddef>
#include <cstdint>

namespace parlo::zip
{

inline constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
inline constexpr uint32_t kDataDescriptorSignature = 0x08074B50;
inline constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
inline constexpr uint32_t kEndRecordSignature = 0x06054B50;

inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kDataDescriptorSize = 16;
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kEndRecordSize = 22;
inline constexpr size_t kEncryptionHeaderSize = 12;

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;

inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagMaximumCompression = 0x0002;
inline constexpr uint16_t kFlagDataDescriptor = 0x0008;
// The name is UTF-8. The writer never sets it (its names are UTF-8 all the same).
inline constexpr uint16_t kFlagUtf8Names = 0x0800;

// The extended-timestamp extra field ("UT"): local form with all three times, central form with the
// modification time only.
inline constexpr uint16_t kExtendedTimestampId = 0x5455;
inline constexpr size_t kLocalExtraSize = 17;
inline constexpr size_t kCentralExtraSize = 9;

inline constexpr uint32_t kDosAttributeReadOnly = 0x01;
inline constexpr uint32_t kDosAttributeDirectory = 0x10;

inline uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t Get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint8_t* Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    return p + 2;
}

inline uint8_t* Put32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
    return p + 4;
}

// Each record below has one encoder and one decoder, used by the writer, the reader and the tests'
// archive builders alike. An encoder writes the record's fixed part, signature first, at `bytes`; a
// decoder reads it from `bytes` and is false when the bytes do not begin with the record's signature.

// The fixed part of a local file header, which the name and the extra field follow.
struct LocalHeader
{
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t dosDateTime = 0; // time in the low word, which is stored first
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;

    // The whole header: fixed part, name and extra field.
    uint64_t RecordSize() const { return kLocalHeaderSize + uint64_t{nameLength} + extraLength; }

    bool operator==(const LocalHeader&) const = default;
};

// Writes kLocalHeaderSize bytes.
void EncodeLocalHeader(const LocalHeader& header, uint8_t* bytes);
// Reads kLocalHeaderSize bytes.
bool DecodeLocalHeader(const uint8_t* bytes, LocalHeader* header);

// The fixed part of a central directory header, which the name, the extra field and the comment follow.
struct CentralHeader
{
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t dosDateTime = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    uint16_t commentLength = 0;
    uint16_t diskNumberStart = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;

    // The whole header: fixed part, name, extra field and comment.
    uint64_t RecordSize() const
    {
        return kCentralHeaderSize + uint64_t{nameLength} + extraLength + commentLength;
    }

    bool operator==(const CentralHeader&) const = default;
};

// Writes kCentralHeaderSize bytes.
void EncodeCentralHeader(const CentralHeader& header, uint8_t* bytes);
// Reads kCentralHeaderSize bytes.
bool DecodeCentralHeader(const uint8_t* bytes, CentralHeader* header);

// The data descriptor that follows a member's data when its local header could not carry the final
// checksum and sizes; always written with its signature.
struct DataDescriptor
{
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;

    bool operator==(const DataDescriptor&) const = default;
};

// Writes kDataDescriptorSize bytes.
void EncodeDataDescriptor(const DataDescriptor& descriptor, uint8_t* bytes);
// Reads kDataDescriptorSize bytes.
bool DecodeDataDescriptor(const uint8_t* bytes, DataDescriptor* descriptor);

// The end of central directory record, which the archive comment follows.
struct EndRecord
{
    uint16_t diskNumber = 0;
    uint16_t centralDirectoryDisk = 0;
    uint16_t entriesOnDisk = 0;
    uint16_t entriesTotal = 0;
    uint32_t centralDirectorySize = 0;
    uint32_t centralDirectoryOffset = 0; // from the archive's own offset 0
    uint16_t commentLength = 0;

    bool operator==(const EndRecord&) const = default;
};

// Writes kEndRecordSize bytes.
void EncodeEndRecord(const EndRecord& record, uint8_t* bytes);
// Reads kEndRecordSize bytes.
bool DecodeEndRecord(const uint8_t* bytes, EndRecord* record);

// DOS date-time word (date in the high 16 bits, time in the low 16 bits) of calendar fields.
uint32_t DosDateTime(const platform::CalendarTime& fields);

// Calendar fields of a DOS date-time word.
platform::CalendarTime CalendarOfDosDateTime(uint32_t dosDateTime);

// Unix seconds to 100-nanosecond units since 1601-01-01 UTC.
uint64_t FileTimeOfUnix(int64_t unixSeconds);

} // namespace parlo::zip
