#pragma once

// Where the writer takes a member's bytes from: a file it opened, a caller's handle, a memory block or
// nothing (a directory entry), with the attributes, size and times the member records.

#include "ZipArchive/Platform/ZipPlatform.h"
#include "ZipArchive/Zip.h"

#include <cstddef>
#include <cstdint>

namespace parlo::zip
{

class MemberSource
{
public:
    // Opens the source that `source` points at as `location` says. ZipErrArgs for a missing source, an
    // invalid handle, an empty memory block or an unknown location; ZipErrNoFile when a file cannot
    // be opened or its information cannot be read.
    ZipResult Open(const void* source, uint32_t length, ZipLocation location);

    // Reads the next bytes: the count (0 at the end), or -1 on a read failure.
    int64_t Read(uint8_t* buffer, size_t size);

    // Closes a file that Open opened; a caller's handle stays open.
    void Close();

    ~MemberSource() { Close(); }

    bool IsDirectory() const { return isDirectory_; }
    uint32_t ExternalAttributes() const { return externalAttributes_; }
    // The expected size, or kUnknownSize.
    uint32_t ExpectedSize() const { return expectedSize_; }
    uint32_t DosDateTime() const { return dosDateTime_; }
    int64_t AccessTime() const { return accessTime_; }
    int64_t ModificationTime() const { return modificationTime_; }
    int64_t CreationTime() const { return creationTime_; }

    static constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

private:
    ZipResult ReadFileInformation();
    void DateNow();
    bool LooksExecutable(uint64_t size) const;

    ZipFileHandle file_ = platform::InvalidFile();
    bool ownsFile_ = false;
    const uint8_t* memory_ = nullptr;
    size_t memoryLength_ = 0;
    size_t memoryPosition_ = 0;
    bool isDirectory_ = false;

    uint32_t externalAttributes_ = 0;
    uint32_t expectedSize_ = kUnknownSize;
    uint32_t dosDateTime_ = 0;
    int64_t accessTime_ = 0;
    int64_t modificationTime_ = 0;
    int64_t creationTime_ = 0;
};

} // namespace parlo::zip
