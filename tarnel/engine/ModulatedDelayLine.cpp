#include "tarnel/engine/ModulatedDelayLine.h"

namespace
{
// (44100 / fs) * 0.25 * fs samples: a quarter second at 44.1 kHz, the same count at any rate.
constexpr double glideSamples = 44100.0 * 0.25;
} // namespace

void ModulatedDelayLine::prepare()
{
    line.reserve (capacity);
    line.resize (capacity);
    length.coefficient = 1.0 / (glideSamples + 1.0);
}

void ModulatedDelayLine::setTarget (float newLength, bool jump) noexcept
{
    target = newLength;
    if (jump)
        length.value = target;
}

void ModulatedDelayLine::clear() noexcept
{
    line.clear();
    length.value = target;
}
