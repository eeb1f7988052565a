/*
 * Holds the per-sample level lists and both smoothers that write fills during a block. prepare
 * must run first, because write indexes the lists without checking their size.
 */
#include "velmor/engine/processor/EnvelopeLevels.h"

#include <algorithm>

void EnvelopeLevels::prepare (int blockSize)
{
    // New entries start at 0, and a smaller blockSize keeps only the first entries.
    for (auto* list : { &reverbLevelList, &sendLevelList, &displayPhaseList })
        list->resize ((size_t) blockSize, 0.0f);
}

void EnvelopeLevels::setTimes (bool dual, double attack, double release, double smooth, double sampleRate) noexcept
{
    reverbSmoother.setTimes (dual, attack, release, smooth, sampleRate);
    sendSmoother.setTimes (dual, attack, release, smooth, sampleRate);
}

void EnvelopeLevels::clear() noexcept
{
    for (auto* list : { &reverbLevelList, &sendLevelList, &displayPhaseList })
        std::fill (list->begin(), list->end(), 0.0f);
}

void EnvelopeLevels::jumpTo (double reverb, double send) noexcept
{
    reverbSmoother.jumpTo (reverb);
    sendSmoother.jumpTo (send);
}
