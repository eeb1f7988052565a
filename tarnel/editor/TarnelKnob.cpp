/*
 * Builds the shared knob on the processor's parameter tree, with Tarnel's accent colour as its arc
 * and knobRaise as its lift.
 */
#include "tarnel/editor/TarnelKnob.h"

#include "tarnel/editor/TarnelLookAndFeel.h"
#include "tarnel/engine/TarnelAudioProcessor.h"

TarnelKnob::TarnelKnob (TarnelAudioProcessor& processor, const juce::String& id, const juce::String& labelText,
                        ValueFormat valueFormat, bool isBipolar)
    : Rotary (processor.parameters, id, labelText, valueFormat, isBipolar, juce::Colour (TarnelLookAndFeel::accentArgb),
              knobRaise)
{
}
