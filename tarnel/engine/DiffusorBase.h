#pragma once

// A diffuser: smears a stereo signal into a dense wash, mixed with the dry signal in place.
// Implementations allocate in prepare() only.
class DiffusorBase
{
public:
    virtual ~DiffusorBase() = default;

    // Per-rate constants and buffers, then clear().
    virtual void prepare (double sampleRate) = 0;

    // Line lengths from the size (0..1). smooth: glide where the algorithm can.
    virtual void setSize (float size, bool smooth) = 0;

    // In place: each output = dryGain * input + wetGain * diffused.
    virtual void process (float* left, float* right, int numSamples, float dryGain, float wetGain) = 0;

    // Empties every line.
    virtual void clear() = 0;
};
