/*
 * Unpacks the plugin's upload in memory: undoes the byte shift, opens the result as a
 * password-protected ZIP archive, then walks its entries, skipping folders and checking each
 * member's name, uniqueness and running unpacked size before extracting it into an UploadedFile.
 * Any failure ends the walk with a message in `error` and no files; ReaderCloser closes the reader
 * on every return.
 */
#include "Programs/parlo-service/UploadPackage.h"

#include "EngineLayer/Core/TextEncoding.h"
#include "ZipArchive/Zip.h"

#include <algorithm>
#include <memory>
#include <set>

namespace parlo::service
{
namespace
{

// Subtracted from every byte with 8-bit wraparound: 0x21 becomes 0x00 and 0x05 becomes 0xE4.
constexpr uint8_t kUploadShift = 33;
constexpr uint32_t kDirectoryAttribute = 0x10;

struct ReaderCloser
{
    void operator()(ZipHandle* handle) const { ZipClose(handle); }
};

// Splits on every '/': "Game/es/Game.archive" gives {"Game", "es", "Game.archive"}, and a leading,
// trailing or doubled slash leaves an empty part, which IsSafeFolderName rejects.
std::vector<std::string> SplitName(std::string_view name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', start))
    {
        parts.emplace_back(name.substr(start, slash - start));
        start = slash + 1;
    }
    parts.emplace_back(name.substr(start));
    return parts;
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    // Requires something before the tail, so ".manifest" alone does not count.
    return text.size() > tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Checks a member's name and fills target and culture; false for anything the plugin never sends.
bool ClassifyMember(UploadedFile& file)
{
    // Every part, file name included, must pass IsSafeFolderName, so ".." and names with spaces or
    // backslashes are refused. "Game/Game.manifest" sets only target; a culture archive sets both.
    const std::vector<std::string> parts = SplitName(file.name);
    if (!std::all_of(parts.begin(), parts.end(),
                     [](const std::string& part) { return IsSafeFolderName(part); }))
    {
        return false;
    }
    if (parts.size() == 2 && EndsWith(parts[1], ".manifest"))
    {
        file.target = parts[0];
        return true;
    }
    if (parts.size() == 3 && EndsWith(parts[2], ".archive"))
    {
        file.target = parts[0];
        file.culture = parts[1];
        return true;
    }
    return false;
}

std::string DescribeExtractFailure(ZipResult result, const std::string& name)
{
    if (result == ZipErrPassword)
    {
        return "The upload could not be decrypted: wrong password (the password prefix and the Rnd header "
               "must match the plugin's).";
    }
    return "The upload's member " + name + " is damaged.";
}

} // namespace

bool IsSafeFolderName(std::string_view name)
{
    // A leading '.' is refused, which also rules out "." and ".."; dots later in the name, as in
    // "Game.archive", are allowed.
    if (name.empty() || name.front() == '.')
    {
        return false;
    }
    return std::all_of(name.begin(), name.end(),
                       [](char c)
                       {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
                       });
}

std::optional<std::vector<UploadedFile>> OpenUpload(std::string_view body, const std::string& password,
                                                    const UploadLimits& limits, std::string& error)
{
    if (body.empty())
    {
        error = "The upload is empty.";
        return std::nullopt;
    }
    if (body.size() > UINT32_MAX)
    {
        error = "The upload is too large for a ZIP archive.";
        return std::nullopt;
    }
    // archive is declared before reader, so it is destroyed after the reader that points into it.
    std::vector<uint8_t> archive(body.size());
    std::transform(body.begin(), body.end(), archive.begin(),
                   [](char c) { return static_cast<uint8_t>(static_cast<uint8_t>(c) - kUploadShift); });

    std::unique_ptr<ZipHandle, ReaderCloser> reader(ZipOpenArchive(
        archive.data(), static_cast<uint32_t>(archive.size()), ZipLocation::Memory, password.c_str()));
    if (!reader)
    {
        error = "The upload is not a ZIP archive shifted by 33.";
        return std::nullopt;
    }
    ZipEntryInfo info{};
    if (ZipGetEntry(reader.get(), -1, &info) != ZipOk)
    {
        error = "The upload is not a ZIP archive shifted by 33.";
        return std::nullopt;
    }
    // The entry query at index -1 is used only for its index field, taken as the number of
    // entries.
    const int32_t count = info.index;
    if (count <= 0)
    {
        error = "The upload holds no localization files.";
        return std::nullopt;
    }
    if (static_cast<uint32_t>(count) > limits.maxMembers)
    {
        error = "The upload holds more than " + std::to_string(limits.maxMembers) + " files.";
        return std::nullopt;
    }

    std::vector<UploadedFile> files;
    std::set<std::string> seen;
    uint64_t unpacked = 0;
    for (int32_t index = 0; index < count; ++index)
    {
        if (ZipGetEntry(reader.get(), index, &info) != ZipOk)
        {
            error = "The upload's member " + std::to_string(index) + " is damaged.";
            return std::nullopt;
        }
        if ((info.attributes & kDirectoryAttribute) != 0)
        {
            continue; // folders carry no data; the plugin does not send them
        }
        // The member is added before it is checked; on any error the whole vector is dropped with
        // it.
        UploadedFile& file = files.emplace_back();
        file.name = Utf16ToUtf8(info.name);
        if (!ClassifyMember(file))
        {
            error = "The upload holds an unexpected file: \"" + file.name +
                    "\" (only <Target>/<Name>.manifest and <Target>/<Culture>/<Name>.archive are accepted).";
            return std::nullopt;
        }
        if (!seen.insert(file.name).second)
        {
            error = "The upload holds " + file.name + " twice.";
            return std::nullopt;
        }
        // Checked before extraction, so an oversized member is refused before its buffer is
        // allocated; the sum is 64-bit over 32-bit sizes.
        unpacked += info.uncompressedSize;
        if (unpacked > limits.maxUnpackedBytes)
        {
            // The limit is shown in MiB by shifting 20 bits: the default 1 << 30 bytes reads as
            // 1024 MiB.
            error =
                "The upload unpacks to more than " + std::to_string(limits.maxUnpackedBytes >> 20) + " MiB.";
            return std::nullopt;
        }
        // The reader fills at most the size the archive declares and checks the CRC-32 at the end,
        // so a member cannot grow beyond its declared size here.
        file.bytes.resize(std::max<uint32_t>(info.uncompressedSize, 1));
        // The buffer holds at least one byte, so the reader always gets real storage, even for an
        // empty member; the final resize returns it to the declared size.
        ZipResult result = ZipExtractToMemory(reader.get(), index, file.bytes.data(),
                                              static_cast<uint32_t>(file.bytes.size()));
        uint8_t scratch = 0;
        // ZipMore means the buffer is full and data remains; one more byte is read into scratch, a
        // second ZipMore counts as corruption, and otherwise that read's result decides.
        while (result == ZipMore)
        {
            result = ZipExtractToMemory(reader.get(), index, &scratch, 1);
            if (result == ZipMore)
            {
                result = ZipErrCorrupt; // more data than the archive declares
            }
        }
        if (result != ZipOk)
        {
            error = DescribeExtractFailure(result, file.name);
            return std::nullopt;
        }
        file.bytes.resize(info.uncompressedSize);
    }
    return files;
}

} // namespace parlo::service
