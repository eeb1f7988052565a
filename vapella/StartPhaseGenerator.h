#pragma once

#include <cstdint>

namespace vapella
{

// Start phases for the LFOs of one reverb network. Each network owns one, seeded with the
// same constant and drawn in construction order, so two fresh instances render the same
// output bit for bit while the delays inside one network still start apart.
class StartPhaseGenerator
{
public:
    // Next integer of a 15-bit linear congruential generator, 0..32767.
    int nextInt()
    {
        state = state * 214013u + 2531011u;
        return (int) ((state >> 16) & 0x7fffu);
    }

    // A phase in 0.01..0.99.
    double nextPhase()
    {
        return nextInt() / 32767.0 * 0.98 + 0.01;
    }

private:
    static constexpr std::uint32_t fixedSeed = 1;
    std::uint32_t state = fixedSeed;
};

} // namespace vapella
