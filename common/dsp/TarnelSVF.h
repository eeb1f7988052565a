#pragma once

#include "common/dsp/SVF.h"

namespace tarnel
{

// Tarnel's state-variable filter: the shared filter, except that configuring it from a band
// keeps its integrator states. Tarnel reconfigures the filters of its running signal paths
// (the EQ around the delay and the decay EQ inside its feedback loops) whenever a parameter
// moves; starting those from silence would click on every change.
class SVF : public ::SVF
{
public:
    // Applies the setter of the band's type; the states stay as they are. Notch, Off and
    // unknown types make the filter Off (it passes the signal unchanged).
    void setFromBand (const EQBand& band, float newSampleRate);
};

} // namespace tarnel
