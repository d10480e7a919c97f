#pragma once

// The CRC-32 of the ZIP format (polynomial 0xEDB88320). The PKWARE cipher steps its keys with the
// same table.

#include <cstddef>
#include <cstdint>

namespace parlo::zip
{

// The 256-entry table of the byte-wise CRC-32.
const uint32_t* Crc32Table();

// One byte into a running CRC register (no pre- or post-inversion).
inline uint32_t Crc32Byte(const uint32_t* table, uint32_t crc, uint8_t byte)
{
    return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

// Continues the CRC-32 of a byte stream (start with 0).
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size);

} // namespace parlo::zip
