#pragma once

#include "vapella/LfoStretches.h"
#include "vapella/SineTable.h"
#include "vapella/StartPhaseGenerator.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vapella::testing
{

// An allpass stage written as one plain loop over single samples, as its definition reads,
// over the whole memory a stage is prepared with (twice the longest delay and two more): a
// swept stage refreshes its LFO every 8 samples and reads behind the write position at the
// tap of the last refresh, which stays in force until the next one whatever is set meanwhile;
// a stage that does not sweep reads its delay as it stands. A stage that scales its swept
// reads takes each tap times sqrt |1 - (d - d') / 8|, d' being the delay the LFO stood at
// before the refresh, with the settings in force at it. Built, prepared and set as
// AllpassStage is, so that every faster path of the stage can be held against it sample for
// sample.
class PlainAllpassStage
{
public:
    static constexpr int updatePeriod = 8;

    explicit PlainAllpassStage (StartPhaseGenerator& startPhases)
        : phase (startPhases.nextPhase())
    {
        prepare (0);
    }

    void prepare (int maxDelaySamples)
    {
        ring.assign ((size_t) (2 * std::max (0, maxDelaySamples) + 2), 0.0);
        w = 0;
        counter = updatePeriod;
    }

    void clear() { std::fill (ring.begin(), ring.end(), 0.0); }

    void setDelay (int samples) { delay = samples; }
    int getDelay() const { return delay; }
    void setGain (double g) { gain = g; }
    void setModDepth (double samples) { modDepth = samples; }
    void setModRate (double cyclesPerSample) { modRate = cyclesPerSample; }
    void setInterpolate (bool shouldInterpolate) { interpolate = shouldInterpolate; }
    void setModulated (bool shouldModulate) { modulated = shouldModulate; }
    void setScalesSweptReads (bool shouldScale) { scaled = shouldScale; }
    bool isModulated() const { return modulated; }

    // The fixed-delay allpass: delay 0 reads the oldest sample, the one about to be overwritten.
    void process (const double* input, double* output, int numSamples)
    {
        const auto held = std::clamp (delay, 0, length() - 1);

        for (int i = 0; i < numSamples; ++i)
        {
            output[i] = allpass (at (held), input[i]);
            counter = std::min (counter + 1, updatePeriod);
        }
    }

    void processModulated (const double* input, double* output, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (counter >= updatePeriod)
                refresh();

            const auto y = interpolate ? at (offset + 1) * (fraction * scale) + at (offset) * ((1.0 - fraction) * scale)
                                       : at (offset) * scale;
            output[i] = allpass (y, input[i]);
            ++counter;
        }
    }

private:
    int length() const { return (int) ring.size(); }

    // The sample written age samples ago; age 0 and the ring's length are both the oldest.
    double at (int age) const { return ring[(size_t) (((w - age) % length() + length()) % length())]; }

    double allpass (double y, double x)
    {
        const auto v = y * gain + x;
        ring[(size_t) w] = v;
        w = (w + 1) % length();
        return y - v * gain;
    }

    double delayAt (double lfoPhase) const
    {
        const auto depth = modDepth >= delay ? delay - 1.0 : modDepth;
        const auto d = depth * sineAt (sineTable(), lfoPhase) + delay;
        return std::min (d <= 0.0 ? 1.0 : d, length() - 2.0);
    }

    void refresh()
    {
        const auto before = delayAt (phase);
        phase = advanceLfoPhase (phase, updatePeriod * modRate);
        const auto d = delayAt (phase);
        offset = (int) d;
        fraction = d - offset;
        scale = scaled ? std::sqrt (std::abs (1.0 - (d - before) / updatePeriod)) : 1.0;
        counter = 0;
    }

    std::vector<double> ring;
    int w = 0, counter = updatePeriod, offset = 0;
    int delay = 100;
    double fraction = 0.0, scale = 1.0;
    double gain = 0.0, modDepth = 0.0, modRate = 0.0;
    bool interpolate = true, modulated = false, scaled = false;
    double phase;
};

} // namespace vapella::testing
