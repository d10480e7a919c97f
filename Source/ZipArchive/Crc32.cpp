#include "ZipArchive/Crc32.h"

#include <zlib.h>

#include <limits>

namespace parlo::zip
{

const uint32_t* Crc32Table()
{
    // zlib's own table: the bulk CRC below and the cipher then share one table.
    static_assert(sizeof(z_crc_t) == sizeof(uint32_t));
    return reinterpret_cast<const uint32_t*>(get_crc_table());
}

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size)
{
    while (size > 0)
    {
        const uInt chunk = size > std::numeric_limits<uInt>::max() ? std::numeric_limits<uInt>::max()
                                                                   : static_cast<uInt>(size);
        crc = static_cast<uint32_t>(crc32(crc, data, chunk));
        data += chunk;
        size -= chunk;
    }
    return crc;
}

} // namespace parlo::zip
