#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace tarnel_test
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

    juce::AudioProcessorValueTreeState tree;
};

// The delay's time parameters with the ranges, steps, skews and defaults the plug-in gives
// them: free times 0..5 s in 1 ms steps with skew 0.3, "1/8" and "Straight" by default.
inline void addTimeParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    const juce::StringArray syncs { "RateHz", "Straight", "Triplet", "Dotted" };
    const juce::StringArray divisions { "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1" };
    const juce::NormalisableRange<float> seconds (0.0f, 5.0f, 0.001f, 0.3f);
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "link", 0 }, "Link", true),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "sync_l", 0 }, "Sync L", syncs, 1),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "sync_r", 0 }, "Sync R", syncs, 1),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "rate_l", 0 }, "Rate L", seconds, 0.5f),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "rate_r", 0 }, "Rate R", seconds, 0.5f),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "rate_sync_l", 0 }, "Rate Sync L", divisions, 3),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "rate_sync_r", 0 }, "Rate Sync R", divisions, 3));
}

} // namespace tarnel_test
