#include "tarnel/engine/DiffuserPair.h"

void DiffuserPair::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    current.prepare (sampleRate);
    legacy.prepare (sampleRate);
    setSize (size);
}

void DiffuserPair::setSize (float newSize)
{
    size = newSize;
    current.setSize (size, true);
    legacy.setSize (size, true);
}

void DiffuserPair::setLegacy (bool newLegacy)
{
    if (newLegacy == useLegacy)
        return;
    useLegacy = newLegacy;
    // At the prepared rate prepare() finds its buffers in place and only clears them.
    active().prepare (sampleRate);
    active().setSize (size, true);
}
