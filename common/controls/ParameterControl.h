#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// A component that edits one parameter of a processor's parameter tree with a knob's
// gestures: a drag with the pointer hidden and unbounded, put back where it was pressed at the
// end; the wheel in steps; Shift for fine steps. Every edit sets the parameter's normalised
// value, limited to 0..1, and notifies the host; drags and wheel turns each make one change
// gesture. The control repaints whenever the parameter changes.
//
// Threads: everything runs on the message thread except parameterChanged, which the host's
// automation calls on the audio thread. There it only raises a flag, which a message-thread
// timer picks up: the audio thread posts nothing and allocates nothing.
class ParameterControl : public juce::SettableTooltipClient,
                         public juce::Component,
                         public juce::AudioProcessorValueTreeState::Listener,
                         private juce::Timer
{
public:
    ~ParameterControl() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // A press starts a drag (startDrag), a release ends it (finishDrag).
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }
    bool isDragging() const noexcept { return dragging; }

protected:
    // parameterID must name a parameter of parameters; std::invalid_argument otherwise.
    ParameterControl (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID);

    // Sets the parameter to normalisedValue limited to 0..1 and notifies the host and the
    // parameter's listeners: the framework hands the host what it is given, unlimited.
    void setValueNotifyingHost (float normalisedValue);

    // Begins a drag: unbounded pointer movement, hidden cursor, the drag value taken from the
    // parameter, and a change gesture.
    void startDrag (const juce::MouseEvent&);

    // The change of value for the pixels moved right and up since the previous drag event:
    // one unit per 4 x pixelsPerUnit pixels, per 40 x pixelsPerUnit with Shift.
    float takeDragStep (const juce::MouseEvent&, float pixelsPerUnit);

    // Ends a drag that startDrag began: restores the cursor, puts the pointer back where the
    // drag began and ends the gesture. Does nothing without a drag in progress.
    void finishDrag (const juce::MouseEvent&);

    // One wheel notch inside one change gesture: a step of 0.05 (0.01 when fine) in the
    // wheel's direction. Upward, while the parameter still reads 0, the step grows by 0.05 so
    // that the wheel leaves the first step of a parameter whose steps are wider than a notch;
    // after 20 growths the step spans the whole range, so the loop ends there.
    void turnWheel (const juce::MouseWheelDetails&, bool fine);

    static int wheelDirection (const juce::MouseWheelDetails&);

    juce::AudioProcessorValueTreeState& parameters;
    const juce::String parameterID;
    juce::RangedAudioParameter& parameter;
    float dragValue = 0.0f;

private:
    void timerCallback() override;

    static constexpr int repaintPollMs = 33;

    juce::Point<int> lastMousePosition, mouseDownScreenPosition;
    bool dragging = false;
    std::atomic<bool> repaintPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterControl)
};
