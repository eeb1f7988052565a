#pragma once

#include "common/controls/Rotary.h"

class TarnelAudioProcessor;

// Tarnel's knob: the shared knob on Tarnel's parameter tree, with the accent as its arc and
// the knob 4 pixels above the centre. A knob of format semitoneSteps drags and wheels in
// whole semitones unless Shift is held.
class TarnelKnob : public Rotary
{
public:
    static constexpr float knobRaise = 4.0f;
    static constexpr int width = 70, height = 75;

    // A knob as a panel's table gives it: its parameter, label, value text, whether it rests
    // in the middle, and its top-left corner in the panel.
    struct Place
    {
        const char* parameterID;
        const char* label;
        ValueFormat format;
        bool bipolar;
        int x, y;
    };

    TarnelKnob (TarnelAudioProcessor& processor, const juce::String& parameterID, const juce::String& label,
                ValueFormat format, bool bipolar);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnelKnob)
};
