#pragma once

#include "harness/WaitUntil.h"
#include "velmor/processor/ProcessorTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace editortest
{

// A mouse event at a point of the component, as the framework would deliver it; no window
// or display is needed.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> position, juce::ModifierKeys mods = {})
{
    const auto where = position.toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), where, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, where, now, 1, false);
}

// Runs posted messages until the condition holds or the deadline passes (waitUntil).
inline bool pumpUntil (const std::function<bool()>& condition)
{
    return waitUntil (condition);
}

inline bool runMessagesUntil (const std::function<bool()>& condition, int timeoutMs = waitDeadlineMs)
{
    return waitUntil (condition, timeoutMs);
}

// Runs posted messages for a while: long enough for anything posted before to have run.
inline void runMessagesFor (int milliseconds)
{
    runMessagesUntil ([] { return false; }, milliseconds);
}

// The component painted alone into a transparent image of its size.
inline juce::Image paintOf (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paint (g);
    return image;
}

// Runs the messages posted so far: a marker posted now runs after them (the queue keeps its
// order). False when the marker had not run by the deadline.
inline bool runPostedSoFar()
{
    auto reached = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([reached] { reached->store (true); });
    return waitUntil ([reached] { return reached->load(); });
}

// Changes the edit mode the way the editor does (a posted change) and runs it; true when the
// mode is then the one asked for.
inline bool setEditMode (EditorLink& link, int mode)
{
    link.setEditModeAsync (mode);
    return runPostedSoFar() && link.editMode() == mode;
}

} // namespace editortest
