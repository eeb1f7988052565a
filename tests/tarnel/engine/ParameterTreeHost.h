#pragma once

#include "support/ParameterTreeHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace tarnel_test
{

using testsupport::ParameterTreeHost;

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
