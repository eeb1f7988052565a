#include "tarnel/engine/DiffusorLegacy.h"

#include "tarnel/engine/TailLength.h"

#include <algorithm>
#include <cmath>

namespace
{
// Sizes shorten every element to this share of its length at size 0 (to the full length at 1).
constexpr float sizeSpan = 0.9f;
} // namespace

int DiffusorLegacy::elementLength (double sampleRate, float distanceMetres)
{
    const float scale = (float) sampleRate / speedOfSoundMetresPerSecond * distanceScale;
    return (int) (scale * distanceMetres);
}

bool DiffusorLegacy::supportsSampleRate (double sampleRate)
{
    const float shortest = std::min (*std::min_element (leftDistancesMetres.begin(), leftDistancesMetres.end()),
                                     *std::min_element (rightDistancesMetres.begin(), rightDistancesMetres.end()));
    return std::isfinite (sampleRate) && elementLength (sampleRate, shortest) >= 1;
}

double DiffusorLegacy::tailSamples (float size, double sampleRate, double level)
{
    // Each element delays by length - target samples (one more for the interpolation) and
    // rings on, its gain lower each time round; a chain rings on what each element before it
    // left. The longer chain speaks for both.
    const auto chainSteps = [&] (const std::array<float, chainLength>& distances)
    {
        std::array<double, chainLength> lines {};
        for (int k = 0; k < chainLength; ++k)
            lines[(size_t) k] = elementLength (sampleRate, distances[(size_t) k]) * (1.0 - sizeSpan * (1.0 - size)) + 1.0;
        return taillength::allpassChainStepsToFloor (allpassGain, lines.data(), chainLength, level);
    };
    return std::max (chainSteps (leftDistancesMetres), chainSteps (rightDistancesMetres));
}

void DiffusorLegacy::Element::prepare (float sampleRate, float distanceMetres)
{
    length = elementLength (sampleRate, distanceMetres);
    // Exactly that long: a lower rate gives back what a higher one took. At the same length
    // (a switch of diffuser on the audio thread) nothing is allocated.
    if ((int) buffer.size() != length)
        std::vector<float> ((size_t) length, 0.0f).swap (buffer);
    writePos %= length;
}

void DiffusorLegacy::Element::setSize (float size) noexcept
{
    target = (float) length * sizeSpan * (1.0f - size);
}

void DiffusorLegacy::Element::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

float DiffusorLegacy::Element::process (float x) noexcept
{
    const float p = (float) writePos + target;
    const float floorP = std::floor (p);
    const float t = p - floorP;
    const int i = (int) floorP % length;
    const float r = buffer[(size_t) i] + t * (buffer[(size_t) ((i + 1) % length)] - buffer[(size_t) i]);
    const float y = r - allpassGain * x;
    buffer[(size_t) writePos] = x + allpassGain * y;
    writePos = (writePos + 1) % length;
    return y;
}

void DiffusorLegacy::prepare (double sampleRate)
{
    prepared = supportsSampleRate (sampleRate);
    if (! prepared)
        return;
    for (int k = 0; k < chainLength; ++k)
    {
        leftChain[(size_t) k].prepare ((float) sampleRate, leftDistancesMetres[(size_t) k]);
        rightChain[(size_t) k].prepare ((float) sampleRate, rightDistancesMetres[(size_t) k]);
    }
    // The targets scale with the new lengths.
    setSize (size, false);
    clear();
}

void DiffusorLegacy::setSize (float newSize, bool)
{
    size = newSize;
    for (int k = 0; k < chainLength; ++k)
    {
        leftChain[(size_t) k].setSize (newSize);
        rightChain[(size_t) k].setSize (newSize);
    }
}

void DiffusorLegacy::clear()
{
    for (int k = 0; k < chainLength; ++k)
    {
        leftChain[(size_t) k].clear();
        rightChain[(size_t) k].clear();
    }
}

void DiffusorLegacy::process (float* left, float* right, int numSamples, float dryGain, float wetGain)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float inLeft = left[i], inRight = right[i];
        float wetLeft = 0.0f, wetRight = 0.0f;
        if (prepared)
        {
            wetLeft = inLeft;
            wetRight = inRight;
            for (int k = 0; k < chainLength; ++k)
            {
                wetLeft = leftChain[(size_t) k].process (wetLeft);
                wetRight = rightChain[(size_t) k].process (wetRight);
            }
        }
        left[i] = dryGain * inLeft + wetGain * wetLeft;
        right[i] = dryGain * inRight + wetGain * wetRight;
    }
}
