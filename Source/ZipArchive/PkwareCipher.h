#pragma once

// The traditional PKWARE stream cipher of the ZIP format: three 32-bit keys made from the password and
// stepped by every plain byte. It is weak by design; the format offers nothing stronger that other ZIP
// tools read without extensions.

#include <cstddef>
#include <cstdint>

namespace parlo::zip
{

class PkwareCipher
{
public:
    // Sets the keys from the password (null = no password bytes).
    explicit PkwareCipher(const char* password);

    void Encrypt(uint8_t* data, size_t size);
    void Decrypt(uint8_t* data, size_t size);

    // Encrypts `size` bytes from `in` into `out` (the buffers may be the same).
    void EncryptTo(const uint8_t* in, uint8_t* out, size_t size);

private:
    uint8_t KeyStreamByte() const
    {
        const uint32_t t = (keys_[2] | 2) & 0xFFFF;
        return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
    }
    void UpdateKeys(uint8_t plain);

    const uint32_t* table_;
    uint32_t keys_[3];
};

} // namespace parlo::zip
