#include "ZipArchive/ZipFormat.h"

namespace parlo::zip
{

void EncodeLocalHeader(const LocalHeader& header, uint8_t* bytes)
{
    uint8_t* p = Put32(bytes, kLocalHeaderSignature);
    p = Put16(p, header.versionNeeded);
    p = Put16(p, header.flags);
    p = Put16(p, header.method);
    p = Put32(p, header.dosDateTime);
    p = Put32(p, header.crc);
    p = Put32(p, header.compressedSize);
    p = Put32(p, header.uncompressedSize);
    p = Put16(p, header.nameLength);
    Put16(p, header.extraLength);
}

bool DecodeLocalHeader(const uint8_t* h, LocalHeader* header)
{
    if (Get32(h) != kLocalHeaderSignature)
    {
        return false;
    }
    header->versionNeeded = Get16(h + 4);
    header->flags = Get16(h + 6);
    header->method = Get16(h + 8);
    header->dosDateTime = Get32(h + 10);
    header->crc = Get32(h + 14);
    header->compressedSize = Get32(h + 18);
    header->uncompressedSize = Get32(h + 22);
    header->nameLength = Get16(h + 26);
    header->extraLength = Get16(h + 28);
    return true;
}

void EncodeCentralHeader(const CentralHeader& header, uint8_t* bytes)
{
    uint8_t* p = Put32(bytes, kCentralHeaderSignature);
    p = Put16(p, header.versionMadeBy);
    p = Put16(p, header.versionNeeded);
    p = Put16(p, header.flags);
    p = Put16(p, header.method);
    p = Put32(p, header.dosDateTime);
    p = Put32(p, header.crc);
    p = Put32(p, header.compressedSize);
    p = Put32(p, header.uncompressedSize);
    p = Put16(p, header.nameLength);
    p = Put16(p, header.extraLength);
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
    header->versionNeeded = Get16(h + 6);
    header->flags = Get16(h + 8);
    header->method = Get16(h + 10);
    header->dosDateTime = Get32(h + 12);
    header->crc = Get32(h + 16);
    header->compressedSize = Get32(h + 20);
    header->uncompressedSize = Get32(h + 24);
    header->nameLength = Get16(h + 28);
    header->extraLength = Get16(h + 30);
    header->commentLength = Get16(h + 32);
    header->diskNumberStart = Get16(h + 34);
    header->internalAttributes = Get16(h + 36);
    header->externalAttributes = Get32(h + 38);
    header->localHeaderOffset = Get32(h + 42);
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
    const uint32_t date = ((static_cast<uint32_t>(f.year - 1980) & 0x7F) << 9) |
                          (static_cast<uint32_t>(f.month) << 5) | static_cast<uint32_t>(f.day);
    const uint32_t time = (static_cast<uint32_t>(f.hour) << 11) | (static_cast<uint32_t>(f.minute) << 5) |
                          static_cast<uint32_t>(f.second / 2);
    return ((date & 0xFFFF) << 16) | (time & 0xFFFF);
}

platform::CalendarTime CalendarOfDosDateTime(uint32_t dosDateTime)
{
    const uint32_t date = dosDateTime >> 16;
    const uint32_t time = dosDateTime & 0xFFFF;
    platform::CalendarTime f{};
    f.year = static_cast<int>((date >> 9) & 0x7F) + 1980;
    f.month = static_cast<int>((date >> 5) & 0x0F);
    f.day = static_cast<int>(date & 0x1F);
    f.hour = static_cast<int>((time >> 11) & 0x1F);
    f.minute = static_cast<int>((time >> 5) & 0x3F);
    f.second = static_cast<int>(time & 0x1F) * 2;
    return f;
}

uint64_t FileTimeOfUnix(int64_t unixSeconds)
{
    return static_cast<uint64_t>(unixSeconds + 11644473600LL) * 10000000ULL;
}

} // namespace parlo::zip
