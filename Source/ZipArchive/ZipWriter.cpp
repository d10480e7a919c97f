// The ZIP writer: members are streamed to the output one after the other, each as a local header, an
// encryption header when there is a password, the data and, when the local header cannot be rewritten
// with the final sizes, a data descriptor; finishing appends the central directory and the end record.

#include "ZipArchive/Crc32.h"
#include "ZipArchive/DeflateMemo.h"
#include "ZipArchive/Deflater.h"
#include "ZipArchive/MemberSource.h"
#include "ZipArchive/PathArgument.h"
#include "ZipArchive/PkwareCipher.h"
#include "ZipArchive/Platform/ZipPlatform.h"
#include "ZipArchive/TextCodec.h"
#include "ZipArchive/Zip.h"
#include "ZipArchive/ZipFormat.h"
#include "ZipArchive/ZipHandleRecord.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlo::zip
{
namespace
{

// Every local and central header carries kVersionNeeded through HeaderOf; Finish also writes
// kVersionMadeBy into each central header.
constexpr uint16_t kVersionMadeBy = 0x0B17;
constexpr uint16_t kVersionNeeded = 20;
// Piece size for reading stored members and for replaying remembered deflate output in
// EmitInPieces.
constexpr size_t kIoBufferSize = 16384;
// Size of each read that feeds the deflater, and the step by which ReadForMemo grows its buffer.
constexpr size_t kDeflateInputSize = 65536;

// One member as the central directory will describe it.
struct MemberRecord
{
    // Flags for the central header; localFlags is what the local header carries. AddItem sets both
    // to the same value and RewriteLocalHeader changes both together.
    uint16_t flags = 0;
    uint16_t localFlags = 0;
    uint16_t method = 0;
    uint32_t dosDateTime = 0;
    uint32_t crc = 0;
    // With a password this counts the encryption header too, so it spans everything between the
    // end of the local header and the end of the data.
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t externalAttributes = 0;
    // Absolute position in the output, baseOffset_ included, so a handle already advanced when the
    // writer was created still gets correct offsets.
    uint32_t localHeaderOffset = 0;
    std::string name; // UTF-8, "/" separated
    // Filled by FillExtras: an extended-timestamp field with three times locally and only the
    // modification time centrally.
    std::array<uint8_t, kLocalExtraSize> localExtra{};
    std::array<uint8_t, kCentralExtraSize> centralExtra{};
};

// The fields a member's local and central headers share, with the given flags and extra field length.
template <typename Header> Header HeaderOf(const MemberRecord& r, uint16_t flags, size_t extraLength)
{
    // The name length is narrowed to 16 bits; AddItem has already limited the UTF-8 name to below
    // ZipMaxPath bytes.
    Header header{};
    header.versionNeeded = kVersionNeeded;
    header.flags = flags;
    header.method = r.method;
    header.dosDateTime = r.dosDateTime;
    header.crc = r.crc;
    header.compressedSize = r.compressedSize;
    header.uncompressedSize = r.uncompressedSize;
    header.nameLength = static_cast<uint16_t>(r.name.size());
    header.extraLength = static_cast<uint16_t>(extraLength);
    return header;
}

// Names ending in these extensions hold data that is already compressed; they are stored.
bool IsAlreadyCompressed(const std::u16string& name)
{
    static const char16_t* const kExtensions[] = {u".z",   u".zip", u".zoo", u".arc",
                                                  u".lzh", u".arj", u".gz",  u".tgz"};
    // The extension starts at the last dot of the whole path, so "dir.zip/readme" yields
    // ".zip/readme", which matches nothing, and the member is deflated.
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos)
    {
        return false;
    }
    std::u16string extension = name.substr(dot);
    // Only ASCII capitals are folded: "Backup.TGZ" becomes ".tgz" and is stored.
    for (char16_t& c : extension)
    {
        if (c >= u'A' && c <= u'Z')
        {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    for (const char16_t* candidate : kExtensions)
    {
        if (extension == candidate)
        {
            return true;
        }
    }
    return false;
}

// Writes the extended-timestamp extras from the source's times, each narrowed to 32 bits: the
// local one has a 13-byte body (flag byte and three times), the central one a 5-byte body (the
// same flag byte and the modification time only).
void FillExtras(MemberRecord& record, const MemberSource& source)
{
    uint8_t* p = Put16(record.localExtra.data(), kExtendedTimestampId);
    p = Put16(p, 13);
    *p++ = 7; // modification, access and creation time present
    p = Put32(p, static_cast<uint32_t>(source.ModificationTime()));
    p = Put32(p, static_cast<uint32_t>(source.AccessTime()));
    Put32(p, static_cast<uint32_t>(source.CreationTime()));

    p = Put16(record.centralExtra.data(), kExtendedTimestampId);
    p = Put16(p, 5);
    *p++ = 7;
    Put32(p, static_cast<uint32_t>(source.ModificationTime()));
}

// Outcome of ReadForMemo; only Whole lets the member be looked up in the memo and stored to it.
enum class ReadAhead
{
    Failed,
    Whole,   // the source ended
    Partial, // more than the memo takes was read, and the source goes on
};

// Reads `source` into `plain` to its end, or until it holds more than the memo takes.
ReadAhead ReadForMemo(MemberSource& source, uint32_t expectedSize, std::vector<uint8_t>& plain)
{
    // Whole needs a read that returns zero after the last data, so the reserve covers the expected
    // size plus one more read step.
    plain.reserve(expectedSize + kDeflateInputSize); // room for the read that finds the end
    // Each round grows the buffer by one step, reads into it and shrinks it to what arrived. For
    // an expected size of 100, the first read yields 100, the size stays within the limit, the
    // second read yields 0, and the result is Whole with 100 bytes.
    while (plain.size() <= DeflateMemo::kMaxPlainSize)
    {
        const size_t at = plain.size();
        plain.resize(at + kDeflateInputSize);
        const int64_t n = source.Read(plain.data() + at, kDeflateInputSize);
        if (n < 0)
        {
            return ReadAhead::Failed;
        }
        plain.resize(at + static_cast<size_t>(n));
        if (n == 0)
        {
            return ReadAhead::Whole;
        }
    }
    // The buffer passed kMaxPlainSize before the source reported its end, even if nothing more
    // follows; the caller deflates on from here.
    return ReadAhead::Partial;
}

// Holds one archive being written. Create picks the output, each AddItem streams one member and
// keeps its MemberRecord, and Finish (through Close or GetArchiveBytes) appends the central
// directory once; after that AddItem refuses with ZipErrEnded.
class Writer
{
public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer();

    ZipResult Create(const void* target, uint32_t size, ZipLocation location, const char* password);
    ZipResult AddItem(const char16_t* name, const void* source, uint32_t length, ZipLocation location);
    ZipResult GetArchiveBytes(void** block, uint32_t* length);
    ZipResult Close();

private:
    ZipResult WriteMemberData(MemberSource& source, MemberRecord& record, uint64_t& bytesRead,
                              uint64_t& compressedBytes);
    bool EmitInPieces(const std::vector<uint8_t>& data, uint64_t& compressedBytes);
    ZipResult RewriteLocalHeader(MemberRecord& record);
    bool WriteLocalHeader(const MemberRecord& record);
    ZipResult Finish();

    // The one write path: encrypts while a member's data is written with a password, keeps to the
    // memory block's size, and records the first output error. Returns the count written.
    size_t Emit(const void* data, size_t size);
    bool EmitAll(const void* data, size_t size) { return Emit(data, size) == size; }
    bool SeekOutput(uint64_t relativeOffset);

    std::optional<std::string> password_;

    // Either a borrowed handle (Handle) or one this writer created and owns (FileName); unused
    // when block_ is set.
    ZipFileHandle output_ = platform::InvalidFile();
    bool ownsOutput_ = false;
    bool ownsBlock_ = false;
    // Memory output: the caller's block or, when ownsBlock_, one allocated by Create; Emit and
    // SeekOutput check it before output_.
    uint8_t* block_ = nullptr;
    uint32_t blockSize_ = 0;
    uint32_t blockPosition_ = 0;
    // Position of a borrowed seekable handle at Create; record offsets and seeks add it, while
    // bytesWritten_ leaves it out.
    uint32_t baseOffset_ = 0;
    // Without seeking, local headers cannot be rewritten, so every member ends with a data
    // descriptor.
    bool outputCanSeek_ = false;

    // First output error; once it is set, AddItem refuses new members with ZipErrFailed.
    ZipResult stickyError_ = ZipOk;
    // Bytes of the archive emitted so far, which is also the offset of the next record relative to
    // baseOffset_; seeking back to rewrite a header leaves it unchanged.
    uint64_t bytesWritten_ = 0;
    bool centralDirectoryWritten_ = false;

    std::optional<PkwareCipher> cipher_; // set only while a member's data is encrypted
    // Grows to the largest piece encrypted and is reused.
    std::vector<uint8_t> cipherBuffer_;

    std::vector<MemberRecord> members_;
    // Created for the first deflated member and restarted with Begin for each one after that.
    std::unique_ptr<Deflater> deflater_;
    std::vector<uint8_t> ioBuffer_;
    DeflateMemo::Use memoUse_{DeflateMemo::Shared()}; // the memo keeps its entry while a writer lives
};

// Releases only what Create acquired; a borrowed handle or the caller's block is left as it is.
Writer::~Writer()
{
    if (ownsBlock_)
    {
        platform::FreeBlock(block_, blockSize_);
    }
    if (ownsOutput_)
    {
        platform::Close(output_);
    }
}

ZipResult Writer::Create(const void* target, uint32_t size, ZipLocation location, const char* password)
{
    // An empty password counts as none, so members get neither encryption nor an encryption
    // header.
    if (password != nullptr && password[0] != 0)
    {
        password_ = password;
    }
    switch (location)
    {
    case ZipLocation::Handle:
    {
        if (target == nullptr || !platform::IsValidFile(*static_cast<const ZipFileHandle*>(target)))
        {
            return ZipErrArgs;
        }
        output_ = *static_cast<const ZipFileHandle*>(target);
        uint64_t position = 0;
        // A handle that cannot report its position is treated as unseekable, with offsets counted
        // from zero.
        outputCanSeek_ = platform::Tell(output_, &position);
        baseOffset_ = outputCanSeek_ ? static_cast<uint32_t>(position) : 0;
        return ZipOk;
    }
    case ZipLocation::FileName:
    {
        std::u16string path;
        // A null, unreadable or empty path is an argument error; a path that cannot be created
        // gives ZipErrNoFile.
        if (!TakePathArgument(static_cast<const char16_t*>(target), &path) || path.empty())
        {
            return ZipErrArgs;
        }
        output_ = platform::CreateForWrite(path);
        if (!platform::IsValidFile(output_))
        {
            return ZipErrNoFile;
        }
        ownsOutput_ = true;
        outputCanSeek_ = true;
        return ZipOk;
    }
    case ZipLocation::Memory:
        // The block size is fixed here; the whole archive has to fit into it, less the one byte
        // Emit keeps free.
        if (size == 0)
        {
            return ZipErrMemSize;
        }
        if (target != nullptr)
        {
            // The caller's block, which the archive is written into.
            block_ = static_cast<uint8_t*>(const_cast<void*>(target));
        }
        else
        {
            block_ = static_cast<uint8_t*>(platform::AllocateBlock(size));
            if (block_ == nullptr)
            {
                return ZipErrNoAlloc;
            }
            ownsBlock_ = true;
        }
        blockSize_ = size;
        outputCanSeek_ = true;
        return ZipOk;
    // A folder entry is a member kind for AddItem, not an output, so it falls through to
    // ZipErrArgs.
    case ZipLocation::Folder:
        break;
    }
    return ZipErrArgs;
}

size_t Writer::Emit(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Only bytes emitted while cipher_ is set are encrypted; AddItem sets it after the encryption
    // header and resets it before the descriptor or the rewrite.
    if (cipher_)
    {
        if (cipherBuffer_.size() < size)
        {
            cipherBuffer_.resize(size);
        }
        cipher_->EncryptTo(bytes, cipherBuffer_.data(), size);
        bytes = cipherBuffer_.data();
    }
    if (block_ != nullptr)
    {
        // One byte of the block always stays unused.
        if (static_cast<uint64_t>(blockPosition_) + size < blockSize_)
        {
            std::memcpy(block_ + blockPosition_, bytes, size);
            blockPosition_ += static_cast<uint32_t>(size);
            return size;
        }
        if (stickyError_ == ZipOk)
        {
            stickyError_ = ZipErrMemSize;
        }
        return 0;
    }
    if (platform::IsValidFile(output_))
    {
        // A short file write returns the partial count, which callers compare with the size they
        // asked for.
        const size_t written = platform::Write(output_, bytes, size);
        if (written < size && stickyError_ == ZipOk)
        {
            stickyError_ = ZipErrWrite;
        }
        return written;
    }
    // Neither a block nor a valid handle means the writer is used without a successful Create.
    if (stickyError_ == ZipOk)
    {
        stickyError_ = ZipBugNotInited;
    }
    return 0;
}

bool Writer::SeekOutput(uint64_t relativeOffset)
{
    // In memory the offset must lie inside the block; nothing is written here.
    if (block_ != nullptr)
    {
        if (relativeOffset >= blockSize_)
        {
            if (stickyError_ == ZipOk)
            {
                stickyError_ = ZipErrMemSize;
            }
            return false;
        }
        blockPosition_ = static_cast<uint32_t>(relativeOffset);
        return true;
    }
    // Offsets are relative to the archive's start, so a borrowed handle's starting position is
    // added back.
    return platform::Seek(output_, baseOffset_ + relativeOffset);
}

bool Writer::WriteLocalHeader(const MemberRecord& r)
{
    // The header is assembled in one buffer and emitted in one call. It is called only while
    // cipher_ is empty: before the encryption header in AddItem, and after the data when the
    // header is rewritten.
    const auto fields = HeaderOf<LocalHeader>(r, r.localFlags, kLocalExtraSize);
    std::vector<uint8_t> header(static_cast<size_t>(fields.RecordSize()));
    EncodeLocalHeader(fields, header.data());
    uint8_t* p = header.data() + kLocalHeaderSize;
    std::memcpy(p, r.name.data(), r.name.size());
    std::memcpy(p + r.name.size(), r.localExtra.data(), kLocalExtraSize);
    return EmitAll(header.data(), header.size());
}

ZipResult Writer::AddItem(const char16_t* name, const void* sourceArgument, uint32_t length,
                          ZipLocation location)
{
    // After an output error the output is no longer a consistent archive, so no more members are
    // taken.
    if (stickyError_ != ZipOk)
    {
        return ZipErrFailed;
    }
    if (centralDirectoryWritten_)
    {
        return ZipErrEnded;
    }
    const bool isDirectory = location == ZipLocation::Folder;
    const size_t encryptionHeaderSize = password_ && !isDirectory ? kEncryptionHeaderSize : 0;

    if (name == nullptr)
    {
        return ZipErrArgs;
    }
    // Measured in UTF-16 units, scanning at most ZipMaxPath; an empty name or one that reaches the
    // limit is refused.
    const size_t nameLength = BoundedLength(name, ZipMaxPath);
    if (nameLength == 0 || nameLength >= ZipMaxPath)
    {
        return ZipErrArgs;
    }
    std::u16string wideName(name, nameLength);
    // Backslash separators become "/", so "dir\file.txt" is stored as "dir/file.txt".
    for (char16_t& c : wideName)
    {
        if (c == u'\\')
        {
            c = u'/';
        }
    }
    // The method is chosen on the converted name, before a folder's slash is added.
    const uint16_t method = isDirectory || IsAlreadyCompressed(wideName) ? kMethodStored : kMethodDeflated;
    std::string utf8Name = Utf16ToUtf8(wideName);
    if (isDirectory && utf8Name.back() != '/')
    {
        utf8Name += '/';
    }
    // Checked again in UTF-8, which can be longer: each "é" takes one UTF-16 unit but two bytes.
    if (utf8Name.size() >= ZipMaxPath)
    {
        return ZipErrArgs;
    }

    MemberSource source;
    const ZipResult opened = source.Open(sourceArgument, length, location);
    if (opened != ZipOk)
    {
        return opened;
    }
    const uint32_t expectedSize = source.ExpectedSize();
    const bool sizeKnown = expectedSize != MemberSource::kUnknownSize;

    MemberRecord record;
    // Every member starts with the data-descriptor flag; it stays only if the local header is not
    // rewritten.
    record.flags = encryptionHeaderSize != 0 ? kFlagDataDescriptor | kFlagEncrypted : kFlagDataDescriptor;
    record.localFlags = record.flags;
    record.method = method;
    record.dosDateTime = source.DosDateTime();
    // Only a stored member of known size can announce a size in advance: the expected size, plus
    // the encryption header when there is a password. Every other member announces 0.
    record.compressedSize =
        method == kMethodStored && sizeKnown ? static_cast<uint32_t>(encryptionHeaderSize + expectedSize) : 0;
    record.uncompressedSize = expectedSize;
    record.externalAttributes = source.ExternalAttributes();
    // Taken before the header is written, so it points at the header's first byte.
    record.localHeaderOffset = static_cast<uint32_t>(baseOffset_ + bytesWritten_);
    record.name = std::move(utf8Name);
    FillExtras(record, source);
    const uint32_t provisionalCompressedSize = record.compressedSize;

    if (!WriteLocalHeader(record))
    {
        return stickyError_ != ZipOk ? stickyError_ : ZipErrWrite;
    }
    // Counted from the fixed sizes, matching what WriteLocalHeader emitted.
    bytesWritten_ += kLocalHeaderSize + record.name.size() + kLocalExtraSize;

    if (encryptionHeaderSize != 0)
    {
        PkwareCipher headerCipher(password_->c_str());
        uint8_t header[kEncryptionHeaderSize];
        // Every byte but the last is random; readers compare the last one after decrypting to
        // check the password.
        platform::FillRandom(header, kEncryptionHeaderSize - 1);
        // The check byte: the high byte of the DOS time, as for every member with a data descriptor.
        header[kEncryptionHeaderSize - 1] = static_cast<uint8_t>(record.dosDateTime >> 8);
        // The header goes through a fresh cipher, and its state after the header is copied into
        // cipher_, so the data continue the same key stream.
        headerCipher.Encrypt(header, kEncryptionHeaderSize);
        if (!EmitAll(header, kEncryptionHeaderSize))
        {
            return stickyError_ != ZipOk ? stickyError_ : ZipErrWrite;
        }
        bytesWritten_ += kEncryptionHeaderSize;
        cipher_.emplace(headerCipher);
    }

    uint64_t bytesRead = 0;
    uint64_t compressedBytes = 0;
    const ZipResult dataResult =
        isDirectory ? ZipOk : WriteMemberData(source, record, bytesRead, compressedBytes);
    // Reset on every outcome, so the descriptor and any rewritten header go out unencrypted.
    cipher_.reset();
    source.Close();
    // Counted even after a failure, so bytesWritten_ still matches what reached the output.
    bytesWritten_ += compressedBytes;
    if (stickyError_ != ZipOk)
    {
        return stickyError_;
    }
    if (dataResult != ZipOk)
    {
        return ZipErrWrite;
    }
    // Without ZIP64 no member and no offset may pass 4 GiB; such an archive could not be read back.
    if (bytesRead > 0xFFFFFFFFu || bytesWritten_ + baseOffset_ > 0xFFFFFFFFu)
    {
        stickyError_ = ZipErrWrite;
        return stickyError_;
    }

    record.compressedSize = static_cast<uint32_t>(encryptionHeaderSize + compressedBytes);
    record.uncompressedSize = static_cast<uint32_t>(bytesRead);

    // A seekable output without a password gets its local header rewritten with the final CRC and
    // sizes. With a password, the local header keeps the data-descriptor flag the check byte was
    // chosen for, so a descriptor follows instead.
    if (outputCanSeek_ && (!password_ || isDirectory))
    {
        const ZipResult rewritten = RewriteLocalHeader(record);
        if (rewritten != ZipOk)
        {
            return rewritten;
        }
    }
    else
    {
        // A stored member's local header already announced its size, so a source that yields
        // another amount is refused: one expected at 100 bytes that yields 90 leaves 90 against
        // 100. An unknown size announced 0, so only an empty source passes.
        if (method == kMethodStored && record.compressedSize != provisionalCompressedSize)
        {
            return ZipBugNoChange;
        }
        uint8_t descriptor[kDataDescriptorSize];
        EncodeDataDescriptor({.crc = record.crc,
                              .compressedSize = record.compressedSize,
                              .uncompressedSize = record.uncompressedSize},
                             descriptor);
        if (!EmitAll(descriptor, sizeof descriptor))
        {
            return stickyError_ != ZipOk ? stickyError_ : ZipErrWrite;
        }
        bytesWritten_ += kDataDescriptorSize;
        record.flags = record.localFlags;
    }
    if (stickyError_ != ZipOk)
    {
        return stickyError_;
    }
    // Only a member written whole is recorded, so a failed one never appears in the central
    // directory.
    members_.push_back(std::move(record));
    return ZipOk;
}

// Sets bytesRead to the plain size, compressedBytes to what reached the output and record.crc to
// the CRC of the plain data; the caller adds the encryption header's size.
ZipResult Writer::WriteMemberData(MemberSource& source, MemberRecord& record, uint64_t& bytesRead,
                                  uint64_t& compressedBytes)
{
    uint32_t crc = 0;
    // Stored data pass straight through in kIoBufferSize pieces, and the CRC is taken on the plain
    // bytes before Emit encrypts them.
    if (record.method == kMethodStored)
    {
        ioBuffer_.resize(kIoBufferSize);
        for (;;)
        {
            const int64_t n = source.Read(ioBuffer_.data(), ioBuffer_.size());
            if (n < 0)
            {
                return ZipErrWrite;
            }
            if (n == 0)
            {
                break;
            }
            crc = Crc32Update(crc, ioBuffer_.data(), static_cast<size_t>(n));
            bytesRead += static_cast<uint64_t>(n);
            const size_t written = Emit(ioBuffer_.data(), static_cast<size_t>(n));
            compressedBytes += written;
            // A short write ends the member; the CRC still covers the piece that did not fit.
            if (written < static_cast<size_t>(n))
            {
                record.crc = crc;
                return ZipErrMisSize;
            }
        }
        record.crc = crc;
        return ZipOk;
    }

    // A member of known size small enough for the memo is read whole first, so that the bytes of the
    // member deflated last (by any writer) can reuse its output. A source that turns out longer than
    // the memo takes is deflated from what was read on, as a member of unknown size is.
    std::vector<uint8_t> plain;
    bool readWhole = false;
    const uint32_t expectedSize = source.ExpectedSize();
    // Sizes above the memo's limit skip the read-ahead and leave plain empty.
    if (expectedSize != MemberSource::kUnknownSize && expectedSize <= DeflateMemo::kMaxPlainSize)
    {
        const ReadAhead ahead = ReadForMemo(source, expectedSize, plain);
        if (ahead == ReadAhead::Failed)
        {
            return ZipErrWrite;
        }
        readWhole = ahead == ReadAhead::Whole;
        crc = Crc32Update(crc, plain.data(), plain.size());
        bytesRead += plain.size();
        // Only a source that reached its end is looked up, since a Partial read is not the whole
        // member.
        const auto remembered = readWhole ? DeflateMemo::Shared().Find(plain.data(), plain.size()) : nullptr;
        if (remembered)
        {
            record.crc = crc;
            // A memo hit emits the remembered stream without running the deflater; the CRC and
            // plain size still come from the bytes just read.
            return EmitInPieces(remembered->compressed, compressedBytes) ? ZipOk : ZipErrWrite;
        }
    }

    if (!deflater_)
    {
        deflater_ = std::make_unique<Deflater>();
    }
    // Begin restarts the deflater, so members never share compression state.
    if (!deflater_->Begin())
    {
        return ZipErrWrite;
    }
    std::vector<uint8_t> compressed; // kept for the memo when the member was read whole
    // Every compressed piece goes through Emit; returning false on a short write makes Compress
    // fail, which ends the member with ZipErrWrite.
    const Deflater::Sink sink = [&](const uint8_t* data, size_t size)
    {
        const size_t written = Emit(data, size);
        compressedBytes += written;
        if (readWhole)
        {
            compressed.insert(compressed.end(), data, data + size);
        }
        return written == size;
    };
    // The stream ends with an empty last piece whatever was read ahead, so that the output is the same
    // as when the member is streamed.
    if (!deflater_->Compress(plain.data(), plain.size(), false, sink))
    {
        return ZipErrWrite;
    }
    std::vector<uint8_t> input(kDeflateInputSize);
    // Skipped when the read-ahead already ended the source; otherwise it reads until a zero-length
    // read, which is not passed to Compress.
    for (bool ended = readWhole; !ended;)
    {
        const int64_t n = source.Read(input.data(), input.size());
        if (n < 0)
        {
            return ZipErrWrite;
        }
        crc = Crc32Update(crc, input.data(), static_cast<size_t>(n));
        bytesRead += static_cast<uint64_t>(n);
        ended = n == 0;
        if (!ended && !deflater_->Compress(input.data(), static_cast<size_t>(n), false, sink))
        {
            return ZipErrWrite;
        }
    }
    // The final call flushes the deflater and ends the stream.
    if (!deflater_->Compress(nullptr, 0, true, sink))
    {
        return ZipErrWrite;
    }
    record.crc = crc;
    if (readWhole)
    {
        // Stored only after the whole stream was emitted; an early return above leaves the memo
        // untouched.
        DeflateMemo::Shared().Store(std::move(plain), std::move(compressed));
    }
    return ZipOk;
}

// Sends compressed data through the write path in pieces no larger than the deflater's.
bool Writer::EmitInPieces(const std::vector<uint8_t>& data, uint64_t& compressedBytes)
{
    // Pieces keep cipherBuffer_ at kIoBufferSize when a remembered stream is encrypted; the first
    // short piece stops the rest.
    for (size_t at = 0; at < data.size(); at += kIoBufferSize)
    {
        const size_t size = std::min(kIoBufferSize, data.size() - at);
        const size_t written = Emit(data.data() + at, size);
        compressedBytes += written;
        if (written < size)
        {
            return false;
        }
    }
    return true;
}

ZipResult Writer::RewriteLocalHeader(MemberRecord& record)
{
    // The final header has no data-descriptor flag; deflated members get the maximum-compression
    // flag and stored ones none.
    record.flags = record.method == kMethodDeflated ? kFlagMaximumCompression : 0;
    record.localFlags = record.flags;
    // Record offsets are absolute, so the base is subtracted to seek within the archive.
    if (!SeekOutput(record.localHeaderOffset - baseOffset_))
    {
        return stickyError_ != ZipOk ? stickyError_ : ZipBugSeek;
    }
    const bool rewritten = WriteLocalHeader(record);
    // Seeks back to the end even when the rewrite failed, so the next member is written after this
    // one.
    if (!SeekOutput(bytesWritten_))
    {
        return stickyError_ != ZipOk ? stickyError_ : ZipBugSeek;
    }
    return rewritten ? ZipOk : ZipErrWrite;
}

ZipResult Writer::Finish()
{
    // Central headers are emitted in member order, starting where the last member ended.
    const uint64_t start = bytesWritten_;
    bool failed = false;
    uint32_t count = 0;
    for (const MemberRecord& r : members_)
    {
        // No comment; disk number and internal attributes are zero.
        auto fields = HeaderOf<CentralHeader>(r, r.flags, kCentralExtraSize);
        fields.versionMadeBy = kVersionMadeBy;
        fields.externalAttributes = r.externalAttributes;
        fields.localHeaderOffset = r.localHeaderOffset;
        std::vector<uint8_t> header(static_cast<size_t>(fields.RecordSize()));
        EncodeCentralHeader(fields, header.data());
        uint8_t* p = header.data() + kCentralHeaderSize;
        std::memcpy(p, r.name.data(), r.name.size());
        std::memcpy(p + r.name.size(), r.centralExtra.data(), kCentralExtraSize);
        // A failed header stops the loop; count then holds only the headers written, and the end
        // record still follows.
        if (!EmitAll(header.data(), header.size()))
        {
            failed = true;
            break;
        }
        ++count;
        bytesWritten_ += header.size();
    }
    // Cleared even on failure; with centralDirectoryWritten_ set below, Finish never runs twice.
    members_.clear();

    uint8_t end[kEndRecordSize];
    // Entry counts are narrowed to 16 bits; the directory size is the bytes just written, and its
    // offset includes baseOffset_.
    EncodeEndRecord({.entriesOnDisk = static_cast<uint16_t>(count),
                     .entriesTotal = static_cast<uint16_t>(count),
                     .centralDirectorySize = static_cast<uint32_t>(bytesWritten_ - start),
                     .centralDirectoryOffset = static_cast<uint32_t>(baseOffset_ + start)},
                    end);
    if (!EmitAll(end, sizeof end))
    {
        failed = true;
    }
    bytesWritten_ += kEndRecordSize;
    // Set even on failure, so AddItem afterwards returns ZipErrEnded and Close returns ZipOk.
    centralDirectoryWritten_ = true;
    return failed ? ZipErrWrite : ZipOk;
}

ZipResult Writer::GetArchiveBytes(void** block, uint32_t* length)
{
    // The block is a readable archive only once the central directory is in it; the result of
    // Finish is not returned here.
    if (!centralDirectoryWritten_)
    {
        Finish();
    }
    if (block != nullptr)
    {
        *block = block_;
    }
    if (length != nullptr)
    {
        *length = static_cast<uint32_t>(bytesWritten_);
    }
    // The length is filled in even for a file output, which still yields ZipErrNotMemory.
    return block_ != nullptr ? ZipOk : ZipErrNotMemory;
}

ZipResult Writer::Close()
{
    // Finish runs at most once; closing after GetArchiveBytes returns ZipOk whatever that Finish
    // returned.
    return centralDirectoryWritten_ ? ZipOk : Finish();
}

// Every public call passes its result through here, so ZipLastWriterResult also explains a null
// from ZipCreateArchive.
ZipResult StoreWriter(ZipResult result)
{
    ZipLastWriterResult.store(result);
    return result;
}

// The writer behind a handle, or the result that the handle earns.
Writer* WriterOf(ZipHandle* handle, ZipResult* failure)
{
    // A null handle is an argument error; a reader's handle gives ZipErrWrongMode.
    if (handle == nullptr)
    {
        *failure = ZipErrArgs;
        return nullptr;
    }
    if (handle->kind != kWriterKind)
    {
        *failure = ZipErrWrongMode;
        return nullptr;
    }
    return static_cast<Writer*>(handle->object);
}

} // namespace
} // namespace parlo::zip

using parlo::zip::StoreWriter;
using parlo::zip::Writer;
using parlo::zip::WriterOf;

ZipHandle* ZipCreateArchive(const void* target, uint32_t size, ZipLocation location, const char* password)
{
    // Held by unique_ptr so a failed Create frees the writer; the handle takes ownership only on
    // success.
    auto writer = std::make_unique<Writer>();
    const ZipResult result = writer->Create(target, size, location, password);
    StoreWriter(result);
    if (result != ZipOk)
    {
        return nullptr;
    }
    return new ZipHandle{parlo::zip::kWriterKind, writer.release()};
}

ZipResult ZipAddItem(ZipHandle* handle, const char16_t* name, const void* source, uint32_t length,
                     ZipLocation location)
{
    ZipResult failure = ZipOk;
    Writer* writer = WriterOf(handle, &failure);
    // A bad handle's failure is stored and returned the same way as a writer's own result.
    return StoreWriter(writer != nullptr ? writer->AddItem(name, source, length, location) : failure);
}

ZipResult ZipAddFromFile(ZipHandle* handle, const char16_t* name, const char16_t* sourcePath)
{
    return ZipAddItem(handle, name, sourcePath, 0, ZipLocation::FileName);
}

ZipResult ZipAddFromMemory(ZipHandle* handle, const char16_t* name, const void* block, uint32_t length)
{
    return ZipAddItem(handle, name, block, length, ZipLocation::Memory);
}

ZipResult ZipAddFromHandle(ZipHandle* handle, const char16_t* name, ZipFileHandle file, uint32_t length)
{
    // The handle is passed by the address of this parameter, which lives for the whole call.
    return ZipAddItem(handle, name, &file, length, ZipLocation::Handle);
}

ZipResult ZipAddFolderEntry(ZipHandle* handle, const char16_t* name)
{
    // No source and no length: Folder makes AddItem write an empty stored member whose name ends
    // in "/".
    return ZipAddItem(handle, name, nullptr, 0, ZipLocation::Folder);
}

ZipResult ZipGetArchiveBytes(ZipHandle* handle, void** block, uint32_t* length)
{
    ZipResult failure = ZipOk;
    Writer* writer = WriterOf(handle, &failure);
    if (writer == nullptr)
    {
        // Outputs are cleared on a bad handle, so callers never read stale values.
        if (block != nullptr)
        {
            *block = nullptr;
        }
        if (length != nullptr)
        {
            *length = 0;
        }
        return StoreWriter(failure);
    }
    return StoreWriter(writer->GetArchiveBytes(block, length));
}

ZipResult ZipCloseWriter(ZipHandle* handle)
{
    ZipResult failure = ZipOk;
    Writer* writer = WriterOf(handle, &failure);
    if (writer == nullptr)
    {
        // Nothing is freed for a bad handle.
        return StoreWriter(failure);
    }
    const ZipResult result = writer->Close();
    // The writer and the handle are freed whatever Close returned; the handle must not be used
    // again.
    delete writer;
    delete handle;
    return StoreWriter(result);
}

ZipResult ZipClose(ZipHandle* handle)
{
    // A reader's handle goes to ZipCloseReader; everything else, null included, goes to
    // ZipCloseWriter, which reports the error.
    if (handle != nullptr && handle->kind == parlo::zip::kReaderKind)
    {
        return ZipCloseReader(handle);
    }
    return ZipCloseWriter(handle);
}
