#pragma once

#include "tarnel/engine/DiffusorBase.h"

#include <array>
#include <cstddef>
#include <vector>

// The older diffuser: per channel a series chain of eight fixed allpasses whose lengths come
// from distances in metres, shortened by the size setting at once (no glide). Left and right
// are not coupled.
class DiffusorLegacy : public DiffusorBase
{
public:
    static constexpr int chainLength = 8;
    static constexpr float allpassGain = 0.75f;
    static constexpr float speedOfSoundMetresPerSecond = 343.0f;
    static constexpr float distanceScale = 3.75f;

    static constexpr std::array<float, chainLength> leftDistancesMetres { 12.11f, 10.49f, 8.51f, 7.81f, 6.21f, 5.36f, 3.17f, 2.21f };
    static constexpr std::array<float, chainLength> rightDistancesMetres { 12.08f, 10.47f, 8.49f, 7.77f, 6.23f, 5.33f, 3.71f, 2.12f };

    // One allpass of a chain, reading `target` samples ahead of its write position: a delay of
    // length - target samples, by linear interpolation.
    class Element
    {
    public:
        void prepare (float sampleRate, float distanceMetres);
        void setSize (float size) noexcept;
        void clear() noexcept;
        float process (float x) noexcept;

        int getLength() const noexcept { return length; }
        float getTarget() const noexcept { return target; }

    private:
        int length = 0;
        std::vector<float> buffer;
        float target = 0.0f;
        int writePos = 0;
    };

    // A rate at which the shortest element would hold no sample cannot be used.
    static bool supportsSampleRate (double sampleRate);

    // Samples the diffuser at this size may ring for at this rate (see TailLength.h), its
    // ring reaching the output at `level` times what it holds.
    static double tailSamples (float size, double sampleRate, double level = 1.0);

    // At an unsupported rate the diffuser stays inert: process() gives dryGain * input.
    void prepare (double sampleRate) override;
    void setSize (float size, bool smooth) override;
    void process (float* left, float* right, int numSamples, float dryGain, float wetGain) override;
    void clear() override;

    const Element& getLeftElement (int index) const { return leftChain[(size_t) index]; }

private:
    static int elementLength (double sampleRate, float distanceMetres);

    std::array<Element, chainLength> leftChain, rightChain;
    float size = 0.0f;
    bool prepared = false;
};
