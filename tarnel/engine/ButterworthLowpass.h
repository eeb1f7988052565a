#pragma once

#include <array>

// 8th-order Butterworth low-pass: four biquad sections from the bilinear transform with
// prewarping, in direct form II. The design is cached on cutoff and sample rate, so repeated
// parameter updates that leave both alone cost no trigonometry.
class ButterworthLowpass
{
public:
    static constexpr int numSections = 4;
    // The design never goes above this, whatever the rate.
    static constexpr float maxCutoffHz = 20000.0f;

    // Cutoff clamped to at most 20 kHz and half the sample rate. Keeps the section states.
    void setCutoff (float cutoff, float sampleRate);

    float processSample (float x) noexcept
    {
        for (auto& s : sections)
        {
            const float w = s.a1 * s.w1 + s.a2 * s.w2 + x;
            const float y = (w + 2.0f * s.w1 + s.w2) * s.gain;
            s.w2 = s.w1;
            s.w1 = w;
            x = y;
        }
        return x;
    }

    void reset() noexcept;

    // Samples the filter at this cutoff and rate may ring for (see TailLength.h): its
    // sections one after the other.
    static double tailSamples (float cutoff, float sampleRate);
    // The most the filter at this cutoff and rate holds any frequency back, in samples.
    static double longestLag (float cutoff, float sampleRate);

private:
    struct Section
    {
        float gain = 1.0f, a1 = 0.0f, a2 = 0.0f;
        float w1 = 0.0f, w2 = 0.0f;
    };

    using Sections = std::array<Section, numSections>;
    static Sections design (float cutoff, float sampleRate);
    static float limitedCutoff (float cutoff, float sampleRate);

    Sections sections {};
    bool designed = false;
    float cutoff = 0.0f;
    float sampleRate = 0.0f;
};
