/*
 * Computes a SHA-256 digest in one pass without heap use. compress folds each full 64-byte chunk
 * of the input into eight running hash words. The leftover bytes, a marker byte and the bit length
 * are then laid out in a zeroed stack buffer of one or two chunks and folded in the same way.
 * Finally the words are written out big-endian.
 */
#include "vapella/Sha256.h"

#include <cstring>

namespace vapella
{

namespace
{

// The 64 per-round constants, indexed by round number.
constexpr std::uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
};

constexpr std::uint32_t rotateRight (std::uint32_t x, int bits)
{
    // Only called with bit counts from 2 to 25, so neither shift reaches 32.
    return (x >> bits) | (x << (32 - bits));
}

void compress (std::uint32_t* hash, const std::uint8_t* chunk)
{
    std::uint32_t w[64];

    // The bytes are read big-endian: bytes 00 01 02 03 give the word 0x00010203.
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t) chunk[4 * i] << 24 | (std::uint32_t) chunk[4 * i + 1] << 16
             | (std::uint32_t) chunk[4 * i + 2] << 8 | (std::uint32_t) chunk[4 * i + 3];

    // The message schedule expands the 16 words to 64, each built from four earlier words.
    for (int i = 16; i < 64; ++i)
    {
        const auto s0 = rotateRight (w[i - 15], 7) ^ rotateRight (w[i - 15], 18) ^ (w[i - 15] >> 3);
        const auto s1 = rotateRight (w[i - 2], 17) ^ rotateRight (w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }

    auto a = hash[0], b = hash[1], c = hash[2], d = hash[3];
    auto e = hash[4], f = hash[5], g = hash[6], h = hash[7];

    // Each round shifts the working words down by one and makes the new a and e from t1 and t2.
    // The unsigned sums wrap mod 2^32.
    for (int i = 0; i < 64; ++i)
    {
        const auto s1 = rotateRight (e, 6) ^ rotateRight (e, 11) ^ rotateRight (e, 25);
        const auto choice = (e & f) ^ (~e & g);
        const auto t1 = h + s1 + choice + roundConstants[i] + w[i];
        const auto s0 = rotateRight (a, 2) ^ rotateRight (a, 13) ^ rotateRight (a, 22);
        const auto majority = (a & b) ^ (a & c) ^ (b & c);
        const auto t2 = s0 + majority;

        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }

    // The chunk's result is added to the running hash rather than stored over it.
    hash[0] += a; hash[1] += b; hash[2] += c; hash[3] += d;
    hash[4] += e; hash[5] += f; hash[6] += g; hash[7] += h;
}

} // namespace

std::array<std::uint8_t, 32> sha256 (const std::uint8_t* bytes, std::size_t length)
{
    std::uint32_t hash[8] = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };

    std::size_t offset = 0;

    // Only whole chunks are folded here: with a length of 100, one chunk runs and 36 bytes remain.
    for (; offset + 64 <= length; offset += 64)
        compress (hash, bytes + offset);

    // The tail, a 0x80 marker and the message length in bits fill one or two final chunks.
    std::uint8_t tail[128] = {};
    const auto remaining = length - offset;

    // Skipped for an exact multiple of 64, where nothing remains and the marker opens the tail.
    if (remaining > 0)
        std::memcpy (tail, bytes + offset, remaining);

    tail[remaining] = 0x80;
    // For example, 55 leftover bytes need 55 + 1 + 8 = 64, which is one chunk; 56 need 65, which
    // takes two chunks (128).
    const std::size_t tailLength = remaining + 1 + 8 <= 64 ? 64 : 128;
    const auto bitLength = (std::uint64_t) length * 8;

    // The bit length goes big-endian into the last eight bytes: a 3-byte message puts 24 in the
    // tail's final byte.
    for (int i = 0; i < 8; ++i)
        tail[tailLength - 1 - (std::size_t) i] = (std::uint8_t) (bitLength >> (8 * i));

    for (std::size_t chunk = 0; chunk < tailLength; chunk += 64)
        compress (hash, tail + chunk);

    std::array<std::uint8_t, 32> digest {};

    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[(std::size_t) (4 * i + j)] = (std::uint8_t) (hash[i] >> (24 - 8 * j));

    return digest;
}

} // namespace vapella
