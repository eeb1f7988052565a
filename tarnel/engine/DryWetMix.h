#pragma once

// The last step of the chain: the dry input and the wet signal are weighted by the mix law,
// each panned, the wet one narrowed or widened, summed into the dry buffer and scaled by the
// output gain. Equal-power gains come from the shared sine and cosine tables.
struct MixSettings
{
    float mix = 0.5f;         // 0 dry only, 0.5 both at full level, 1 wet only
    float panDry = 0.5f;      // 0 left .. 1 right
    bool panDrySum = false;   // pan by moving one side into the other instead of by balance
    float panWet = 0.5f;
    bool panWetSum = false;
    float width = 1.0f;       // side signal of the wet pair: 0 mono, 1 as it is, 2 twice
    float outGainDb = 0.0f;
};

// In place on plain channels of n samples: dryRight and wetRight may equal their left
// channels for a mono signal, in which case only the left results are written. The wet
// channels are changed as well (panned and widened).
void mixDryAndWet (float* dryLeft, float* dryRight, float* wetLeft, float* wetRight, int n, const MixSettings& settings);

// The same with a silent wet signal: the dry input weighted by the mix law, panned and scaled.
void mixDryOnly (float* dryLeft, float* dryRight, int n, const MixSettings& settings);

// The output gain as a linear factor.
float outputGainOf (const MixSettings& settings);

// The most these settings pass of a wet signal to either output: its level by the mix law,
// panned, widened and scaled by the output gain.
float largestWetGain (const MixSettings& settings);
