#pragma once

#include "vapella/ParameterIndex.h"

#include <array>

namespace vapella
{

// How long what the network holds goes on sounding above -80 dB, in seconds, worked out
// from the parameters' plain values (by index) and the sample rate: the longer of an
// impulse's ring and of what a long loud input leaves, not shorter than either is heard and
// not far longer. It follows what each part of the network does to the energy over time
// (the allpasses ring longer the higher their gain and hold 0 Hz back longest, the lines
// decay with their feedback and filters round their delay, their late stages and the network
// block), from the same seeded layouts the network draws.
//
// Arithmetic on the stack alone: it allocates nothing and takes no lock, so any thread
// may ask (it takes a millisecond or two).
double tailLengthSeconds (const std::array<double, parameterCount>& plainValues, double sampleRate);

// The longest tail told; an allpass at gain 1 never decays and tells this.
constexpr double maximumTailSeconds = 3600.0;

} // namespace vapella
