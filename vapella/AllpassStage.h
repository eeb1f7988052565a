#pragma once

#include "vapella/SampleBuffer.h"
#include "vapella/StartPhaseGenerator.h"

namespace vapella
{

// One Schroeder allpass, (z^-D - g) / (1 - g z^-D), optionally with its delay swept by a
// sine LFO (refreshed every 8 samples) and read with or without linear interpolation.
// g = 0 makes it a pure delay of D samples.
class AllpassStage
{
public:
    static constexpr int updatePeriod = 8;

    explicit AllpassStage (StartPhaseGenerator& startPhases);

    // Allocates and zeroes the ring for delays up to maxDelaySamples, with room for the
    // modulation to reach twice that, and the output for blocks up to blockSize.
    void prepare (int maxDelaySamples, int blockSize);
    void clear();

    void setDelay (int samples) { delay = samples; }
    int getDelay() const { return delay; }
    void setGain (double g) { gain = g; }
    void setModDepth (double samples) { modDepth = samples; }
    void setModRate (double cyclesPerSample) { modRate = cyclesPerSample; }
    void setInterpolate (bool shouldInterpolate) { interpolate = shouldInterpolate; }
    void setModulated (bool shouldModulate) { modulated = shouldModulate; }
    bool isModulated() const { return modulated; }

    // The fixed-delay allpass.
    void process (const double* input, int numSamples);

    // The swept allpass.
    void processModulated (const double* input, int numSamples);

    // Advances the LFO by one refresh period and recomputes the read offsets.
    void updateModulation();

    const double* getOutput() const { return output.data(); }

private:
    SampleBuffer ring, output;
    int ringLength = 0;
    int writeIndex = 0;
    int counter = updatePeriod;
    double phase = 0.0;
    int readOffsetA = 0;
    double weightA = 1.0;
    double weightB = 0.0;
    int delay = 100;
    double gain = 0.0;
    double modDepth = 0.0;
    double modRate = 0.0;
    bool interpolate = true;
    bool modulated = false;
    const double* sine = nullptr;
};

} // namespace vapella
