/*
 * Describes and reads one item to be written into an archive: a named file, a caller's handle, a
 * memory block or a directory entry. Open records the external attributes, expected size and
 * times. These come from the platform's file information, or, for memory, unseekable handles and
 * folders, from fixed attributes and the current time. Read then serves the data in order, and
 * Close releases a file that Open opened by name.
 */
#include "ZipArchive/MemberSource.h"

#include "ZipArchive/PathArgument.h"
#include "ZipArchive/Platform/ZipPlatform.h"
#include "ZipArchive/ZipFormat.h"

#include <algorithm>
#include <cstring>

namespace parlo::zip
{
namespace
{

// Unix modes in the high 16 bits of the external attributes.
constexpr uint32_t kModeRegularFile = 0100000;
constexpr uint32_t kModeDirectory = 0040000;
constexpr uint32_t kModeOwnerRead = 0400;
constexpr uint32_t kModeOwnerWrite = 0200;
constexpr uint32_t kModeOwnerExecute = 0100;

// Memory blocks and streams carry no attributes of their own.
constexpr uint32_t kStreamAttributes = 0x80000000;
// A directory entry: mode 0o040700 and the DOS directory bit.
constexpr uint32_t kDirectoryEntryAttributes = 0x41C00010;

// Only these DOS attribute bits are carried into the low bits of the external attributes; the
// others are masked off.
constexpr uint32_t kDosAttributesKept = 0x01 | 0x02 | 0x04 | 0x10 | 0x20;

} // namespace

ZipResult MemberSource::Open(const void* source, uint32_t length, ZipLocation location)
{
    switch (location)
    {
    case ZipLocation::FileName:
    {
        if (const ZipResult opened = OpenNamedFileArgument(source, &file_); opened != ZipOk)
        {
            return opened;
        }
        ownsFile_ = true;
        const ZipResult result = ReadFileInformation();
        if (result != ZipOk)
        {
            // A named file whose information cannot be read is closed here, so a failed Open
            // leaves it shut.
            Close();
        }
        return result;
    }
    case ZipLocation::Handle:
    {
        if (const ZipResult taken = TakeHandleArgument(source, &file_); taken != ZipOk)
        {
            return taken;
        }
        uint64_t position = 0;
        // A handle that reports a position is described like a named file. Otherwise it is a
        // stream whose size is the caller's length, or unknown when that is 0.
        if (platform::Tell(file_, &position))
        {
            return ReadFileInformation();
        }
        externalAttributes_ = kStreamAttributes;
        expectedSize_ = length != 0 ? length : kUnknownSize;
        DateNow();
        return ZipOk;
    }
    case ZipLocation::Memory:
        // An empty block is refused here as well as a null one.
        if (source == nullptr || length == 0)
        {
            return ZipErrArgs;
        }
        memory_ = static_cast<const uint8_t*>(source);
        memoryLength_ = length;
        externalAttributes_ = kStreamAttributes;
        expectedSize_ = length;
        DateNow();
        return ZipOk;
    case ZipLocation::Folder:
        isDirectory_ = true;
        externalAttributes_ = kDirectoryEntryAttributes;
        expectedSize_ = 0;
        DateNow();
        return ZipOk;
    }
    return ZipErrArgs;
}

ZipResult MemberSource::ReadFileInformation()
{
    platform::FileInfo info{};
    if (!platform::GetFileInfo(file_, &info))
    {
        return ZipErrNoFile;
    }
    const uint32_t dos = info.dosAttributes & kDosAttributesKept;
    // Owner read is always set; write is added unless read-only, and execute when the content
    // looks like a program. A writable, non-program regular file gets mode 0100600.
    uint32_t mode =
        ((dos & kDosAttributeDirectory) != 0 ? kModeDirectory : kModeRegularFile) | kModeOwnerRead;
    if ((dos & kDosAttributeReadOnly) == 0)
    {
        mode |= kModeOwnerWrite;
    }
    if (LooksExecutable(info.size))
    {
        mode |= kModeOwnerExecute;
    }
    externalAttributes_ = (mode << 16) | dos;
    expectedSize_ = static_cast<uint32_t>(info.size);
    accessTime_ = info.accessTime;
    modificationTime_ = info.modificationTime;
    creationTime_ = info.creationTime;
    platform::CalendarTime written{};
    // The DOS stamp comes from the UTC calendar of the modification time, while DateNow uses the
    // local calendar.
    if (!platform::UtcCalendar(info.modificationTime, &written))
    {
        return ZipErrNoFile;
    }
    dosDateTime_ = zip::DosDateTime(written);
    // Rewinds so that Read starts at the file's first byte.
    if (!platform::Seek(file_, 0))
    {
        return ZipErrNoFile;
    }
    return ZipOk;
}

// A Windows or DOS program: "MZ", and at the offset stored at byte 60 a new-style header signature.
bool MemberSource::LooksExecutable(uint64_t size) const
{
    // Files this small are never taken as programs.
    if (size <= 40)
    {
        return false;
    }
    uint8_t head[64];
    if (platform::ReadAt(file_, 0, head, sizeof head) != static_cast<int64_t>(sizeof head) ||
        head[0] != 'M' || head[1] != 'Z')
    {
        return false;
    }
    // The value at byte 60 says where the second signature is looked for, and 52 bytes past it
    // must still lie inside the file.
    const uint32_t offset = Get32(head + 60);
    if (size <= static_cast<uint64_t>(offset) + 52)
    {
        return false;
    }
    uint8_t signature[4];
    if (platform::ReadAt(file_, offset, signature, sizeof signature) != 4)
    {
        return false;
    }
    const uint32_t value = Get32(signature);
    return value == 0x5A4D || value == 0x454E || value == 0x454C || value == 0x4550;
}

void MemberSource::DateNow()
{
    const int64_t now = platform::NowUnixSeconds();
    accessTime_ = modificationTime_ = creationTime_ = now;
    platform::CalendarTime local{};
    // If the local calendar fails, dosDateTime_ keeps the value it had.
    if (platform::LocalCalendar(now, &local))
    {
        dosDateTime_ = zip::DosDateTime(local);
    }
}

int64_t MemberSource::Read(uint8_t* buffer, size_t size)
{
    if (memory_ != nullptr)
    {
        // memoryPosition_ never passes memoryLength_, so reads at the end return 0.
        const size_t n = std::min(size, memoryLength_ - memoryPosition_);
        std::memcpy(buffer, memory_ + memoryPosition_, n);
        memoryPosition_ += n;
        return static_cast<int64_t>(n);
    }
    if (platform::IsValidFile(file_))
    {
        return platform::Read(file_, buffer, size);
    }
    // A folder entry has neither memory nor a file, so it reads as empty.
    return 0;
}

void MemberSource::Close()
{
    // A handle taken from the caller is forgotten, not closed.
    if (ownsFile_)
    {
        platform::Close(file_);
    }
    ownsFile_ = false;
    file_ = platform::InvalidFile();
}

} // namespace parlo::zip
