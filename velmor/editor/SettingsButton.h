#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VelmorAudioProcessor;

// The settings button in the window's top right corner; its menu is still to come.
class SettingsButton : public juce::Component
{
public:
    explicit SettingsButton (VelmorAudioProcessor& processor);

    std::function<void()> onScaleChange, onDualModeChange, onAbout;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsButton)
};
