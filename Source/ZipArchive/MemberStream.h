#pragma once

// Reads one member's data: takes its compressed bytes from the archive in 16 KiB pieces, decrypts
// them when the member is encrypted (checking the password against the encryption header's check
// byte), inflates Deflate data and keeps the CRC-32 of what it gives.

#include "ZipArchive/ArchiveSource.h"
#include "ZipArchive/PkwareCipher.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace parlo::zip
{

// What the reader knows of a member before reading it.
struct MemberLayout
{
    uint64_t dataOffset; // first byte after the local header and its extra field
    uint16_t method;     // 0 stored, 8 deflated
    uint16_t flags;      // bit 0 encrypted, bit 3 data descriptor
    uint32_t dosDateTime;
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
};

class MemberStream
{
public:
    MemberStream() = default;
    MemberStream(const MemberStream&) = delete;
    MemberStream& operator=(const MemberStream&) = delete;
    ~MemberStream();

    // Starts reading a member of `source` (which must outlive the reading). `password` is used when the
    // member is encrypted (null = no password bytes). False when the inflater cannot be set up.
    bool Open(const ArchiveSource& source, const MemberLayout& layout, const char* password);

    enum class Status
    {
        Ok,            // bytes were given, or the member has ended
        WrongPassword, // the encryption header's check byte did not match
        Damaged,       // unreadable or corrupt compressed data, or data that ends early
    };

    // Fills up to `size` bytes; `*produced` is the count given. Ended() tells whether the member is
    // complete.
    Status Read(uint8_t* buffer, size_t size, size_t* produced);

    bool Ended() const { return ended_; }
    // True once the member has ended with every byte produced and the right CRC-32.
    bool Intact() const { return ended_ && remainingUncompressed_ == 0 && crc_ == layout_.crc; }

private:
    bool FetchInput();

    const ArchiveSource* source_ = nullptr;
    MemberLayout layout_{};
    std::optional<PkwareCipher> cipher_;
    size_t headerBytesLeft_ = 0;
    uint8_t checkByte_ = 0;

    z_stream inflater_{};
    bool inflaterReady_ = false;

    std::vector<uint8_t> input_;
    size_t inputPosition_ = 0;
    size_t inputAvailable_ = 0;
    uint64_t compressedRead_ = 0;
    uint64_t remainingCompressed_ = 0;
    uint64_t remainingUncompressed_ = 0;
    uint32_t crc_ = 0;
    bool ended_ = false;
};

} // namespace parlo::zip
