#include "tarnel/engine/DryWetMix.h"

#include "tarnel/engine/LookupTable.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float sqrtTwo = 1.4142135f;
constexpr float decibelsToNepers = 0.115129255f;

// Pans a pair in place and applies the level. Sum panning moves part of the side away from
// the pan into the other; balance panning lowers one side by the equal-power law, raised by
// sqrt 2 so that the centre is unity. Centred balance panning is exact unity.
void pan (float* left, float* right, int n, float position, bool sum, float level)
{
    const bool mono = left == right;
    if (sum)
    {
        const float s = 2.0f * std::abs (position - 0.5f);
        const float stay = getCosineTable().get (s), move = getSineTable().get (s);
        for (int i = 0; i < n; ++i)
        {
            const float l = left[i], r = right[i];
            if (position > 0.5f)
            {
                left[i] = stay * l * level;
                if (! mono)
                    right[i] = move * l * level + r * level;
            }
            else
            {
                left[i] = move * r * level + l * level;
                if (! mono)
                    right[i] = stay * r * level;
            }
        }
        return;
    }

    const bool centred = position == 0.5f;
    const float leftGain = centred ? level : getCosineTable().get (position) * sqrtTwo * level;
    const float rightGain = centred ? level : getSineTable().get (position) * sqrtTwo * level;
    if (leftGain != 1.0f)
        for (int i = 0; i < n; ++i)
            left[i] *= leftGain;
    if (! mono && rightGain != 1.0f)
        for (int i = 0; i < n; ++i)
            right[i] *= rightGain;
}

float dryLevelOf (float mix)
{
    return mix <= 0.5f ? 1.0f : 1.0f - 2.0f * (mix - 0.5f);
}

float wetLevelOf (float mix)
{
    return mix <= 0.5f ? 2.0f * mix : 1.0f;
}
} // namespace

float outputGainOf (const MixSettings& settings)
{
    return std::exp (decibelsToNepers * settings.outGainDb);
}

void mixDryAndWet (float* dryLeft, float* dryRight, float* wetLeft, float* wetRight, int n, const MixSettings& settings)
{
    pan (dryLeft, dryRight, n, settings.panDry, settings.panDrySum, dryLevelOf (settings.mix));
    pan (wetLeft, wetRight, n, settings.panWet, settings.panWetSum, wetLevelOf (settings.mix));

    if (settings.width != 1.0f && wetLeft != wetRight)
    {
        for (int i = 0; i < n; ++i)
        {
            const float mid = (wetLeft[i] + wetRight[i]) * 0.5f;
            const float side = (wetLeft[i] - wetRight[i]) * 0.5f * settings.width;
            wetLeft[i] = mid + side;
            wetRight[i] = mid - side;
        }
    }

    const float gain = outputGainOf (settings);
    const bool mono = dryLeft == dryRight;
    for (int i = 0; i < n; ++i)
    {
        dryLeft[i] = (dryLeft[i] + wetLeft[i]) * gain;
        if (! mono)
            dryRight[i] = (dryRight[i] + wetRight[i]) * gain;
    }
}

void mixDryOnly (float* dryLeft, float* dryRight, int n, const MixSettings& settings)
{
    pan (dryLeft, dryRight, n, settings.panDry, settings.panDrySum, dryLevelOf (settings.mix));
    const float gain = outputGainOf (settings);
    const bool mono = dryLeft == dryRight;
    for (int i = 0; i < n; ++i)
    {
        dryLeft[i] *= gain;
        if (! mono)
            dryRight[i] *= gain;
    }
}

float largestWetGain (const MixSettings& settings)
{
    // Sum panning adds part of one side to the whole of the other; balance panning raises the
    // louder side by up to sqrt 2. A width w gives each side at most max(1, w) of the louder one.
    const float position = settings.panWet;
    float panGain = 1.0f;
    if (settings.panWetSum)
        panGain += getSineTable().get (2.0f * std::abs (position - 0.5f));
    else if (position != 0.5f)
        panGain = std::max (getCosineTable().get (position), getSineTable().get (position)) * sqrtTwo;
    return wetLevelOf (settings.mix) * panGain * std::max (1.0f, settings.width) * outputGainOf (settings);
}
