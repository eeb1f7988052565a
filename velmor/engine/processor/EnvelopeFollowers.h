#pragma once

#include "velmor/engine/EnvelopeFollower.h"

#include <vector>

// The level-dependent modulation of reverb and send: two envelope followers, each listening to
// the dry input or to the sidechain, and their value at every sample of the block, which the
// envelope pass adds to the pattern offsets. A monitored follower replaces the block's output
// with the band-limited signal it listens to.
//
// Threads: audio side only (processBlock, or prepareToPlay and the parameter refresh while no
// block runs). The value lists are sized in prepare, so a block never allocates.
class EnvelopeFollowers
{
public:
    enum Role { reverb = 0, send = 1 };

    // What one follower does in this block.
    struct Use
    {
        bool on = false;
        bool fromSidechain = false;
        bool monitored = false;
    };

    // The block's signals. sideLeft is null without a sidechain; a mono sidechain gives the same
    // list twice. outRight is null for a mono output.
    struct Signals
    {
        const float* dryLeft = nullptr;
        const float* dryRight = nullptr;
        const float* sideLeft = nullptr;
        const float* sideRight = nullptr;
        float* outLeft = nullptr;
        float* outRight = nullptr;
    };

    // Allocates.
    void prepare (int blockSize);

    // See EnvelopeFollower::setup; the filter states and the envelope carry on.
    void setUp (Role role, float sampleRate, float threshold, bool autoRelease, float attack, float hold,
                float release, float lowCut, float highCut);

    // Both lists fall to 0 for a new block.
    void clear() noexcept;

    // Both followers fall silent and both lists to 0.
    void reset() noexcept;

    // The first numSamples values of each follower in use; a follower not in use leaves its list alone.
    void run (const Signals& signals, Use reverbUse, Use sendUse, int numSamples) noexcept;

    const std::vector<float>& values (Role role) const noexcept { return valueLists[role]; }

private:
    EnvelopeFollower followers[2];
    std::vector<float> valueLists[2];
};
