/*
 * Open resets the per-member counters and sets up the cipher and the inflater for one member. Read
 * then loops: it refills input_ through FetchInput, skips and checks the encryption header, and
 * either copies stored bytes or inflates Deflate data into the caller's buffer while keeping the
 * CRC-32. compressedRead_ and remainingCompressed_ track the archive side and
 * remainingUncompressed_ the output side. ended_ is set when the Deflate stream or the recorded
 * size ends. A stream can be opened again for another member, reusing its input buffer and
 * inflater.
 */
#include "ZipArchive/MemberStream.h"

#include "ZipArchive/Crc32.h"
#include "ZipArchive/ZipFormat.h"

#include <algorithm>
#include <cstring>

namespace parlo::zip
{
namespace
{

// Size of each read from the archive; FetchInput asks for less only when fewer compressed bytes
// remain.
constexpr size_t kInputChunk = 16384;

} // namespace

MemberStream::~MemberStream()
{
    // Only an inflater that inflateInit2 set up has zlib state to free.
    if (inflaterReady_)
    {
        inflateEnd(&inflater_);
    }
}

bool MemberStream::Open(const ArchiveSource& source, const MemberLayout& layout, const char* password)
{
    source_ = &source;
    layout_ = layout;
    input_.resize(kInputChunk);
    inputPosition_ = inputAvailable_ = 0;
    compressedRead_ = 0;
    remainingCompressed_ = layout.compressedSize;
    remainingUncompressed_ = layout.uncompressedSize;
    crc_ = 0;
    ended_ = false;
    // Cleared first so that a stream reopened for an unencrypted member does not keep the previous
    // member's keys.
    cipher_.reset();
    headerBytesLeft_ = 0;
    if ((layout.flags & kFlagEncrypted) != 0)
    {
        cipher_.emplace(password);
        headerBytesLeft_ = kEncryptionHeaderSize;
        // With a data descriptor the CRC is not known when the header is written, so the check
        // byte is the high byte of the DOS time instead of the CRC's high byte.
        checkByte_ = (layout.flags & kFlagDataDescriptor) != 0 ? static_cast<uint8_t>(layout.dosDateTime >> 8)
                                                               : static_cast<uint8_t>(layout.crc >> 24);
    }
    if (layout.method == kMethodDeflated)
    {
        // The inflater is created once and only reset for later members, so its zlib state is
        // reused.
        if (!inflaterReady_)
        {
            inflater_ = z_stream{};
            // Negative window bits select raw Deflate without a zlib header, which is how ZIP
            // members store it.
            if (inflateInit2(&inflater_, -MAX_WBITS) != Z_OK)
            {
                return false;
            }
            inflaterReady_ = true;
        }
        else if (inflateReset(&inflater_) != Z_OK)
        {
            return false;
        }
    }
    return true;
}

bool MemberStream::FetchInput()
{
    if (remainingCompressed_ == 0)
    {
        return false;
    }
    // Example: with 40000 compressed bytes left, successive calls read 16384, 16384 and then 7232
    // bytes.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kInputChunk, remainingCompressed_));
    if (!source_->ReadAt(layout_.dataOffset + compressedRead_, input_.data(), n))
    {
        return false;
    }
    // Each piece is decrypted in archive order, as the cipher's key stepping requires.
    if (cipher_)
    {
        cipher_->Decrypt(input_.data(), n);
    }
    compressedRead_ += n;
    remainingCompressed_ -= n;
    inputPosition_ = 0;
    inputAvailable_ = n;
    return true;
}

MemberStream::Status MemberStream::Read(uint8_t* buffer, size_t size, size_t* produced)
{
    *produced = 0;
    if (size == 0)
    {
        return Status::Ok;
    }
    // Clamping to the recorded size keeps inflate from writing past it; once that size is reached,
    // the member counts as ended.
    size = static_cast<size_t>(std::min<uint64_t>(size, remainingUncompressed_));
    if (size == 0)
    {
        ended_ = true;
        return Status::Ok;
    }
    while (*produced < size && !ended_)
    {
        // A deflated member goes on to inflate even with no input left, because the inflater may
        // still hold output; only stored data fails here.
        if (inputAvailable_ == 0 && !FetchInput() && layout_.method != kMethodDeflated)
        {
            return Status::Damaged;
        }
        if (headerBytesLeft_ > 0)
        {
            if (inputAvailable_ == 0)
            {
                return Status::Damaged;
            }
            const size_t take = std::min(headerBytesLeft_, inputAvailable_);
            inputPosition_ += take;
            inputAvailable_ -= take;
            headerBytesLeft_ -= take;
            // Only the last header byte is compared with checkByte_; the earlier ones just step
            // the cipher's keys during decryption.
            if (headerBytesLeft_ == 0 && input_[inputPosition_ - 1] != checkByte_)
            {
                return Status::WrongPassword;
            }
            continue;
        }
        uint8_t* out = buffer + *produced;
        size_t made = 0;
        if (layout_.method == kMethodStored)
        {
            made = std::min(inputAvailable_, size - *produced);
            std::memcpy(out, input_.data() + inputPosition_, made);
            inputPosition_ += made;
            inputAvailable_ -= made;
        }
        else
        {
            inflater_.next_in = input_.data() + inputPosition_;
            inflater_.avail_in = static_cast<uInt>(inputAvailable_);
            inflater_.next_out = out;
            inflater_.avail_out = static_cast<uInt>(size - *produced);
            // Z_SYNC_FLUSH makes inflate give as much output as the buffer can take.
            const int status = inflate(&inflater_, Z_SYNC_FLUSH);
            made = (size - *produced) - inflater_.avail_out;
            const size_t consumed = inputAvailable_ - inflater_.avail_in;
            inputPosition_ += consumed;
            inputAvailable_ -= consumed;
            // Z_BUF_ERROR only means that no progress was possible, so it counts as damage only
            // when nothing was made or consumed.
            if (status == Z_STREAM_END)
            {
                ended_ = true;
            }
            else if (status != Z_OK && !(status == Z_BUF_ERROR && (made > 0 || consumed > 0)))
            {
                return Status::Damaged;
            }
            else if (made == 0 && consumed == 0 && inputAvailable_ == 0 && remainingCompressed_ == 0)
            {
                return Status::Damaged; // the data ends before the stream does
            }
        }
        // The CRC covers exactly the bytes given to the caller; Intact compares it with the
        // recorded one.
        crc_ = Crc32Update(crc_, out, made);
        *produced += made;
        remainingUncompressed_ -= made;
        if (remainingUncompressed_ == 0)
        {
            ended_ = true;
        }
    }
    if (ended_ && remainingUncompressed_ != 0)
    {
        return Status::Damaged; // the stream ended before the recorded size
    }
    return Status::Ok;
}

} // namespace parlo::zip
