#pragma once

#include "vapella/ParameterIndex.h"

#include <array>

namespace vapella
{

// How long an impulse goes on sounding above -80 dB, in seconds, worked out from the
// parameters' plain values (by index) and the sample rate: not shorter than what is heard,
// and not far longer. It follows what each part of the network does to an impulse's
// energy over time (the allpasses ring longer the higher their gain, the lines decay with
// their feedback round their delay, their late stages and the network block), from the
// same seeded layouts the network draws.
//
// Arithmetic on the stack alone: it allocates nothing and takes no lock, so any thread
// may ask (it takes a millisecond or two).
double tailLengthSeconds (const std::array<double, parameterCount>& plainValues, double sampleRate);

// The longest tail told; an allpass at gain 1 never decays and tells this.
constexpr double maximumTailSeconds = 3600.0;

} // namespace vapella
