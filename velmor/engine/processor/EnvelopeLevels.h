#pragma once

#include "velmor/engine/processor/LevelSmoother.h"

#include <cstddef>
#include <vector>

// The envelope pass's outputs for every sample of a block: the smoothed reverb and send levels
// and the phase the pattern display shows, and the levels of the last sample, which the level
// controller sent at the next block's start and the editor read.
//
// Threads: audio side only (processBlock, or prepareToPlay and the parameter refresh while no
// block runs). The lists are sized in prepare, so a block never allocates.
class EnvelopeLevels
{
public:
    // Allocates.
    void prepare (int blockSize);

    // Both levels' smoothing: see LevelSmoother::setTimes.
    void setTimes (bool dual, double attack, double release, double smooth, double sampleRate) noexcept;

    // The three lists fall to 0 for a new block.
    void clear() noexcept;

    // The next sample starts from these levels, without smoothing.
    void jumpTo (double reverb, double send) noexcept;

    // Sample i: both levels one smoothing step towards their targets, and the display phase.
    void write (int i, double reverbTarget, double sendTarget, double displayPhase) noexcept
    {
        reverbLevel = reverbSmoother.next (reverbTarget, reverbLevel);
        sendLevel = sendSmoother.next (sendTarget, sendLevel);
        reverbLevelList[(std::size_t) i] = (float) reverbLevel;
        sendLevelList[(std::size_t) i] = (float) sendLevel;
        displayPhaseList[(std::size_t) i] = (float) displayPhase;
    }

    const std::vector<float>& reverbLevels() const noexcept { return reverbLevelList; }
    const std::vector<float>& sendLevels() const noexcept { return sendLevelList; }
    const std::vector<float>& displayPhases() const noexcept { return displayPhaseList; }
    const LevelSmoother& reverbSmoothing() const noexcept { return reverbSmoother; }
    const LevelSmoother& sendSmoothing() const noexcept { return sendSmoother; }

    // The last sample's levels.
    double reverbLevel = 0.0, sendLevel = 0.0;

private:
    LevelSmoother reverbSmoother, sendSmoother;
    std::vector<float> reverbLevelList, sendLevelList, displayPhaseList;
};
