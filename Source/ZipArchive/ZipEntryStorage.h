#pragma once

// How a member is stored, for tools that list archives (the ZipEntryInfo of the reader leaves it out).
// Like every reader operation it works on one handle at a time; it does not change the last result.

#include "ZipArchive/Zip.h"

#include <cstdint>

namespace parlo::zip
{

struct EntryStorage
{
    uint16_t method; // 0 stored, 8 deflated (other values as the archive gives them)
    bool encrypted;
};

// ZipErrArgs for a null handle or output or an index out of range, ZipErrWrongMode for a writer,
// ZipErrCorrupt when the archive can no longer be read up to the member (its file failed after
// opening, which checked the whole central directory).
ZipResult GetEntryStorage(ZipHandle* handle, int32_t index, EntryStorage* storage);

} // namespace parlo::zip
