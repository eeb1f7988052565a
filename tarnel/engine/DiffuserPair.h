#pragma once

#include "tarnel/engine/Diffusor.h"
#include "tarnel/engine/DiffusorLegacy.h"

#include <cstdint>

// Both diffusers, prepared together so that switching between them on the audio thread
// allocates nothing; one of them runs. Both follow every size change, so the one switched to
// starts empty at the current size.
class DiffuserPair
{
public:
    DiffuserPair (uint32_t seed, bool startLegacy) : current (seed), useLegacy (startLegacy) {}

    // Whether both diffusers can run at this rate (a legacy element needs at least a sample).
    static bool supportsSampleRate (double sampleRate) { return DiffusorLegacy::supportsSampleRate (sampleRate); }

    // Samples the diffuser of that kind at this size may ring for (see TailLength.h), its ring
    // reaching the output at `level` times what it holds.
    static double tailSamples (bool legacy, float size, double sampleRate, double level = 1.0)
    {
        return legacy ? DiffusorLegacy::tailSamples (size, sampleRate, level) : Diffusor::tailSamples (size, sampleRate, level);
    }

    void prepare (double sampleRate);
    void setSize (float size);

    // Switches to the other diffuser, which starts empty with new modulation; no allocation.
    void setLegacy (bool legacy);
    bool isLegacy() const noexcept { return useLegacy; }

    void process (float* left, float* right, int numSamples, float dryGain, float wetGain)
    {
        active().process (left, right, numSamples, dryGain, wetGain);
    }

    void clear() { active().clear(); }

private:
    DiffusorBase& active() noexcept { return useLegacy ? static_cast<DiffusorBase&> (legacy) : current; }

    Diffusor current;
    DiffusorLegacy legacy;
    bool useLegacy;
    double sampleRate = 44100.0;
    float size = 0.0f;
};
