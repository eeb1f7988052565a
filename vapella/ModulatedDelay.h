#pragma once

#include "vapella/SampleBuffer.h"
#include "vapella/StartPhaseGenerator.h"

namespace vapella
{

// A ring-buffer delay whose read position a sine LFO sweeps, read with linear
// interpolation. The modulation is refreshed every updatePeriod samples; a new delay,
// depth or rate takes effect at the next refresh. With depth 0 it is a plain integer delay
// (delay 0 passes the input through).
//
// The ring is sized by prepare() for the longest delay the owner can ask for; reads are
// kept inside it whatever the settings, so a setting beyond that length is cut, never
// read out of bounds.
class ModulatedDelay
{
public:
    static constexpr int updatePeriod = 8;

    ModulatedDelay (int delaySamples, StartPhaseGenerator& startPhases);

    // Allocates and zeroes the ring for delays up to maxDelaySamples (modulation included)
    // and the output for blocks up to blockSize. Not for the audio thread.
    void prepare (int maxDelaySamples, int blockSize);

    // Zeroes the ring and the output; positions, phase and settings stay.
    void clear();

    void setDelay (int samples) { delay = samples; }
    void setModDepth (double samples) { modDepth = samples; }
    void setModRate (double cyclesPerSample) { modRate = cyclesPerSample; }

    // Advances the LFO by one refresh period and recomputes the read positions.
    void updateModulation();

    // numSamples must not exceed the prepared block size.
    void process (const double* input, int numSamples);
    const double* getOutput() const { return output.data(); }

private:
    SampleBuffer ring, output;
    int ringLength = 0;
    int writeIndex = 0;
    int readIndexA = 0;
    int readIndexB = 0;
    int counter = updatePeriod;
    double phase = 0.0;
    double weightA = 1.0;
    double weightB = 0.0;
    int delay = 0;
    double modDepth = 0.0;
    double modRate = 0.0;
    const double* sine = nullptr;
};

} // namespace vapella
