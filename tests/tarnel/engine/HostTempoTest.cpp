/*
 * Steps HostTempo through host tempos in order, checking that only finite ones from 20 to 999 bpm
 * are taken and that a refused one leaves the last taken seconds per beat, 0.5 at first.
 */
#include "tarnel/engine/HostTempo.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{

TEST (HostTempo, TakesOnlyFiniteTemposInRangeAndKeepsTheLastGoodOne)
{
    HostTempo tempo;
    EXPECT_EQ (tempo.getSecondsPerBeat(), 0.5); // 120 bpm before the host says anything

    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double bpm;
        bool taken;
        double secondsPerBeat; // 60 / the last taken tempo
    } steps[] {
        { 0.0, false, 0.5 },        { 96.0, true, 0.625 },     { std::nan (""), false, 0.625 },
        { 1000.0, false, 0.625 },   { 999.0, true, 60.0 / 999.0 }, { 19.99, false, 60.0 / 999.0 },
        { 20.0, true, 3.0 },        { inf, false, 3.0 },       { -120.0, false, 3.0 },
    };
    // Order matters: each refused step is checked against the step taken before it, e.g. 19.99
    // after 999 still reads 60 / 999.
    for (const auto& step : steps)
    {
        EXPECT_EQ (tempo.update (step.bpm), step.taken) << step.bpm;
        // Compared within a few units in the last place, as 60 / 999 need not round exactly.
        EXPECT_DOUBLE_EQ (tempo.getSecondsPerBeat(), step.secondsPerBeat) << step.bpm;
    }
}

} // namespace
