/*
 * Configures the filter from a copy of the band, with Notch turned into Off before applyBand.
 */
#include "common/dsp/TarnelSVF.h"

#include "common/dsp/EQBand.h"

namespace tarnel
{

void SVF::setFromBand (const EQBand& band, float newSampleRate)
{
    EQBand applied = band;
    if (applied.type == Notch)
        applied.type = Off;
    applyBand (applied, newSampleRate);
}

} // namespace tarnel
