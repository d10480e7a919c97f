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

// The fixed part of a central directory header, which the name, the extra field and the comment follow.
struct CentralHeader
{
    uint16_t versionMadeBy;
    uint16_t flags;
    uint16_t method;
    uint32_t dosDateTime;
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraLength;
    uint16_t commentLength;
    uint32_t externalAttributes;
    uint32_t localHeaderOffset;

    // The whole header: fixed part, name, extra field and comment.
    uint64_t RecordSize() const
    {
        return kCentralHeaderSize + uint64_t{nameLength} + extraLength + commentLength;
    }
};

// Reads the kCentralHeaderSize bytes at `bytes`. False when they do not begin with the signature.
bool DecodeCentralHeader(const uint8_t* bytes, CentralHeader* header);

// DOS date-time word (date in the high 16 bits, time in the low 16 bits) of calendar fields.
uint32_t DosDateTime(const platform::CalendarTime& fields);

// Calendar fields of a DOS date-time word.
platform::CalendarTime CalendarOfDosDateTime(uint32_t dosDateTime);

// Unix seconds to 100-nanosecond units since 1601-01-01 UTC.
uint64_t FileTimeOfUnix(int64_t unixSeconds);

} // namespace parlo::zip
