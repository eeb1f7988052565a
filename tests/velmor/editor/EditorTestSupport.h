#pragma once

#include "harness/WaitUntil.h"
#include "velmor/processor/ProcessorTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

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

using velmortest::runPostedMessages;
using velmortest::setEditMode;

// The settings file as another instance of the plug-in reads and writes it.
inline juce::PropertiesFile::Options settingsFileOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

inline bool writeSettingsFile (const juce::File& file, std::initializer_list<std::pair<const char*, juce::String>> keys)
{
    juce::PropertiesFile properties (file, settingsFileOptions());
    for (const auto& [key, value] : keys)
        properties.setValue (key, value);
    return properties.save();
}

inline juce::String readSettingsFile (const juce::File& file, const char* key)
{
    return juce::PropertiesFile (file, settingsFileOptions()).getValue (key);
}

// The component painted alone into a transparent image of its size.
inline juce::Image paintOf (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paint (g);
    return image;
}

} // namespace editortest
