#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The parameter part of a stored state document, checked before it replaces a processor's
// parameter tree. The framework would set every parameter the stored tree lacks to its
// default, and hand a stored value that is not a finite number on to the parameter.
namespace parameterstate
{

// A copy of `stored` of the tree's own state type, with each value that is not a finite
// number ("nan", "inf", text) replaced by its parameter's default; elements naming no parameter are kept as they
// are. An invalid tree when `stored` has no element naming one of the tree's parameters:
// replacing the state with it would reset the whole tree and lose a project at its next save.
juce::ValueTree sanitise (const juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& stored);

} // namespace parameterstate
