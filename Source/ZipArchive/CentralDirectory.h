#pragma once

// The check an archive passes when it is opened: its whole central directory can be read, so that no
// member fails later, one by one, because its header cannot be reached.

#include "ZipArchive/ArchiveSource.h"

#include <cstdint>

namespace parlo::zip
{

// Where the end record says the central directory lies, in offsets counted from the source's start.
struct CentralDirectoryExtent
{
    uint64_t offset; // the first header
    uint64_t size;   // the stated size
    uint32_t count;  // the stated number of headers
    uint64_t prefix; // bytes before the archive's own offset 0, added to every stored offset
};

// Walks the `count` headers once, holding one window of the source at a time (never the whole
// directory). True when every header begins with its signature, lies whole inside the stated size
// and names a local header that lies whole in the member data before the directory; false also when
// the source cannot be read.
bool IsCentralDirectoryReadable(const ArchiveSource& source, const CentralDirectoryExtent& extent);

} // namespace parlo::zip
