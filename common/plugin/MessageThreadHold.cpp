/*
 * Locks the message manager only from another thread that does not already hold it, and only when
 * one exists; around returns the layout unchanged.
 */
#include "common/plugin/MessageThreadHold.h"

MessageThreadHold::MessageThreadHold()
{
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        messageManager != nullptr && ! messageManager->isThisTheMessageThread()
        && ! messageManager->currentThreadHasLockedMessageManager())
        lock.emplace();
}

juce::AudioProcessorValueTreeState::ParameterLayout MessageThreadHold::around (juce::AudioProcessorValueTreeState::ParameterLayout layout) const
{
    return layout;
}
