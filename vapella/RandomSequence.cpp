#include "vapella/RandomSequence.h"

#include "vapella/Sha256.h"

#include <algorithm>
#include <cstring>

namespace vapella
{

namespace
{

constexpr int valuesPerDigest = 8;
constexpr double largestWord = 4294967295.0;

} // namespace

void randomSequence (std::int64_t seed, int count, double* values)
{
    count = std::clamp (count, 0, maxSequenceLength);

    // Every step hashes the first 8 bytes of the previous digest; the byte order is fixed
    // little-endian so the layouts do not depend on the platform.
    std::uint8_t input[8];
    const auto seedBits = (std::uint64_t) seed;

    for (int i = 0; i < 8; ++i)
        input[i] = (std::uint8_t) (seedBits >> (8 * i));

    // One digest more than needed whenever count is a multiple of 8: the chain must hash
    // exactly as many steps as the layouts were designed with.
    const int steps = count / valuesPerDigest + 1;

    for (int step = 0; step < steps; ++step)
    {
        const auto digest = sha256 (input, sizeof (input));
        std::memcpy (input, digest.data(), sizeof (input));

        for (int k = 0; k < valuesPerDigest; ++k)
        {
            const int j = step * valuesPerDigest + k;

            if (j >= count)
                break;

            const auto* word = digest.data() + 4 * k;
            const auto u = (std::uint32_t) word[0] | (std::uint32_t) word[1] << 8
                         | (std::uint32_t) word[2] << 16 | (std::uint32_t) word[3] << 24;
            values[j] = u / largestWord;
        }
    }
}

void mixedRandomSequence (std::int64_t seed, int count, double cross, double* values)
{
    count = std::clamp (count, 0, maxSequenceLength);

    double complement[maxSequenceLength];
    randomSequence (seed, count, values);
    randomSequence (~seed, count, complement);

    for (int i = 0; i < count; ++i)
        values[i] = cross * complement[i] + (1.0 - cross) * values[i];
}

} // namespace vapella
