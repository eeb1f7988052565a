#pragma once

#include "EditorTestSupport.h"

#include "velmor/engine/VelmorAudioProcessor.h"

#include <cmath>
#include <vector>

namespace eqtest
{

// Records every value the host is told about, as the host receives it.
struct HostValueRecorder : juce::AudioProcessorListener
{
    explicit HostValueRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostValueRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float newValue) override { values.push_back (newValue); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    bool allWithinRange() const
    {
        for (auto value : values)
            if (! (value >= 0.0f && value <= 1.0f))
                return false;
        return true;
    }

    juce::AudioProcessor& processor;
    std::vector<float> values;
};

inline float normalised (VelmorAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getParameter (id)->getValue();
}

inline void setNormalised (VelmorAudioProcessor& processor, const juce::String& id, float value)
{
    processor.parameters.getParameter (id)->setValueNotifyingHost (value);
}

// Fills the whole ring with a sine that completes `cycles` periods in 4096 samples and
// continues across the ring's end, so any 4096 samples of it are the same sine.
inline void writeSine (EditorLink::AnalyserRing& ring, double amplitude, int cycles)
{
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i].store ((float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * cycles * (double) i / 4096.0)));
}

} // namespace eqtest
