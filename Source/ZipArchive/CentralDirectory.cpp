#include "ZipArchive/CentralDirectory.h"

#include "ZipArchive/ZipFormat.h"

#include <algorithm>
#include <vector>

namespace parlo::zip
{
namespace
{

// Large enough that a directory of short headers is read in few calls, small enough to be nothing
// beside the extraction buffers.
constexpr size_t kWindowSize = 16384;

} // namespace

bool IsCentralDirectoryReadable(const ArchiveSource& source, const CentralDirectoryExtent& extent)
{
    const uint64_t end = extent.offset + extent.size;
    std::vector<uint8_t> window(kWindowSize);
    uint64_t windowStart = extent.offset;
    size_t windowLength = 0;
    uint64_t at = extent.offset; // never past `end`
    for (uint32_t i = 0; i < extent.count; ++i)
    {
        if (end - at < kCentralHeaderSize)
        {
            return false;
        }
        // Headers are visited in order, so a window is only ever moved forward, to the header that
        // does not fit in it; the names, extra fields and comments between are skipped unread.
        if (at + kCentralHeaderSize > windowStart + windowLength)
        {
            windowStart = at;
            windowLength = static_cast<size_t>(std::min<uint64_t>(kWindowSize, end - at));
            if (!source.ReadAt(windowStart, window.data(), windowLength))
            {
                return false;
            }
        }
        CentralHeader header{};
        if (!DecodeCentralHeader(window.data() + (at - windowStart), &header))
        {
            return false;
        }
        if (header.RecordSize() > end - at)
        {
            return false;
        }
        if (extent.prefix + header.localHeaderOffset + kLocalHeaderSize > extent.offset)
        {
            return false;
        }
        at += header.RecordSize();
    }
    return true;
}

} // namespace parlo::zip
