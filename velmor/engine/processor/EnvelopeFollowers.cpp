/*
 * Holds two followers, one for reverb and one for send, and their per-sample outputs. prepare must
 * size the lists before run writes numSamples entries into them. clear zeroes the lists without
 * touching follower state; reset zeroes both.
 */
#include "velmor/engine/processor/EnvelopeFollowers.h"

#include <algorithm>

void EnvelopeFollowers::prepare (int blockSize)
{
    // Growing a list fills the new entries with 0; shrinking it drops the tail.
    for (auto& list : valueLists)
        list.resize ((size_t) blockSize, 0.0f);
}

void EnvelopeFollowers::setUp (Role role, float sampleRate, float threshold, bool autoRelease, float attack,
                               float hold, float release, float lowCut, float highCut)
{
    followers[role].setup (sampleRate, threshold, autoRelease, attack, hold, release, lowCut, highCut);
}

void EnvelopeFollowers::clear() noexcept
{
    for (auto& list : valueLists)
        std::fill (list.begin(), list.end(), 0.0f);
}

void EnvelopeFollowers::reset() noexcept
{
    clear();
    for (auto& follower : followers)
        follower.reset();
}

void EnvelopeFollowers::run (const Signals& signals, Use reverbUse, Use sendUse, int numSamples) noexcept
{
    // With neither follower on, the lists keep whatever they held, so callers zero them with clear
    // first.
    if (! reverbUse.on && ! sendUse.on)
        return;

    const auto& s = signals;
    auto step = [&s] (EnvelopeFollower& follower, Use use, std::vector<float>& values, int i)
    {
        // A missing sidechain feeds silence rather than the dry signal.
        const auto left = use.fromSidechain ? (s.sideLeft != nullptr ? s.sideLeft[i] : 0.0f) : s.dryLeft[i];
        const auto right = use.fromSidechain ? (s.sideRight != nullptr ? s.sideRight[i] : 0.0f) : s.dryRight[i];
        values[(size_t) i] = follower.process (left, right);
        // Monitoring overwrites the output sample. If both followers are monitored, send runs
        // second in each sample and its signal wins.
        if (use.monitored)
        {
            s.outLeft[i] = follower.getFilteredLeft();
            if (s.outRight != nullptr)
                s.outRight[i] = follower.getFilteredRight();
        }
    };

    for (int i = 0; i < numSamples; ++i)
    {
        if (reverbUse.on)
            step (followers[reverb], reverbUse, valueLists[reverb], i);
        if (sendUse.on)
            step (followers[send], sendUse, valueLists[send], i);
    }
}
