#pragma once

#include "common/concurrency/MessageThreadRequests.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

// Runs a component's refresh on the message thread after any of some parameters changed, on
// whatever thread the change came (the host's automation arrives on the audio thread, which must
// not post or allocate: a change only raises a request that a 10 ms timer takes). Several
// changes between two ticks make one refresh.
//
// Construct and destroy it on the message thread. The refresh runs from the message loop only
// (the timer), so never while its owner is being built or torn down; the follower stops
// listening and drops what is pending first thing as it goes.
class ParameterFollower : private juce::AudioProcessorValueTreeState::Listener
{
public:
    // An ID the tree lacks is followed by nobody.
    ParameterFollower (juce::AudioProcessorValueTreeState& parameters, std::vector<const char*> parameterIDs,
                       std::function<void()> refresh);
    ~ParameterFollower() override;

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    juce::AudioProcessorValueTreeState& parameters;
    const std::vector<const char*> parameterIDs;
    MessageThreadRequests requests;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterFollower)
};
