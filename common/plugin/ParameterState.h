#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The parameter part of a stored state document, checked before it replaces a processor's
// parameter tree. The framework would set every parameter the stored tree lacks to its
// default, hand a stored value that is not a finite number on to the parameter, and keep an
// illegal value's text in the tree, to be saved again although the parameter holds another.
namespace parameterstate
{

// A copy of `stored` of the tree's own state type in which each parameter's value is one it
// can hold: text that is not a finite number ("nan", "inf", "abc") becomes the parameter's
// default, a value outside the range is clamped, a toggle or choice value between two
// choices is snapped. Elements naming no parameter are kept as they are.
// An invalid tree when `stored` has no element naming one of the tree's parameters:
// replacing the state with it would reset the whole tree and lose a project at its next save.
juce::ValueTree sanitise (const juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& stored);

} // namespace parameterstate
