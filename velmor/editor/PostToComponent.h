#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

// Runs job (component) on the message thread once the current callback has returned; nothing
// happens when the component has been deleted by then.
template <typename ComponentType, typename Job>
void postToComponent (ComponentType& component, Job&& job)
{
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<ComponentType> (&component), job = std::forward<Job> (job)]() mutable {
            if (safe != nullptr)
                job (*safe);
        });
}
