#pragma once

#include "harness/EditorHarness.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace controltest
{

// A processor that only holds a parameter tree, for controls bound to parameters Velmor lacks.
class ParameterHost : public juce::AudioProcessor
{
public:
    explicit ParameterHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : parameters (*this, nullptr, "PARAMETERS", std::move (layout))
    {
    }

    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

// What the host hears about one parameter of a processor: values and gesture edges, in order.
class HostLog : private juce::AudioProcessorListener
{
public:
    enum class Kind { value, gestureBegin, gestureEnd };
    struct Entry
    {
        Kind kind;
        float value;
    };

    HostLog (juce::AudioProcessor& watched, const juce::RangedAudioParameter& parameter)
        : processor (watched), index (parameter.getParameterIndex())
    {
        processor.addListener (this);
    }

    ~HostLog() override { processor.removeListener (this); }

    void clear() { entries.clear(); }
    int count (Kind kind) const
    {
        return (int) std::count_if (entries.begin(), entries.end(), [kind] (const Entry& e) { return e.kind == kind; });
    }
    std::vector<float> values() const
    {
        std::vector<float> found;
        for (const auto& entry : entries)
            if (entry.kind == Kind::value)
                found.push_back (entry.value);
        return found;
    }

    std::vector<Entry> entries;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override
    {
        if (parameterIndex == index)
            entries.push_back ({ Kind::value, newValue });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override
    {
        if (parameterIndex == index)
            entries.push_back ({ Kind::gestureBegin, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override
    {
        if (parameterIndex == index)
            entries.push_back ({ Kind::gestureEnd, 0.0f });
    }

    juce::AudioProcessor& processor;
    const int index;
};

// The number of pixels of image whose colour lies near argb.
inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb, int tolerance = 8)
{
    auto found = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            found += editortest::isNear (image.getPixelAt (x, y), argb, tolerance) ? 1 : 0;
    return found;
}

} // namespace controltest
