#pragma once

#include "vapella/DelayRing.h"
#include "vapella/LfoStretches.h"
#include "vapella/StartPhaseGenerator.h"

namespace vapella
{

// One Schroeder allpass, (z^-D - g) / (1 - g z^-D), optionally with its delay swept by a
// sine LFO (refreshed every 8 samples) and read with or without linear interpolation.
// g = 0 makes it a pure delay of D samples.
//
// The samples between two refreshes read a fixed offset behind the write position, so they
// run as one straight stretch; the refreshes of a block are drawn ahead of it in one batch.
//
// Stages work in single precision: an allpass with |g| < 1 forgets its rounding within a
// few passes, and half the bytes per sample is half the memory traffic of the network's
// largest memories. The LFO and the read positions stay in double precision.
class AllpassStage
{
public:
    static constexpr int updatePeriod = 8;
    using Sample = float;

    explicit AllpassStage (StartPhaseGenerator& startPhases);

    // Allocates and zeroes the ring for delays up to maxDelaySamples, with room for the
    // modulation to reach twice that. Not for the audio thread.
    void prepare (int maxDelaySamples);

    // Silences the stage at once; the old samples are zeroed later (see DelayRing).
    void clear() { ring.clear(); }
    int zeroStale (int maxSamples) { return ring.zeroStale (maxSamples); }
    int staleSamples() const { return ring.staleSamples(); }

    void setDelay (int samples) { delay = samples; }
    int getDelay() const { return delay; }
    void setGain (double g) { gain = g; }
    void setModDepth (double samples) { modDepth = samples; }
    void setModRate (double cyclesPerSample) { modRate = cyclesPerSample; }
    void setInterpolate (bool shouldInterpolate) { interpolate = shouldInterpolate; }
    void setModulated (bool shouldModulate) { modulated = shouldModulate; }
    bool isModulated() const { return modulated; }

    // The fixed-delay allpass; output may be the input.
    void process (const Sample* input, Sample* output, int numSamples);

    // The swept allpass; output may be the input.
    void processModulated (const Sample* input, Sample* output, int numSamples);

    // Advances the LFO by one refresh period and recomputes the read offsets.
    void updateModulation();

private:
    void drawTaps (const double* phases, int count, LfoTap* taps) const;
    template <bool blend>
    void processSwept (const Sample* input, Sample* output, int numSamples);
    void processChecked (const Sample* input, Sample* output, int numSamples, bool swept);

    DelayRing<Sample> ring;
    LfoState lfo { updatePeriod, 0.0, { 0, 0.0 } };
    int delay = 100;
    double gain = 0.0;
    double modDepth = 0.0;
    double modRate = 0.0;
    bool interpolate = true;
    bool modulated = false;
    const double* sine = nullptr;
};

} // namespace vapella
