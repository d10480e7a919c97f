/*
 * Computes a 64-bit hash of a byte buffer, choosing a routine by length: up to 16, 17 to 32 and 33
 * to 64 bytes each get a fixed set of loads, and longer inputs run a loop over 64-byte blocks.
 * Every read goes through Fetch64 or Fetch32, which build little-endian values byte by byte, so
 * the result depends neither on host byte order nor on alignment. Rotate, ShiftMix, Swap64 and
 * HashLen16 are the mixing steps shared by the paths. No state is kept between calls.
 */
#include "LocalizationTools/Commandlets/CityHash.h"

#include <cstring>
#include <utility>

namespace parlo::loc
{
namespace
{

// Multipliers and offsets mixed into every path; changing any of them changes every hash this file
// produces.
constexpr uint64_t k0 = 0xc3a5c85c97cb3127ULL;
constexpr uint64_t k1 = 0xb492b66fbe98f273ULL;
constexpr uint64_t k2 = 0x9ae16a3b2f90404fULL;
constexpr uint64_t kMul = 0x9ddfea08eb382d69ULL;

// Little-endian loads, whatever the host's byte order.
uint64_t Fetch64(const uint8_t* p)
{
    uint64_t v = 0;
    // Walking from byte 7 down to byte 0 leaves p[0] in the lowest byte: bytes 01 02 … 08 give
    // 0x0807060504030201.
    for (int i = 7; i >= 0; --i)
    {
        v = (v << 8) | p[i];
    }
    return v;
}

uint32_t Fetch32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t Rotate(uint64_t v, int shift)
{
    // Shift 0 is special-cased because shifting a 64-bit value left by 64 is undefined behaviour
    // in C++.
    return shift == 0 ? v : ((v >> shift) | (v << (64 - shift)));
}

uint64_t ShiftMix(uint64_t v)
{
    return v ^ (v >> 47);
}

uint64_t Swap64(uint64_t v)
{
    uint64_t out = 0;
    for (int i = 0; i < 8; ++i)
    {
        // Byte i of v, taken from bit 8*i up, lands in byte 7-i: 0x0102030405060708 becomes
        // 0x0807060504030201.
        out = (out << 8) | ((v >> (8 * i)) & 0xff);
    }
    return out;
}

// Two multiply and xor-shift rounds fold two words into one; all arithmetic is unsigned and wraps
// modulo 2^64.
uint64_t HashLen16(uint64_t u, uint64_t v, uint64_t mul)
{
    uint64_t a = (u ^ v) * mul;
    a ^= (a >> 47);
    uint64_t b = (v ^ a) * mul;
    b ^= (b >> 47);
    b *= mul;
    return b;
}

uint64_t HashLen16(uint64_t u, uint64_t v)
{
    return HashLen16(u, v, kMul);
}

uint64_t HashLen0to16(const uint8_t* s, size_t len)
{
    // For 8 to 16 bytes the first and last 8 bytes are read. They overlap below 16, e.g. len 10
    // reads bytes 0-7 and 2-9, so every byte counts and nothing past the end is read.
    if (len >= 8)
    {
        const uint64_t mul = k2 + len * 2;
        const uint64_t a = Fetch64(s) + k2;
        const uint64_t b = Fetch64(s + len - 8);
        const uint64_t c = Rotate(b, 37) * mul + a;
        const uint64_t d = (Rotate(a, 25) + b) * mul;
        return HashLen16(c, d, mul);
    }
    // 4 to 7 bytes: two overlapping 32-bit loads, e.g. len 5 reads bytes 0-3 and 1-4.
    if (len >= 4)
    {
        const uint64_t mul = k2 + len * 2;
        const uint64_t a = Fetch32(s);
        return HashLen16(len + (a << 3), Fetch32(s + len - 4), mul);
    }
    // 1 to 3 bytes: the first, middle and last byte. For len 3 these are s[0], s[1] and s[2]; for
    // len 1 all three are s[0].
    if (len > 0)
    {
        const uint8_t a = s[0];
        const uint8_t b = s[len >> 1];
        const uint8_t c = s[len - 1];
        const uint32_t y = static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
        const uint32_t z = static_cast<uint32_t>(len) + (static_cast<uint32_t>(c) << 2);
        return ShiftMix(y * k2 ^ z * k0) * k2;
    }
    // Length 0 returns a constant without dereferencing s.
    return k2;
}

// 17 to 32 bytes: the first 16 and the last 16 bytes, overlapping when len is below 32.
uint64_t HashLen17to32(const uint8_t* s, size_t len)
{
    const uint64_t mul = k2 + len * 2;
    const uint64_t a = Fetch64(s) * k1;
    const uint64_t b = Fetch64(s + 8);
    const uint64_t c = Fetch64(s + len - 8) * mul;
    const uint64_t d = Fetch64(s + len - 16) * k2;
    return HashLen16(Rotate(a + b, 43) + Rotate(c, 30) + d, a + Rotate(b + k2, 18) + c, mul);
}

// Folds four words into a pair of words, starting from the seeds a and b.
std::pair<uint64_t, uint64_t> WeakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y, uint64_t z,
                                                     uint64_t a, uint64_t b)
{
    a += w;
    b = Rotate(b + a + z, 21);
    const uint64_t c = a;
    a += x;
    a += y;
    b += Rotate(a, 44);
    return {a + z, b + c};
}

std::pair<uint64_t, uint64_t> WeakHashLen32WithSeeds(const uint8_t* s, uint64_t a, uint64_t b)
{
    return WeakHashLen32WithSeeds(Fetch64(s), Fetch64(s + 8), Fetch64(s + 16), Fetch64(s + 24), a, b);
}

// 33 to 64 bytes: the first 32 and the last 32 bytes, overlapping below 64.
uint64_t HashLen33to64(const uint8_t* s, size_t len)
{
    const uint64_t mul = k2 + len * 2;
    uint64_t a = Fetch64(s) * k2;
    uint64_t b = Fetch64(s + 8);
    const uint64_t c = Fetch64(s + len - 24);
    const uint64_t d = Fetch64(s + len - 32);
    const uint64_t e = Fetch64(s + 16) * k2;
    const uint64_t f = Fetch64(s + 24) * 9;
    const uint64_t g = Fetch64(s + len - 8);
    const uint64_t h = Fetch64(s + len - 16) * mul;
    const uint64_t u = Rotate(a + g, 43) + (Rotate(b, 30) + c) * 9;
    const uint64_t v = ((a + g) ^ d) + f + 1;
    const uint64_t w = Swap64((u + v) * mul) + h;
    const uint64_t x = Rotate(e + f, 42) + c;
    const uint64_t y = (Swap64((v + w) * mul) + g) * mul;
    const uint64_t z = e + f + c;
    a = Swap64((x + z) * mul + y) + b;
    b = ShiftMix((z + a) * mul + d + h) * mul;
    return b + x;
}

} // namespace

uint64_t CityHash64(const void* data, size_t length)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    size_t len = length;
    if (len <= 32)
    {
        return len <= 16 ? HashLen0to16(s, len) : HashLen17to32(s, len);
    }
    if (len <= 64)
    {
        return HashLen33to64(s, len);
    }

    // Longer inputs: 64 bytes at a time with 56 bytes of state, starting from the last 64 bytes.
    uint64_t x = Fetch64(s + len - 40);
    // The seeds are taken from the last 64 bytes, so the loop below never needs to handle a
    // partial block.
    uint64_t y = Fetch64(s + len - 16) + Fetch64(s + len - 56);
    uint64_t z = HashLen16(Fetch64(s + len - 48) + len, Fetch64(s + len - 24));
    std::pair<uint64_t, uint64_t> v = WeakHashLen32WithSeeds(s + len - 64, len, z);
    std::pair<uint64_t, uint64_t> w = WeakHashLen32WithSeeds(s + len - 32, y + k1, x);
    x = x * k1 + Fetch64(s);

    // The largest multiple of 64 strictly below len: 65 gives 64, 128 gives 64, 129 gives 128.
    // Because len is over 64 here, this is at least 64, so the do-while runs at least once.
    len = (len - 1) & ~static_cast<size_t>(63);
    do
    {
        x = Rotate(x + y + v.first + Fetch64(s + 8), 37) * k1;
        y = Rotate(y + v.second + Fetch64(s + 48), 42) * k1;
        x ^= w.second;
        y += v.first + Fetch64(s + 40);
        z = Rotate(z + w.first, 33) * k1;
        v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
        w = WeakHashLen32WithSeeds(s + 32, z + y, Fetch64(s + 16));
        // Swapping z and x each block is part of the mixing; the step order inside the loop cannot
        // be changed without changing the hash.
        std::swap(z, x);
        s += 64;
        len -= 64;
    } while (len != 0);
    // The pairs v and w and the words x, y and z are folded into the single result.
    return HashLen16(HashLen16(v.first, w.first) + ShiftMix(y) * k1 + z, HashLen16(v.second, w.second) + x);
}

} // namespace parlo::loc
