#pragma once

// CityHash64 (version 1.1 of the published algorithm), which the engine's compiled localization
// files use to hash namespaces and keys.

#include <cstddef>
#include <cstdint>

namespace parlo::loc
{

uint64_t CityHash64(const void* data, size_t length);

} // namespace parlo::loc
