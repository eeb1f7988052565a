#pragma once

#include "common/dsp/SVF.h"

// One EQ band as the processor hands it to the impulse-response shaping: the filter mode,
// its frequency in Hz, its quality factor and its linear gain (1 for the modes without one).
struct EQBand
{
    SVF::EQType type = SVF::Off;
    float frequency = 1000.0f;
    float q = 0.707f;
    float gain = 1.0f;
};
