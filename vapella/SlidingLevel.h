#pragma once

#include <algorithm>

namespace vapella
{

// How long a level change slides, in samples, however the host cuts its blocks: a slide
// that followed the call length would be a step at blocks of 1.
constexpr int levelSlideSamples = 128;

// A value sliding in a straight line from `from` to `to`, at the fraction t of the way.
constexpr double slide (double from, double to, double t)
{
    return from * (1.0 - t) + to * t;
}

// The fraction of the way at sample i of a call that starts samplesSlid samples into a
// slide: sample k of the slide is at (k + 1) / levelSlideSamples, so the slide ends on its
// target exactly.
constexpr double slideFraction (int samplesSlid, int i)
{
    return (double) (samplesSlid + i + 1) / (double) levelSlideSamples;
}

// A level the host moves at block boundaries, heard sliding: a change slides over
// levelSlideSamples from the level heard at that moment to the new one, across as many
// calls as it spans, and a change that arrives mid-slide slides on from where it got to.
// After restart() (a prepare: the stream starts anew) the level is heard as set at once.
// Level needs == and a slide (from, to, t) of its own.
template <typename Level>
class SlidingLevel
{
public:
    // Takes the level set at the start of a call.
    void moveTo (const Level& set)
    {
        if (restarting)
        {
            from = set;
            to = set;
            heardSamples = levelSlideSamples;
            restarting = false;
        }
        else if (! (set == to))
        {
            from = heard();
            to = set;
            heardSamples = 0;
        }
    }

    // Where the slide under way starts and ends; equal when none is.
    const Level& start() const { return from; }
    const Level& target() const { return to; }

    // Samples of the slide already heard, levelSlideSamples when it is over.
    int samplesHeard() const { return heardSamples; }

    // How many of a call's first numSamples slide; the rest hold the target.
    int slidingSamples (int numSamples) const
    {
        return from == to ? 0 : std::min (numSamples, levelSlideSamples - heardSamples);
    }

    // Moves on by a call of numSamples.
    void advance (int numSamples)
    {
        if (heardSamples == levelSlideSamples)
            return;

        heardSamples = std::min (levelSlideSamples, heardSamples + numSamples);

        if (heardSamples == levelSlideSamples)
            from = to;
    }

    void restart() { restarting = true; }

private:
    // The level of the last sample heard.
    Level heard() const
    {
        return heardSamples == levelSlideSamples ? to : slide (from, to, (double) heardSamples / levelSlideSamples);
    }

    Level from {}, to {};
    int heardSamples = levelSlideSamples;
    bool restarting = true;
};

} // namespace vapella
