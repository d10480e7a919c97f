#pragma once

// What a ZipHandle is inside the library: the kind of object it carries and the object.

#include "ZipArchive/Zip.h"

#include <cstdint>

struct ZipHandle
{
    uint32_t kind;
    void* object;
};

namespace parlo::zip
{

inline constexpr uint32_t kReaderKind = 1;
inline constexpr uint32_t kWriterKind = 2;

} // namespace parlo::zip
