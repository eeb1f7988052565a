#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// The framework's parameter tree starts its timer before it adds its parameters, and on Linux
// a VST3 host creates a plug-in on a thread of its own while the framework's message thread
// already runs timers: that timer could walk the parameter list while it is being filled. A
// hold made in the tree's initialiser keeps the message thread waiting until the tree is
// built; on the message thread, or without one, it holds nothing.
class MessageThreadHold
{
public:
    MessageThreadHold();

    // Hands the layout on to the tree's constructor: as a temporary of that initialiser, the
    // hold lasts until the constructor returns.
    juce::AudioProcessorValueTreeState::ParameterLayout around (juce::AudioProcessorValueTreeState::ParameterLayout layout) const;

private:
    std::optional<juce::MessageManagerLock> lock;
};
