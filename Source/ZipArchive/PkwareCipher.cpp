/*
 * The three keys start from the format's fixed values and are stepped by each password byte, then
 * by each plain byte that is encrypted or decrypted. The cipher therefore holds state, and bytes
 * must pass through it in stream order.
 */
#include "ZipArchive/PkwareCipher.h"

#include "ZipArchive/Crc32.h"

namespace parlo::zip
{

PkwareCipher::PkwareCipher(const char* password)
    : table_(Crc32Table()), keys_{0x12345678u, 0x23456789u, 0x34567890u}
{
    if (password != nullptr)
    {
        for (const char* p = password; *p != 0; ++p)
        {
            UpdateKeys(static_cast<uint8_t>(*p));
        }
    }
}

void PkwareCipher::UpdateKeys(uint8_t plain)
{
    // Keys 0 and 2 are stepped through the CRC-32 table. Key 1 adds the low byte of the new key 0
    // and takes a linear congruential step.
    keys_[0] = Crc32Byte(table_, keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = Crc32Byte(table_, keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
}

void PkwareCipher::Encrypt(uint8_t* data, size_t size)
{
    EncryptTo(data, data, size);
}

void PkwareCipher::EncryptTo(const uint8_t* in, uint8_t* out, size_t size)
{
    for (size_t i = 0; i < size; ++i)
    {
        const uint8_t plain = in[i];
        // The key stream byte is taken before the keys are stepped with this plain byte; Decrypt
        // keeps the same order so that both sides stay in step.
        const uint8_t stream = KeyStreamByte();
        UpdateKeys(plain);
        out[i] = plain ^ stream;
    }
}

void PkwareCipher::Decrypt(uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
    {
        // The plain byte is recovered first because the keys are stepped with plain bytes, not
        // cipher bytes.
        const uint8_t plain = data[i] ^ KeyStreamByte();
        UpdateKeys(plain);
        data[i] = plain;
    }
}

} // namespace parlo::zip
