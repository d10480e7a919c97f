#include "ZipArchive/ZipFormat.h"

namespace parlo::zip
{

bool DecodeCentralHeader(const uint8_t* h, CentralHeader* header)
{
    if (Get32(h) != kCentralHeaderSignature)
    {
        return false;
    }
    header->versionMadeBy = Get16(h + 4);
    header->flags = Get16(h + 8);
    header->method = Get16(h + 10);
    header->dosDateTime = Get32(h + 12);
    header->crc = Get32(h + 16);
    header->compressedSize = Get32(h + 20);
    header->uncompressedSize = Get32(h + 24);
    header->nameLength = Get16(h + 28);
    header->extraLength = Get16(h + 30);
    header->commentLength = Get16(h + 32);
    header->externalAttributes = Get32(h + 38);
    header->localHeaderOffset = Get32(h + 42);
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
