// The ZIP reader: finds the end record, checks at opening that the whole central directory can be
// read, walks it on demand afterwards, checks each member's local header against its central
// header, and extracts members to files (through a temporary file that replaces the target only
// when the member is complete and intact), to handles or into memory.

#include "ZipArchive/ArchiveSource.h"
#include "ZipArchive/CentralDirectory.h"
#include "ZipArchive/EntryName.h"
#include "ZipArchive/MemberStream.h"
#include "ZipArchive/PathArgument.h"
#include "ZipArchive/Platform/ZipPlatform.h"
#include "ZipArchive/TextCodec.h"
#include "ZipArchive/Zip.h"
#include "ZipArchive/ZipEntryStorage.h"
#include "ZipArchive/ZipFormat.h"
#include "ZipArchive/ZipHandleRecord.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlo::zip
{
namespace
{

// The end-record search goes back from the archive's end at most this many bytes; an end record
// that begins further back is not found.
constexpr uint64_t kEndRecordSearchLimit = 0xFFFF;
// Each round of the search moves this many bytes further back from the end.
constexpr size_t kSearchStep = 0x400;
// Windows are 4 bytes longer than the step, so consecutive windows overlap by 4 bytes and a
// signature lying across their boundary is still read whole in one of them.
constexpr size_t kSearchWindow = kSearchStep + 4;
// Size of the buffer that CopyMember reads each decoded chunk into before writing it to the file.
constexpr size_t kExtractionChunk = 16384;
// Central names this long never match a name looked up.
constexpr size_t kLongestFindableName = 255;

// Version-made-by systems whose external attributes carry DOS bits: MS-DOS, Macintosh, NTFS, VFAT.
bool HasDosAttributes(uint16_t versionMadeBy)
{
    // The host system sits in the high byte of version-made-by.
    const unsigned system = versionMadeBy >> 8;
    return system == 0 || system == 7 || system == 11 || system == 14;
}

// One central directory header with its name.
struct CentralEntry : CentralHeader
{
    std::string name;
};

// Holds the state behind one reader handle. Open must succeed before any other method is used.
// Afterwards central headers are read lazily through MoveTo, one member at a time can be held open
// for chunked extraction into memory, and the last filled entry is cached by index.
class Reader
{
public:
    ZipResult Open(const void* source, uint32_t length, ZipLocation location, const char* password);
    ZipResult SetExtractFolder(const char16_t* folder);
    ZipResult GetEntry(int32_t index, ZipEntryInfo* entry);
    ZipResult GetStoredName(int32_t index, char16_t* name);
    ZipResult FindEntry(const char16_t* name, bool ignoreCase, int32_t* index, ZipEntryInfo* entry);
    ZipResult Extract(int32_t index, const void* target, uint32_t length, ZipLocation location);
    ZipResult GetStorage(int32_t index, EntryStorage* storage);

private:
    ZipResult FindEndRecord();
    bool MoveTo(int32_t index);
    ZipResult CheckLocalHeader(const CentralEntry& entry, MemberLayout* layout, uint16_t* localExtraLength);
    ZipResult FillEntry(int32_t index, ZipEntryInfo* entry);
    ZipResult OpenMember(int32_t index, MemberStream& stream);
    void CloseMember();

    ZipResult ExtractToMemory(int32_t index, uint8_t* block, uint32_t length);
    ZipResult ExtractToFile(int32_t index, const char16_t* target);
    ZipResult ExtractToHandle(int32_t index, ZipFileHandle file);
    ZipResult CopyMember(int32_t index, ZipFileHandle file, const ZipEntryInfo& info);
    void EnsureDirectory(const std::u16string& base, const std::u16string& path);

    // Null when Open was given no password.
    const char* Password() const { return password_ ? password_->c_str() : nullptr; }

    ArchiveSource source_;
    std::optional<std::string> password_;
    // Always ends in a separator, so relative targets are appended to it directly.
    std::u16string extractFolder_;

    uint64_t centralDirectoryOffset_ = 0; // from the archive's start, prefix included
    uint64_t centralDirectorySize_ = 0;   // as the end record states it
    uint64_t prefix_ = 0;                 // bytes before the archive's own offset 0
    // Entry count, taken from the end record's total.
    int32_t count_ = 0;

    // Position of the walk over the central directory.
    int32_t walkIndex_ = -1;
    // Offset of the central header that follows walkEntry_; it has meaning only while walkIndex_
    // is at least 0.
    uint64_t walkNextOffset_ = 0;
    CentralEntry walkEntry_{};

    // The member open for chunked reading into memory.
    std::unique_ptr<MemberStream> member_;
    // -1 whenever member_ is empty.
    int32_t memberIndex_ = -1;

    // The last entry FillEntry produced, and its index; a repeat request gets it back as is, and
    // -1 means nothing is cached yet.
    ZipEntryInfo cachedEntry_{};
    int32_t cachedIndex_ = -1;

    // Kept across extractions, so the chunk buffer is allocated only once.
    std::vector<uint8_t> extractionBuffer_;
};

ZipResult Reader::Open(const void* source, uint32_t length, ZipLocation location, const char* password)
{
    // The password is copied into a std::string, so the caller's string need not outlive the call.
    if (password != nullptr)
    {
        password_ = password;
    }
    // Until SetExtractFolder is called, relative targets land below the directory that was current
    // when the archive was opened.
    extractFolder_ = platform::CurrentDirectory();
    if (extractFolder_.empty() || !IsSeparator(extractFolder_.back()))
    {
        extractFolder_ += platform::kPathSeparator;
    }
    const ZipResult opened = source_.Open(source, length, location);
    if (opened != ZipOk)
    {
        return opened;
    }
    ZipResult found = FindEndRecord();
    // An archive whose directory is damaged is refused whole rather than failing member by member.
    if (found == ZipOk &&
        !IsCentralDirectoryReadable(source_, {centralDirectoryOffset_, centralDirectorySize_,
                                              static_cast<uint32_t>(count_), prefix_}))
    {
        found = ZipErrNoFile;
    }
    if (found != ZipOk)
    {
        // On failure the source is released here; ZipOpenArchive then discards the reader without
        // making a handle.
        source_.Release();
    }
    return found;
}

// Scans backwards from the end in overlapping windows and stops at the first window that holds the
// signature; e.g. a 3000-byte archive is read at bytes 1972..2999, then 948..1975, then 0..1027.
// The record is then decoded, multi-disk archives are refused, and the prefix and directory
// position are derived from it.
ZipResult Reader::FindEndRecord()
{
    const uint64_t size = source_.Size();
    // An archive of 4 bytes or fewer is refused before any read.
    if (size <= 4)
    {
        return ZipErrNoFile;
    }
    const uint64_t maxBack = std::min(size, kEndRecordSearchLimit);
    uint8_t window[kSearchWindow];
    std::optional<uint64_t> endPosition;
    uint64_t backRead = 4;
    while (backRead < maxBack && !endPosition)
    {
        // backRead grows by one step per round and is capped at maxBack, so the last window starts
        // exactly maxBack bytes before the end.
        backRead = backRead + kSearchStep > maxBack ? maxBack : backRead + kSearchStep;
        const uint64_t readPosition = size - backRead;
        // The window is cut short only when the archive itself is shorter than a window.
        const size_t readSize = static_cast<size_t>(std::min<uint64_t>(kSearchWindow, size - readPosition));
        if (!source_.ReadAt(readPosition, window, readSize))
        {
            return ZipErrNoFile;
        }
        // i starts at readSize - 4, the last place a 4-byte signature fits, and counts down, so
        // within a window the signature nearest the end wins.
        for (size_t i = readSize - 3; i-- > 0;)
        {
            if (Get32(window + i) == kEndRecordSignature)
            {
                endPosition = readPosition + i;
                break;
            }
        }
    }
    if (!endPosition)
    {
        return ZipErrNoFile;
    }
    uint8_t bytes[kEndRecordSize];
    EndRecord end{};
    if (!source_.ReadAt(*endPosition, bytes, sizeof bytes) || !DecodeEndRecord(bytes, &end))
    {
        return ZipErrNoFile;
    }
    // Only single-disk archives are accepted, and only when the disk's entry count equals the
    // total.
    if (end.diskNumber != 0 || end.centralDirectoryDisk != 0 || end.entriesOnDisk != end.entriesTotal)
    {
        return ZipErrNoFile;
    }
    const uint32_t centralSize = end.centralDirectorySize;
    const uint32_t centralOffset = end.centralDirectoryOffset;
    // The directory, as stated, must end no later than the end record; otherwise the prefix below
    // would be negative.
    if (*endPosition < static_cast<uint64_t>(centralOffset) + centralSize)
    {
        return ZipErrNoFile;
    }
    // Bytes placed before the archive shift every stored offset; e.g. an end record at 1500 with a
    // directory offset of 400 and a size of 100 gives a prefix of 1000, and the directory is read
    // at 1400.
    prefix_ = *endPosition - (static_cast<uint64_t>(centralOffset) + centralSize);
    centralDirectoryOffset_ = centralOffset + prefix_;
    centralDirectorySize_ = centralSize;
    count_ = end.entriesTotal;
    // A newly found directory makes any earlier walk invalid.
    walkIndex_ = -1;
    return ZipOk;
}

// Steps the walk to central header `index` and reads it into walkEntry_.
bool Reader::MoveTo(int32_t index)
{
    if (index < 0 || index >= count_)
    {
        return false;
    }
    // The walk only moves forward. A lower index, or a walk broken by a failed read, restarts from
    // the first header, so stepping backwards costs a walk from the start.
    if (walkIndex_ < 0 || index < walkIndex_)
    {
        walkIndex_ = -1;
        walkNextOffset_ = centralDirectoryOffset_;
    }
    while (walkIndex_ < index)
    {
        const uint64_t at = walkNextOffset_;
        uint8_t h[kCentralHeaderSize];
        CentralEntry e{};
        if (!source_.ReadAt(at, h, sizeof h) || !DecodeCentralHeader(h, &e))
        {
            // A failed read leaves walkIndex_ at -1, so the next call starts over instead of using
            // walkNextOffset_.
            walkIndex_ = -1;
            return false;
        }
        e.name.resize(e.nameLength);
        if (!source_.ReadAt(at + kCentralHeaderSize, e.name.data(), e.nameLength))
        {
            walkIndex_ = -1;
            return false;
        }
        // The next header follows this whole record, as RecordSize measures it.
        walkNextOffset_ = at + e.RecordSize();
        // walkEntry_ changes only after both a header and its name have been read.
        walkEntry_ = std::move(e);
        ++walkIndex_;
    }
    return true;
}

// Checks a member's local header against its central header, then fills layout with the central
// header's values and with the data offset that the local header gives.
ZipResult Reader::CheckLocalHeader(const CentralEntry& entry, MemberLayout* layout,
                                   uint16_t* localExtraLength)
{
    // Local header offsets are stored without the prefix, just like the directory offset.
    const uint64_t offset = static_cast<uint64_t>(entry.localHeaderOffset) + prefix_;
    uint8_t h[kLocalHeaderSize];
    LocalHeader local{};
    if (!source_.ReadAt(offset, h, sizeof h) || !DecodeLocalHeader(h, &local))
    {
        return ZipErrCorrupt;
    }
    // Besides matching, the method must be one this reader decodes: stored or deflated.
    if (local.method != entry.method || (local.method != kMethodStored && local.method != kMethodDeflated))
    {
        return ZipErrCorrupt;
    }
    // With a data descriptor the local CRC and sizes are written after the data, so they are
    // compared only when that flag is clear.
    if ((local.flags & kFlagDataDescriptor) == 0 &&
        (local.crc != entry.crc || local.compressedSize != entry.compressedSize ||
         local.uncompressedSize != entry.uncompressedSize))
    {
        return ZipErrCorrupt;
    }
    if (local.nameLength != entry.name.size())
    {
        return ZipErrCorrupt;
    }
    *localExtraLength = local.extraLength;
    // The local extra field ends where the data begins; FillEntry relies on this to find it.
    layout->dataOffset = offset + local.RecordSize();
    layout->method = entry.method;
    layout->flags = entry.flags;
    layout->dosDateTime = entry.dosDateTime;
    layout->crc = entry.crc;
    layout->compressedSize = entry.compressedSize;
    layout->uncompressedSize = entry.uncompressedSize;
    return ZipOk;
}

ZipResult Reader::FillEntry(int32_t index, ZipEntryInfo* out)
{
    // A cached entry is returned without reading the archive again.
    if (index == cachedIndex_)
    {
        *out = cachedEntry_;
        return ZipOk;
    }
    if (!MoveTo(index))
    {
        return ZipErrCorrupt;
    }
    const CentralEntry& e = walkEntry_;
    // Stored names of ZipMaxPath bytes or more are refused rather than cut short.
    if (e.name.size() >= ZipMaxPath)
    {
        return ZipErrArgs;
    }
    MemberLayout layout{};
    uint16_t extraLength = 0;
    const ZipResult checked = CheckLocalHeader(e, &layout, &extraLength);
    if (checked != ZipOk)
    {
        return checked;
    }
    // The local extra field is read, not the central one, because the extended timestamp is looked
    // up there.
    std::vector<uint8_t> extra(extraLength);
    const uint64_t extraOffset = layout.dataOffset - extraLength;
    if (!source_.ReadAt(extraOffset, extra.data(), extra.size()))
    {
        return ZipErrRead;
    }

    ZipEntryInfo info{};
    info.index = index;
    // The returned name is the sanitised form, cut to ZipMaxPath - 1 units so that the terminator
    // fits.
    const std::u16string name = SanitiseEntryName(DecodeStoredName(e.name, e.flags));
    const size_t nameUnits = std::min<size_t>(name.size(), ZipMaxPath - 1);
    std::copy_n(name.data(), nameUnits, info.name);
    info.name[nameUnits] = 0;

    if (HasDosAttributes(e.versionMadeBy))
    {
        info.attributes = e.externalAttributes & 0x37;
    }
    else
    {
        // Other hosts keep a Unix mode in the upper 16 bits: the directory type bit (0040000) adds
        // the directory attribute, and a clear owner-write bit (0200) adds read-only.
        const uint32_t mode = e.externalAttributes >> 16;
        info.attributes = 0x20;
        if ((mode & 0040000) != 0)
        {
            info.attributes |= kDosAttributeDirectory;
        }
        if ((mode & 0200) == 0)
        {
            info.attributes |= kDosAttributeReadOnly;
        }
    }

    int64_t dosTime = 0;
    // A DOS date that does not convert gives time 0 for all three times.
    if (!platform::LocalCalendarToUnix(CalendarOfDosDateTime(e.dosDateTime), &dosTime))
    {
        dosTime = 0;
    }
    info.accessTime = info.creationTime = info.modificationTime = FileTimeOfUnix(dosTime);
    // The first extended-timestamp block of the local extra field overrides the DOS time.
    size_t at = 0;
    // A block is read only while its 4-byte header and at least one flag byte remain.
    while (extra.size() - at > 4)
    {
        const uint16_t id = Get16(extra.data() + at);
        const uint16_t dataSize = Get16(extra.data() + at + 2);
        if (id == kExtendedTimestampId)
        {
            // Flag bits 0, 1 and 2 announce the modification, access and creation times, each a
            // signed 32-bit Unix time, stored in that order; e.g. flags 0x05 give a modification
            // time and then a creation time, while access keeps the DOS time.
            const uint8_t flags = extra[at + 4];
            size_t p = at + 5;
            uint64_t* targets[] = {&info.modificationTime, &info.accessTime, &info.creationTime};
            for (int bit = 0; bit < 3; ++bit)
            {
                if ((flags & (1u << bit)) == 0)
                {
                    continue;
                }
                // A time cut off by the end of the field ends the block; times read before it stay
                // set.
                if (p + 4 > extra.size())
                {
                    break;
                }
                const auto unixTime = static_cast<int32_t>(Get32(extra.data() + p));
                *targets[bit] = FileTimeOfUnix(unixTime);
                p += 4;
            }
            // Only the first timestamp block is used.
            break;
        }
        // Other blocks are skipped by their size plus the 4-byte header; a size that runs past the
        // field ends the search.
        at += static_cast<size_t>(dataSize) + 4;
        if (at > extra.size())
        {
            break;
        }
    }
    info.compressedSize = e.compressedSize;
    info.uncompressedSize = e.uncompressedSize;
    // Only an entry that was filled successfully is cached.
    cachedEntry_ = info;
    cachedIndex_ = index;
    *out = info;
    return ZipOk;
}

// Drops any member open for chunked extraction into memory. GetEntry, GetStoredName, a successful
// FindEntry and the file and handle extractions call this, so a later ZipExtractToMemory starts
// the member again from its beginning.
void Reader::CloseMember()
{
    member_.reset();
    memberIndex_ = -1;
}

ZipResult Reader::GetEntry(int32_t index, ZipEntryInfo* entry)
{
    if (index < -1 || index >= count_)
    {
        return ZipErrArgs;
    }
    CloseMember();
    // Index -1 asks for the count: an empty entry whose index is the number of entries.
    if (index == -1)
    {
        *entry = ZipEntryInfo{};
        entry->index = count_;
        return ZipOk;
    }
    return FillEntry(index, entry);
}

// Gives the decoded stored name without sanitising it, unlike GetEntry; the caller's buffer must
// hold ZipMaxPath units.
ZipResult Reader::GetStoredName(int32_t index, char16_t* name)
{
    if (index < 0 || index >= count_)
    {
        return ZipErrArgs;
    }
    CloseMember();
    if (!MoveTo(index))
    {
        return ZipErrCorrupt;
    }
    const std::u16string stored = DecodeStoredName(walkEntry_.name, walkEntry_.flags);
    if (stored.size() >= ZipMaxPath)
    {
        return ZipErrArgs;
    }
    std::copy(stored.begin(), stored.end(), name);
    name[stored.size()] = 0;
    return ZipOk;
}

ZipResult Reader::FindEntry(const char16_t* name, bool ignoreCase, int32_t* index, ZipEntryInfo* entry)
{
    // Every failure clears the outputs: the index becomes -1, and the entry becomes empty with
    // index -1.
    const auto notFound = [&](ZipResult result)
    {
        if (index != nullptr)
        {
            *index = -1;
        }
        if (entry != nullptr)
        {
            *entry = ZipEntryInfo{};
            entry->index = -1;
        }
        return result;
    };
    if (name == nullptr)
    {
        return notFound(ZipErrArgs);
    }
    const size_t nameLength = BoundedLength(name, ZipMaxPath);
    const std::string wanted = Utf16ToUtf8(std::u16string_view(name, nameLength));
    // The name is refused when it has ZipMaxPath units or more, or when its UTF-8 form has
    // ZipMaxPath bytes or more.
    if (nameLength >= ZipMaxPath || wanted.size() >= ZipMaxPath)
    {
        return notFound(ZipErrArgs);
    }
    const std::u16string_view wantedUnits(name, nameLength);
    // Case is folded only for ASCII a-z, both in the char and in the char16_t comparisons.
    const auto same = [ignoreCase](auto a, auto b)
    {
        const auto fold = [ignoreCase](auto c)
        { return ignoreCase && c >= 'a' && c <= 'z' ? static_cast<decltype(c)>(c - 'a' + 'A') : c; };
        return fold(a) == fold(b);
    };
    for (int32_t i = 0; i < count_; ++i)
    {
        // A header that can't be read ends the search, which then reports not found.
        if (!MoveTo(i))
        {
            break;
        }
        const std::string& stored = walkEntry_.name;
        if (stored.size() > kLongestFindableName)
        {
            continue;
        }
        // A name the platform reads in its own code page is compared as the text it reads as;
        // UTF-8 names byte for byte.
        const std::optional<std::u16string> legacy =
            (walkEntry_.flags & kFlagUtf8Names) == 0 ? platform::DecodeLegacyName(stored) : std::nullopt;
        const bool matches =
            legacy ? std::equal(legacy->begin(), legacy->end(), wantedUnits.begin(), wantedUnits.end(), same)
                   : std::equal(stored.begin(), stored.end(), wanted.begin(), wanted.end(), same);
        // The first match wins, so among duplicate names the lowest index is returned.
        if (matches)
        {
            CloseMember();
            if (index != nullptr)
            {
                *index = i;
            }
            // index is already set even when filling the entry then fails.
            return entry != nullptr ? FillEntry(i, entry) : ZipOk;
        }
    }
    return notFound(ZipErrNotFound);
}

// Reports the method and the encryption flag from the central header, without checking the local
// header and without closing an open member.
ZipResult Reader::GetStorage(int32_t index, EntryStorage* storage)
{
    if (index < 0 || index >= count_)
    {
        return ZipErrArgs;
    }
    if (!MoveTo(index))
    {
        return ZipErrCorrupt;
    }
    storage->method = walkEntry_.method;
    storage->encrypted = (walkEntry_.flags & kFlagEncrypted) != 0;
    return ZipOk;
}

ZipResult Reader::SetExtractFolder(const char16_t* folder)
{
    std::u16string taken;
    if (!TakePathArgument(folder, &taken))
    {
        return ZipErrArgs;
    }
    if (taken.empty() || !IsSeparator(taken.back()))
    {
        taken += platform::kPathSeparator;
    }
    // The appended separator counts toward the limit; e.g. a folder of limit - 1 units becomes
    // limit units and is accepted, while one of limit units becomes limit + 1 and is refused.
    if (taken.size() > platform::kMaxPathLength)
    {
        return ZipErrArgs;
    }
    extractFolder_ = std::move(taken);
    return ZipOk;
}

ZipResult Reader::OpenMember(int32_t index, MemberStream& stream)
{
    // Every failure, whether of the central header, the local header or the stream, is reported as
    // ZipBugFlate.
    if (!MoveTo(index))
    {
        return ZipBugFlate;
    }
    MemberLayout layout{};
    uint16_t extraLength = 0;
    if (CheckLocalHeader(walkEntry_, &layout, &extraLength) != ZipOk)
    {
        return ZipBugFlate;
    }
    return stream.Open(source_, layout, Password()) ? ZipOk : ZipBugFlate;
}

ZipResult Reader::Extract(int32_t index, const void* target, uint32_t length, ZipLocation location)
{
    // Folder is no extraction target here; it and any unknown location give ZipErrArgs.
    switch (location)
    {
    case ZipLocation::Memory:
        return ExtractToMemory(index, static_cast<uint8_t*>(const_cast<void*>(target)), length);
    case ZipLocation::FileName:
        return ExtractToFile(index, static_cast<const char16_t*>(target));
    case ZipLocation::Handle:
        if (target == nullptr)
        {
            return ZipErrArgs;
        }
        // For Handle, target points at the handle value itself.
        return ExtractToHandle(index, *static_cast<const ZipFileHandle*>(target));
    case ZipLocation::Folder:
        break;
    }
    return ZipErrArgs;
}

ZipResult Reader::ExtractToMemory(int32_t index, uint8_t* block, uint32_t length)
{
    // The stream is opened on the first call for an index and kept for later calls with that same
    // index, so each call continues where the last one stopped; any other index starts over.
    if (index != memberIndex_ || !member_)
    {
        CloseMember();
        // The index is checked only when a stream is opened; the index of an open stream was
        // checked when it was opened.
        if (index < 0 || index >= count_)
        {
            return ZipErrArgs;
        }
        auto stream = std::make_unique<MemberStream>();
        const ZipResult opened = OpenMember(index, *stream);
        if (opened != ZipOk)
        {
            return opened;
        }
        member_ = std::move(stream);
        memberIndex_ = index;
    }
    if (block == nullptr && length != 0)
    {
        return ZipErrArgs;
    }
    size_t produced = 0;
    const MemberStream::Status status = member_->Read(block, length, &produced);
    // Bytes were produced: ZipMore while the stream has not ended, ZipOk once it ends intact,
    // ZipErrCorrupt otherwise. After ZipOk the stream stays open.
    if (status == MemberStream::Status::Ok && produced > 0)
    {
        if (!member_->Ended())
        {
            return ZipMore;
        }
        if (!member_->Intact())
        {
            CloseMember();
            return ZipErrCorrupt;
        }
        return ZipOk;
    }
    // No bytes, or a failed read: the stream is closed either way, and ZipOk is still returned if
    // it had already ended intact.
    const bool ended = member_->Ended();
    const bool intact = member_->Intact();
    CloseMember();
    if (status == MemberStream::Status::WrongPassword)
    {
        return ZipErrPassword;
    }
    if (status == MemberStream::Status::Ok && ended)
    {
        return intact ? ZipOk : ZipErrCorrupt;
    }
    return ZipBugFlate;
}

// Creates base if it is missing, then each folder of path from the outermost inwards, by recursing
// on the part before the last separator; e.g. Game/en/ recurses on Game/en and then Game, makes
// base+Game and then base+Game/en, and finds base+Game/en/ already there.
void Reader::EnsureDirectory(const std::u16string& base, const std::u16string& path)
{
    if (!base.empty() && platform::GetPathKind(base) == platform::PathKind::Missing)
    {
        platform::MakeDirectory(base);
    }
    if (path.empty())
    {
        return;
    }
    size_t last = path.size();
    while (last > 0 && !IsSeparator(path[last - 1]))
    {
        --last;
    }
    // `last` is one past the last separator; make the chain before it first.
    if (last > 1)
    {
        EnsureDirectory(base, path.substr(0, last - 1));
    }
    const std::u16string full = base + path;
    // Existing paths are left alone, whether files or folders.
    if (platform::GetPathKind(full) == platform::PathKind::Missing)
    {
        platform::MakeDirectory(full);
    }
}

// Streams member `index` into an open file. ZipOk only when the member is complete and intact.
ZipResult Reader::CopyMember(int32_t index, ZipFileHandle file, const ZipEntryInfo& info)
{
    MemberStream stream;
    const ZipResult opened = OpenMember(index, stream);
    if (opened != ZipOk)
    {
        return opened;
    }
    extractionBuffer_.resize(kExtractionChunk);
    for (;;)
    {
        size_t produced = 0;
        const MemberStream::Status status =
            stream.Read(extractionBuffer_.data(), extractionBuffer_.size(), &produced);
        if (status == MemberStream::Status::WrongPassword)
        {
            return ZipErrPassword;
        }
        if (status != MemberStream::Status::Ok)
        {
            return ZipBugFlate;
        }
        if (produced > 0 && platform::Write(file, extractionBuffer_.data(), produced) != produced)
        {
            return ZipErrWrite;
        }
        if (stream.Ended())
        {
            break;
        }
        // A read that neither produces bytes nor ends the stream would loop forever, so it is
        // refused.
        if (produced == 0)
        {
            return ZipBugFlate;
        }
    }
    // Bytes already written stay in the file: ExtractToFile then removes its temporary file, while
    // a caller's handle keeps them.
    if (!stream.Intact())
    {
        return ZipErrCorrupt;
    }
    // Times are set only after a complete, intact copy.
    platform::SetFileTimes(file, info.creationTime, info.accessTime, info.modificationTime);
    return ZipOk;
}

ZipResult Reader::ExtractToFile(int32_t index, const char16_t* targetArgument)
{
    CloseMember();
    if (index < 0 || index >= count_ || targetArgument == nullptr)
    {
        return ZipErrArgs;
    }
    ZipEntryInfo info{};
    // If the entry can't be filled, info stays zeroed, and the member is handled as a plain file
    // with no directory attribute.
    FillEntry(index, &info);

    std::u16string target;
    if (!TakePathArgument(targetArgument, &target))
    {
        return ZipErrArgs;
    }
    // A rooted target ignores the extraction folder entirely.
    const bool rooted = IsRootedPath(target);
    // Nothing is written outside the extraction folder through a relative target.
    if (!rooted && ClimbsOut(target))
    {
        return ZipErrArgs;
    }
    const std::u16string base = rooted ? std::u16string() : extractFolder_;
    // The combined length is checked before anything is created; e.g. a folder of limit - 99 units
    // with a 100-unit target gives limit + 1 and is refused.
    if (base.size() + target.size() > platform::kMaxPathLength)
    {
        return ZipErrArgs;
    }
    // An entry counts as a folder by its attribute or by a target that ends in a separator; then
    // only folders are made and no data is read.
    const bool isDirectory =
        (info.attributes & kDosAttributeDirectory) != 0 || (!target.empty() && IsSeparator(target.back()));
    if (isDirectory)
    {
        EnsureDirectory(base, target);
        return ZipOk;
    }

    // The split leaves the separator in the folder part; e.g. Game/en/Game.archive gives Game/en/
    // and Game.archive.
    size_t split = target.size();
    while (split > 0 && !IsSeparator(target[split - 1]))
    {
        --split;
    }
    const std::u16string folderPart = target.substr(0, split);
    const std::u16string fileName = target.substr(split);
    const std::u16string fullPath = base + folderPart + fileName;
    if (fileName.empty() || fileName == u"." || fileName == u"..")
    {
        return ZipErrNoFile;
    }
    EnsureDirectory(base, folderPart);
    const platform::PathKind existing = platform::GetPathKind(fullPath);
    // A read-only file or a folder at the target is never replaced; a writable file is.
    if (existing == platform::PathKind::ReadOnlyFile || existing == platform::PathKind::Directory)
    {
        return ZipErrNoFile;
    }

    std::u16string tempPath;
    // Data goes into a temporary file beside the target, created with the member's read-only flag,
    // so the target changes only when ReplaceFile runs after a complete, intact copy.
    const ZipFileHandle file =
        platform::CreateTempBeside(fullPath, (info.attributes & kDosAttributeReadOnly) != 0, &tempPath);
    if (!platform::IsValidFile(file))
    {
        return ZipErrNoFile;
    }
    ZipResult result = CopyMember(index, file, info);
    // The file is closed before it is renamed or removed.
    platform::Close(file);
    if (result == ZipOk && !platform::ReplaceFile(tempPath, fullPath))
    {
        result = ZipErrNoFile;
    }
    // On any failure the temporary file is removed and an existing target stays as it was.
    if (result != ZipOk)
    {
        platform::RemoveFile(tempPath);
    }
    return result;
}

ZipResult Reader::ExtractToHandle(int32_t index, ZipFileHandle file)
{
    CloseMember();
    if (index < 0 || index >= count_ || !platform::IsValidFile(file))
    {
        return ZipErrArgs;
    }
    ZipEntryInfo info{};
    FillEntry(index, &info);
    // A folder entry writes nothing to the handle and succeeds.
    if ((info.attributes & kDosAttributeDirectory) != 0)
    {
        return ZipOk;
    }
    return CopyMember(index, file, info);
}

// Every exported reader call records its result here, so a failed ZipOpenArchive, which returns
// only null, can still be explained.
ZipResult StoreReader(ZipResult result)
{
    ZipLastReaderResult.store(result);
    return result;
}

// A null handle gives ZipErrArgs, and a handle of another kind gives ZipErrWrongMode.
Reader* ReaderOf(ZipHandle* handle, ZipResult* failure)
{
    if (handle == nullptr)
    {
        *failure = ZipErrArgs;
        return nullptr;
    }
    if (handle->kind != kReaderKind)
    {
        *failure = ZipErrWrongMode;
        return nullptr;
    }
    return static_cast<Reader*>(handle->object);
}

} // namespace

// Unlike the exported calls, this one does not record its result in ZipLastReaderResult.
ZipResult GetEntryStorage(ZipHandle* handle, int32_t index, EntryStorage* storage)
{
    ZipResult failure = ZipOk;
    Reader* reader = ReaderOf(handle, &failure);
    if (reader == nullptr)
    {
        return failure;
    }
    return storage != nullptr ? reader->GetStorage(index, storage) : ZipErrArgs;
}

} // namespace parlo::zip

using parlo::zip::Reader;
using parlo::zip::ReaderOf;
using parlo::zip::StoreReader;

ZipHandle* ZipOpenArchive(const void* source, uint32_t length, ZipLocation location, const char* password)
{
    // The unique_ptr deletes the reader when opening fails; on success the new handle holds it
    // until ZipCloseReader.
    auto reader = std::make_unique<Reader>();
    const ZipResult result = StoreReader(reader->Open(source, length, location, password));
    if (result != ZipOk)
    {
        return nullptr;
    }
    return new ZipHandle{parlo::zip::kReaderKind, reader.release()};
}

ZipResult ZipSetExtractFolder(ZipHandle* handle, const char16_t* folder)
{
    ZipResult failure = ZipOk;
    Reader* reader = ReaderOf(handle, &failure);
    return StoreReader(reader != nullptr ? reader->SetExtractFolder(folder) : failure);
}

ZipResult ZipGetEntry(ZipHandle* handle, int32_t index, ZipEntryInfo* entry)
{
    if (entry == nullptr)
    {
        return StoreReader(ZipErrArgs);
    }
    // The outputs are cleared first, so any failure leaves an empty name and a zero size.
    entry->index = 0;
    entry->name[0] = 0;
    entry->uncompressedSize = 0;
    ZipResult failure = ZipOk;
    Reader* reader = ReaderOf(handle, &failure);
    return StoreReader(reader != nullptr ? reader->GetEntry(index, entry) : failure);
}

ZipResult ZipGetStoredName(ZipHandle* handle, int32_t index, char16_t* name)
{
    if (name == nullptr)
    {
        return StoreReader(ZipErrArgs);
    }
    // A failure leaves an empty string in the caller's buffer.
    name[0] = 0;
    ZipResult failure = ZipOk;
    Reader* reader = ReaderOf(handle, &failure);
    return StoreReader(reader != nullptr ? reader->GetStoredName(index, name) : failure);
}

ZipResult ZipFindEntry(ZipHandle* handle, const char16_t* name, bool ignoreCase, int32_t* index,
                       ZipEntryInfo* entry)
{
    ZipResult failure = ZipOk;
    Reader* reader = ReaderOf(handle, &failure);
    return StoreReader(reader != nullptr ? reader->FindEntry(name, ignoreCase, index, entry) : failure);
}

ZipResult ZipExtractItem(ZipHandle* handle, int32_t index, const void* target, uint32_t length,
                         ZipLocation location)
{
    ZipResult failure = ZipOk;
    Reader* reader = ReaderOf(handle, &failure);
    return StoreReader(reader != nullptr ? reader->Extract(index, target, length, location) : failure);
}

ZipResult ZipExtractToFile(ZipHandle* handle, int32_t index, const char16_t* targetPath)
{
    return ZipExtractItem(handle, index, targetPath, 0, ZipLocation::FileName);
}

ZipResult ZipExtractToHandle(ZipHandle* handle, int32_t index, ZipFileHandle file)
{
    // The address of the local copy is enough, because Extract reads the handle before returning.
    return ZipExtractItem(handle, index, &file, 0, ZipLocation::Handle);
}

ZipResult ZipExtractToMemory(ZipHandle* handle, int32_t index, void* block, uint32_t length)
{
    return ZipExtractItem(handle, index, block, length, ZipLocation::Memory);
}

ZipResult ZipCloseReader(ZipHandle* handle)
{
    ZipResult failure = ZipOk;
    Reader* reader = ReaderOf(handle, &failure);
    if (reader == nullptr)
    {
        return StoreReader(failure);
    }
    // Both the reader and its handle are freed; the handle must not be used afterwards.
    delete reader;
    delete handle;
    return StoreReader(ZipOk);
}
