/*
 * Carries out ParameterControl's knob gestures. A press starts a drag that hides and frees the
 * pointer, takeDragStep turns pixel motion into value units, and the release ends the drag and
 * puts the pointer back. Each drag and each wheel notch runs inside one host change gesture.
 * Parameter changes repaint at once on the message thread, or through a flag that the timer polls.
 */
#include "common/controls/ParameterControl.h"

#include <stdexcept>

namespace
{
// Pixels per value unit are multiplied by these: 4 normally, 40 with Shift.
constexpr float coarseDragFactor = 4.0f;
constexpr float fineDragFactor = 40.0f;
constexpr float wheelStep = 0.05f;
constexpr float fineWheelStep = 0.01f;
constexpr int maxWheelStepGrowths = 20;

juce::RangedAudioParameter& requireParameter (juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
{
    if (auto* parameter = parameters.getParameter (id))
        return *parameter;
    throw std::invalid_argument ("no parameter " + id.toStdString());
}
} // namespace

ParameterControl::ParameterControl (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
    : parameters (tree), parameterID (id), parameter (requireParameter (tree, id))
{
    parameters.addParameterListener (parameterID, this);
    startTimer (repaintPollMs);
}

ParameterControl::~ParameterControl()
{
    parameters.removeParameterListener (parameterID, this);
    // A window closed in the middle of a drag: the host must not be left inside the gesture.
    if (dragging)
        parameter.endChangeGesture();
}

void ParameterControl::parameterChanged (const juce::String&, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        repaint();
    else
        repaintPending = true;
}

void ParameterControl::timerCallback()
{
    if (repaintPending.exchange (false))
        repaint();
}

void ParameterControl::mouseDown (const juce::MouseEvent& e)
{
    startDrag (e);
}

void ParameterControl::mouseUp (const juce::MouseEvent& e)
{
    finishDrag (e);
}

void ParameterControl::setValueNotifyingHost (float normalisedValue)
{
    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalisedValue));
}

void ParameterControl::startDrag (const juce::MouseEvent& e)
{
    e.source.enableUnboundedMouseMovement (true);
    dragging = true;
    // The drag starts from the parameter's current normalised value.
    dragValue = parameter.getValue();
    lastMousePosition = e.getPosition();
    auto source = e.source;
    source.hideCursor();
    // Kept so that finishDrag can put the pointer back where it was pressed.
    mouseDownScreenPosition = e.getScreenPosition();
    repaint();
    // The gesture begins only after the drag state is set up.
    parameter.beginChangeGesture();
}

float ParameterControl::takeDragStep (const juce::MouseEvent& e, float pixelsPerUnit)
{
    const auto position = e.getPosition();
    // y grows downward, so subtracting dy counts upward motion as positive: 3 px right and 2 px up
    // give 5, which at pixelsPerUnit 100 without Shift is 5 / 400 = 0.0125.
    const auto movement = (position.x - lastMousePosition.x) - (position.y - lastMousePosition.y);
    // Each call returns only the movement since the previous drag event.
    lastMousePosition = position;
    const auto factor = e.mods.isShiftDown() ? fineDragFactor : coarseDragFactor;
    return (float) movement / (factor * pixelsPerUnit);
}

void ParameterControl::finishDrag (const juce::MouseEvent& e)
{
    // A release that no drag preceded does nothing.
    if (! dragging)
        return;
    dragging = false;
    auto source = e.source;
    source.revealCursor();
    e.source.enableUnboundedMouseMovement (false);
    juce::Desktop::setMousePosition (mouseDownScreenPosition);
    repaint();
    parameter.endChangeGesture();
}

int ParameterControl::wheelDirection (const juce::MouseWheelDetails& wheel)
{
    // A zero deltaY, such as a purely horizontal scroll, gives 0, and turnWheel then applies a
    // step of 0.
    return wheel.deltaY > 0.0f ? 1 : (wheel.deltaY < 0.0f ? -1 : 0);
}

void ParameterControl::turnWheel (const juce::MouseWheelDetails& wheel, bool fine)
{
    const auto direction = wheelDirection (wheel);
    auto step = (fine ? fineWheelStep : wheelStep) * (float) direction;
    parameter.beginChangeGesture();
    setValueNotifyingHost (parameter.getValue() + step);
    // Upward, while the value still reads 0, the step grows 0.05, 0.10, 0.15 and so on, each set
    // from 0, and the loop stops as soon as the parameter leaves 0.
    for (int growths = 0; direction > 0 && parameter.getValue() == 0.0f && growths < maxWheelStepGrowths; ++growths)
    {
        step += wheelStep;
        setValueNotifyingHost (parameter.getValue() + step);
    }
    parameter.endChangeGesture();
}
