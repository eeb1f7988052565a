/*
 * An AudioProcessor whose only job is to own an AudioProcessorValueTreeState built from the given
 * layout, so units that look parameters up by ID can run against it. Every audio, program, editor
 * and state override is empty or returns a fixed value. set() converts a plain value into the
 * parameter's 0..1 range and sets it with host notification, so listeners see it as a host or
 * editor change. get() reads the tree's stored plain value.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testsupport
{

// A processor that only hosts a parameter tree, for units that read or write parameters by ID.
class ParameterTreeHost : public juce::AudioProcessor
{
public:
    explicit ParameterTreeHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : tree (*this, nullptr, "PARAMETERS", std::move (layout))
    {
    }

    // Sets a parameter's plain value the way a host or an editor does.
    void set (const char* id, float value)
    {
        auto* parameter = tree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float get (const char* id) const { return tree.getRawParameterValue (id)->load(); }

    const juce::String getName() const override { return "host"; }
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

    // Built in the constructor with this processor as owner and no undo manager.
    juce::AudioProcessorValueTreeState tree;
};

} // namespace testsupport
