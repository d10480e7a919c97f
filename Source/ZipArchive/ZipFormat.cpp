/*
 * Turns the fixed parts of the four ZIP records into little-endian bytes and back, and converts
 * times between calendar fields, DOS date-time words and 100-nanosecond file times. Local and
 * central headers share one nine-field run, so both go through the same pair of templates: the
 * local header's run starts at offset 4, after its signature, and the central header's at offset
 * 6, after its version made by. Each encoder writes the signature first and moves a cursor forward
 * with Put16 and Put32. Each decoder checks the signature and then reads at fixed offsets. No
 * function checks length, so the caller must supply at least the record's full fixed size.
 */
#include "ZipArchive/ZipFormat.h"

namespace parlo::zip
{

namespace
{

// Local and central headers share a run of fields in the same order, from the version needed to the
// extra field's length (26 bytes); in the central header it begins after the version made by.
constexpr size_t kSharedFieldsSize = 26;

// Writes the 26 shared bytes at p and returns the byte after them, so the caller can carry on with
// the fields that follow in the same record.
template <typename Header> uint8_t* PutSharedFields(uint8_t* p, const Header& header)
{
    p = Put16(p, header.versionNeeded);
    p = Put16(p, header.flags);
    p = Put16(p, header.method);
    p = Put32(p, header.dosDateTime); // time in the low word, which is stored first
    p = Put32(p, header.crc);
    p = Put32(p, header.compressedSize);
    p = Put32(p, header.uncompressedSize);
    p = Put16(p, header.nameLength);
    return Put16(p, header.extraLength);
}

// Reads at the offsets PutSharedFields writes to. For example, crc sits at 10 because two 16-bit
// fields and the 32-bit date-time come before it (2+2+2+4).
template <typename Header> const uint8_t* GetSharedFields(const uint8_t* p, Header* header)
{
    header->versionNeeded = Get16(p);
    header->flags = Get16(p + 2);
    header->method = Get16(p + 4);
    header->dosDateTime = Get32(p + 6);
    header->crc = Get32(p + 10);
    header->compressedSize = Get32(p + 14);
    header->uncompressedSize = Get32(p + 18);
    header->nameLength = Get16(p + 22);
    header->extraLength = Get16(p + 24);
    return p + kSharedFieldsSize;
}

} // namespace

void EncodeLocalHeader(const LocalHeader& header, uint8_t* bytes)
{
    PutSharedFields(Put32(bytes, kLocalHeaderSignature), header);
}

bool DecodeLocalHeader(const uint8_t* h, LocalHeader* header)
{
    if (Get32(h) != kLocalHeaderSignature)
    {
        return false;
    }
    // The shared run starts right after the 4-byte signature, and 4 + 26 gives the 30 bytes of
    // kLocalHeaderSize.
    GetSharedFields(h + 4, header);
    return true;
}

void EncodeCentralHeader(const CentralHeader& header, uint8_t* bytes)
{
    uint8_t* p = Put32(bytes, kCentralHeaderSignature);
    p = Put16(p, header.versionMadeBy);
    p = PutSharedFields(p, header);
    p = Put16(p, header.commentLength);
    p = Put16(p, header.diskNumberStart);
    p = Put16(p, header.internalAttributes);
    p = Put32(p, header.externalAttributes);
    Put32(p, header.localHeaderOffset);
}

bool DecodeCentralHeader(const uint8_t* h, CentralHeader* header)
{
    if (Get32(h) != kCentralHeaderSignature)
    {
        return false;
    }
    header->versionMadeBy = Get16(h + 4);
    // The signature and version made by take 6 bytes, so the shared run ends at 32. The five
    // trailing fields (2+2+2+4+4) then bring the total to the 46 of kCentralHeaderSize.
    const uint8_t* p = GetSharedFields(h + 6, header);
    header->commentLength = Get16(p);
    header->diskNumberStart = Get16(p + 2);
    header->internalAttributes = Get16(p + 4);
    header->externalAttributes = Get32(p + 6);
    header->localHeaderOffset = Get32(p + 10);
    return true;
}

void EncodeDataDescriptor(const DataDescriptor& descriptor, uint8_t* bytes)
{
    uint8_t* p = Put32(bytes, kDataDescriptorSignature);
    p = Put32(p, descriptor.crc);
    p = Put32(p, descriptor.compressedSize);
    Put32(p, descriptor.uncompressedSize);
}

bool DecodeDataDescriptor(const uint8_t* d, DataDescriptor* descriptor)
{
    if (Get32(d) != kDataDescriptorSignature)
    {
        return false;
    }
    descriptor->crc = Get32(d + 4);
    descriptor->compressedSize = Get32(d + 8);
    descriptor->uncompressedSize = Get32(d + 12);
    return true;
}

void EncodeEndRecord(const EndRecord& record, uint8_t* bytes)
{
    uint8_t* p = Put32(bytes, kEndRecordSignature);
    p = Put16(p, record.diskNumber);
    p = Put16(p, record.centralDirectoryDisk);
    p = Put16(p, record.entriesOnDisk);
    p = Put16(p, record.entriesTotal);
    p = Put32(p, record.centralDirectorySize);
    p = Put32(p, record.centralDirectoryOffset);
    Put16(p, record.commentLength);
}

bool DecodeEndRecord(const uint8_t* e, EndRecord* record)
{
    if (Get32(e) != kEndRecordSignature)
    {
        return false;
    }
    record->diskNumber = Get16(e + 4);
    record->centralDirectoryDisk = Get16(e + 6);
    record->entriesOnDisk = Get16(e + 8);
    record->entriesTotal = Get16(e + 10);
    record->centralDirectorySize = Get32(e + 12);
    record->centralDirectoryOffset = Get32(e + 16);
    record->commentLength = Get16(e + 20);
    return true;
}

uint32_t DosDateTime(const platform::CalendarTime& f)
{
    // The date word holds the years since 1980 in bits 9-15, the month in bits 5-8 and the day in
    // bits 0-4. Only the year is masked to 7 bits, so 1979 gives -1, becomes 127 and reads back as
    // 2107. Month and day go in unmasked, so they must already be in range.
    const uint32_t date = ((static_cast<uint32_t>(f.year - 1980) & 0x7F) << 9) |
                          (static_cast<uint32_t>(f.month) << 5) | static_cast<uint32_t>(f.day);
    // The seconds field has only 5 bits and counts in twos: 59 is stored as 29.
    const uint32_t time = (static_cast<uint32_t>(f.hour) << 11) | (static_cast<uint32_t>(f.minute) << 5) |
                          static_cast<uint32_t>(f.second / 2);
    return ((date & 0xFFFF) << 16) | (time & 0xFFFF);
}

platform::CalendarTime CalendarOfDosDateTime(uint32_t dosDateTime)
{
    const uint32_t date = dosDateTime >> 16;
    const uint32_t time = dosDateTime & 0xFFFF;
    // Value-initialized, so any CalendarTime field not set below is zero.
    platform::CalendarTime f{};
    f.year = static_cast<int>((date >> 9) & 0x7F) + 1980;
    f.month = static_cast<int>((date >> 5) & 0x0F);
    f.day = static_cast<int>(date & 0x1F);
    f.hour = static_cast<int>((time >> 11) & 0x1F);
    f.minute = static_cast<int>((time >> 5) & 0x3F);
    // Multiplies back by two, so a stored 29 comes out as 58 and odd seconds never come out.
    f.second = static_cast<int>(time & 0x1F) * 2;
    return f;
}

uint64_t FileTimeOfUnix(int64_t unixSeconds)
{
    // 11644473600 is the number of seconds from 1601 to 1970, and each second is 10000000 units,
    // so Unix 0 gives 116444736000000000.
    return static_cast<uint64_t>(unixSeconds + 11644473600LL) * 10000000ULL;
}

} // namespace parlo::zip
