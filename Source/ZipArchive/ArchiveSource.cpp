/*
 * Opens an archive's bytes from one of three kinds of location and serves bounded reads at archive
 * offsets. Open sets size_, plus base_ for a caller's handle or memory_ for a block. ReadAt checks
 * each request against size_ before it touches memory or the file. Release undoes Open and closes
 * the file only when Open opened it by name.
 */
#include "ZipArchive/ArchiveSource.h"

#include "ZipArchive/PathArgument.h"

#include <cstring>

namespace parlo::zip
{

ZipResult ArchiveSource::Open(const void* source, uint32_t length, ZipLocation location)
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
        if (!platform::FileSize(file_, &size_))
        {
            return ZipErrNoFile;
        }
        return ZipOk;
    }
    case ZipLocation::Handle:
    {
        if (const ZipResult taken = TakeHandleArgument(source, &file_); taken != ZipOk)
        {
            return taken;
        }
        uint64_t end = 0;
        // The handle's current position becomes archive offset 0, so an archive that follows other
        // data in a file is read from where the caller left the handle.
        if (!platform::Tell(file_, &base_))
        {
            return ZipBugSeek;
        }
        if (!platform::FileSize(file_, &end))
        {
            return ZipErrNoFile;
        }
        // A handle past the end gives an empty archive instead of a wrapped size; e.g. end 100 and
        // base 40 give 60.
        size_ = end > base_ ? end - base_ : 0;
        return ZipOk;
    }
    case ZipLocation::Memory:
        // A null block is accepted only with length 0, which gives an empty archive.
        if (source == nullptr && length != 0)
        {
            return ZipErrArgs;
        }
        memory_ = static_cast<const uint8_t*>(source);
        size_ = length;
        return ZipOk;
    case ZipLocation::Folder:
        break;
    }
    return ZipErrArgs;
}

bool ArchiveSource::ReadAt(uint64_t offset, void* buffer, size_t size) const
{
    // Checking offset first keeps size_ - offset from wrapping, and comparing against that
    // difference avoids overflowing offset + size.
    if (offset > size_ || size > size_ - offset)
    {
        return false;
    }
    if (size == 0)
    {
        return true;
    }
    if (memory_ != nullptr)
    {
        std::memcpy(buffer, memory_ + offset, size);
        return true;
    }
    // A short read counts as a failure, the same as an error.
    return platform::ReadAt(file_, base_ + offset, buffer, size) == static_cast<int64_t>(size);
}

void ArchiveSource::Release()
{
    if (ownsFile_)
    {
        platform::Close(file_);
    }
    ownsFile_ = false;
    file_ = platform::InvalidFile();
    memory_ = nullptr;
    size_ = 0;
}

} // namespace parlo::zip
