#pragma once

#include "tarnel/engine/BitCrusher.h"
#include "tarnel/engine/Distortion.h"

#include <juce_dsp/juce_dsp.h>

// The crusher and saturation stage of the chain, run at twice the host rate inside its own
// oversampler (one 2x stage of half-band polyphase IIR filters). The crusher applies fully;
// the saturation is mixed with the crushed signal by its amount. The chain has one before the
// delay and one after it.
//
// The oversampler restarts from silence when the stage runs again after a block without it,
// so a stage switched back on never replays filter state from long ago. Allocates in
// prepare() only; audio thread otherwise.
class OversampledStage
{
public:
    OversampledStage();

    static constexpr int factor = 2;

    // maxBlock: the most host samples one process() call takes.
    void prepare (double sampleRate, int maxBlock);

    void setParameters (const Distortion::Settings& saturation, bool crushUpsample, float crushRate, float crushBits);

    // In place on n host-rate samples of each channel. crush: the crusher runs; saturation:
    // the wet share of the saturation, 0 leaving it out.
    void process (float* left, float* right, int n, bool crush, float saturation);

    // The block ran without this stage.
    void skip() noexcept { idle = true; }

    // Silence in the oversampler, the crusher and the saturation's detectors.
    void clear();

    // Host samples the oversampler's filters, up and down, may ring for (see TailLength.h).
    static double oversamplerTailSamples();
    // The most the down-sampler gives out of a signal within full scale at twice the rate: the
    // sum of the magnitudes of its impulse response over both phases. What is clipped or
    // saturated at that rate comes out above full scale where that added content above the
    // host's band.
    static constexpr double downsamplerPeakGain = 2.808209;

    // Host samples the stage may ring for with the crusher (when it runs) and the saturation
    // (when it runs) at these settings, at this host rate, the crusher's ring reaching the
    // output at `level` times what it gives.
    static double tailSamples (double sampleRate, bool crush, bool crushUpsample, float crushRate, float crushBits,
                               bool saturate, const Distortion::Settings& saturation, double level = 1.0);

private:
    juce::dsp::Oversampling<float> oversampler;
    BitCrusher crusher;
    Distortion distortion;
    juce::AudioBuffer<float> crushed;
    bool idle = true;
};
