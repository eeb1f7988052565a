#pragma once

#include "vapella/Prefetch.h"
#include "vapella/SineTable.h"
#include "vapella/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vapella
{

// Where a swept delay reads until its next LFO refresh: offset whole samples behind the
// write position, blended by fraction toward the sample one older, and what the read is
// scaled by (1 but where a bound cuts it, see SweptReadBound).
struct LfoTap
{
    int offset;
    double fraction;
    double scale = 1.0;
};

// The weights of a tap's reads, its scale folded in: weightA for the read offset samples
// back, weightB for the one older still; a read without blending takes weightA alone.
template <bool blend>
inline void tapWeights (LfoTap tap, double& weightA, double& weightB)
{
    weightA = blend ? (1.0 - tap.fraction) * tap.scale : tap.scale;
    weightB = tap.fraction * tap.scale;
}

// What a read is scaled by where the read delay changes by change samples over the period
// samples to the next refresh. A read whose delay grows stretches what it reads and hands
// back more energy than was written (by 1 / (1 - change per sample)); one whose delay
// shrinks squeezes it and hands back less. Scaled by the square root of the inverse, the
// read returns what was written on average at any depth and rate, so a swept allpass in a
// loop seldom feeds it more than it took, and its bound seldom cuts. The magnitude keeps it
// defined where the read runs backward; a still delay reads at exactly 1.
inline double sweptReadScale (double change, int period)
{
    const auto square = 1.0 - change * (1.0 / period);
    return std::sqrt (square < 0.0 ? -square : square);
}

// The promise every swept kernel trusts: a tap lies inside its ring. A tap reads the sample
// offset behind the write position and, blending, the one older still, so both must be among
// the ring's length samples: 0 <= offset < length. The kernels bring a read position back
// into the ring by adding the length once, so a tap beyond the ring reads outside its memory.
// The unit that owns a ring keeps the promise where the ring changes (for the tap in force
// as well as for those it will draw); sanitizer builds check it at every kernel's entry.
constexpr bool tapLiesInRing (int offset, int length)
{
    return offset >= 0 && offset < length;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VAPELLA_CHECKS_KERNEL_ENTRY 1
#else
 #define VAPELLA_CHECKS_KERNEL_ENTRY 0
#endif

// Stops the program where a kernel finds the promise broken (called in sanitizer builds).
inline void checkTapInRing (const char* kernel, int offset, int length)
{
    if (tapLiesInRing (offset, length))
        return;

    std::fprintf (stderr, "%s: a tap %d samples back lies outside its ring of %d\n", kernel, offset, length);
    std::abort();
}

// The LFO of a swept delay, refreshed every period samples.
struct LfoState
{
    int counter;      // samples since the last refresh
    double phase;     // 0..1
    LfoTap current;   // the tap of the last refresh
};

// The delay an LFO reads at phase: depth x sin (phase) + delay, a delay at or below 0
// becoming atOrBelowZero and one beyond longest becoming longest.
inline double lfoDelay (const double* sine, double phase, double depth, double delay, double atOrBelowZero,
                        double longest)
{
    // Plain comparisons, not std::clamp: a reference to a local costs a stack slot here.
    auto d = depth * sineAt (sine, phase) + delay;
    if (d <= 0.0)
        d = atOrBelowZero;
    if (d > longest)
        d = longest;

    return d;
}

// Moves an LFO on by count refreshes of increment from phase and draws the tap of each:
// taps[k] = the whole samples and the fraction of lfoDelay at the phase after k + 1
// refreshes. Returns the last phase. The phases stay in registers: a vector load of phases
// just stored one by one would wait for the stores to reach the cache.
inline double drawLfoTaps (const double* sine, double phase, double increment, int count, double depth, double delay,
                           double atOrBelowZero, double longest, LfoTap* taps)
{
    for (int k = 0; k < count; ++k)
    {
        phase = advanceLfoPhase (phase, increment);
        const auto d = lfoDelay (sine, phase, depth, delay, atOrBelowZero, longest);
        const auto whole = (int) d;
        taps[k] = { whole, d - whole };
    }

    return phase;
}

// The farthest tap drawLfoTaps draws with these settings, whatever the phase: a sine swings
// depth either way.
inline int farthestLfoTap (double depth, double delay, double atOrBelowZero, double longest)
{
    return (int) std::max (atOrBelowZero, std::min (longest, delay + std::abs (depth)));
}

// Asks the cache for the sine-table entries the LFO reads over the next numSamples: an LFO
// walks a few entries per refresh, but the walk of each of the network's many LFOs has
// gone cold by the time its unit runs again.
template <int period>
void prefetchLfo (const double* sine, const LfoState& lfo, double increment, int numSamples)
{
    const auto refreshes = (numSamples + lfo.counter) / period;
    prefetchLine (sine + (int) (advanceLfoPhase (lfo.phase, increment) * sinePhaseScale));

    if (refreshes > 1)
        prefetchLine (sine + (int) (advanceLfoPhase (lfo.phase, refreshes * increment) * sinePhaseScale));
}

// The part of a swept delay's swing, centre +- reach, that its reads can visit over the next
// numSamples: a sine moves at most 2 pi per cycle, and a table entry more. Prefetches aim
// there instead of at the whole swing: at slow rates the tap stays within a sample or two
// of the last one, and lines asked for in vain crowd out the ones the block needs. (A new
// delay moves the taps only at the next refresh; the block after it may prefetch in vain.)
struct LfoWindow
{
    double centre;
    double reach;
};

template <int period>
LfoWindow lfoWindow (const LfoState& lfo, double delay, double depth, double increment, int numSamples)
{
    const auto refreshes = (numSamples + lfo.counter) / period + 1;
    const auto reach = depth * 2.0 * M_PI * (refreshes * increment + 1.0 / sineTableSize) + 1.0;

    if (reach >= depth)
        return { delay, depth };

    return { lfo.current.offset + lfo.current.fraction, reach };
}

// One refresh outside the batches: the LFO moves on by increment and its tap is drawn.
template <typename DrawTaps>
void refreshLfo (LfoState& lfo, double increment, DrawTaps drawTaps)
{
    lfo.phase = drawTaps (lfo.phase, increment, 1, &lfo.current);
    lfo.counter = 0;
}

} // namespace vapella
