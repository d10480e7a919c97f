#pragma once

// The bytes of an archive being read: a file the reader opened, a caller's handle (from its position
// at opening to its end) or a caller's memory block, read at offsets counted from the archive's start.

#include "ZipArchive/Platform/ZipPlatform.h"
#include "ZipArchive/Zip.h"

#include <cstddef>
#include <cstdint>

namespace parlo::zip
{

class ArchiveSource
{
public:
    ArchiveSource() = default;
    ArchiveSource(const ArchiveSource&) = delete;
    ArchiveSource& operator=(const ArchiveSource&) = delete;
    ~ArchiveSource() { Release(); }

    // ZipErrArgs for a missing source or an unknown location, ZipErrNoFile when the file cannot be
    // opened or its size read, ZipBugSeek for a handle that cannot report its position.
    ZipResult Open(const void* source, uint32_t length, ZipLocation location);

    // The archive's length in bytes.
    uint64_t Size() const { return size_; }

    // Reads exactly `size` bytes at `offset`; false when they are not all there or cannot be read.
    bool ReadAt(uint64_t offset, void* buffer, size_t size) const;

    // Closes the file if Open opened it.
    void Release();

private:
    ZipFileHandle file_ = platform::InvalidFile();
    bool ownsFile_ = false;
    uint64_t base_ = 0;
    const uint8_t* memory_ = nullptr;
    uint64_t size_ = 0;
};

} // namespace parlo::zip
