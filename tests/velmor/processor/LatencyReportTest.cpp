#include "velmor/engine/processor/LatencyReport.h"

#include <gtest/gtest.h>

namespace
{

// Trigger modes: 0 Sync, 1 MIDI, 2 Audio. The audio trigger's look-ahead is ceil (4 ms) of
// samples: 177 at 44.1 kHz, 192 at 48 kHz.
TEST (LatencyReport, OnlyAChangeOfTriggerModeRecomputesTheLatency)
{
    struct Step
    {
        const char* name;
        int trigger, latencyForTrigger;
        bool playing;
        bool triggerChanged, latencyChanged, whilePlaying;
        int requested;
    };
    const Step steps[] {
        { "first refresh, Sync", 0, 0, false, true, false, false, 0 },
        { "same mode", 0, 0, false, false, false, false, 0 },
        { "to Audio at 44.1 kHz", 2, 177, false, true, true, false, 177 },
        { "Audio again at 48 kHz", 2, 192, false, false, false, false, 177 },
        { "to MIDI", 1, 0, false, true, true, false, 0 },
        { "to Sync, no new latency", 0, 0, false, true, false, false, 0 },
        { "to Audio while playing", 2, 192, true, true, true, true, 192 },
    };
    LatencyReport report;
    for (const auto& step : steps)
    {
        const auto outcome = report.update (step.trigger, step.latencyForTrigger, step.playing);
        EXPECT_EQ (outcome.triggerChanged, step.triggerChanged) << step.name;
        EXPECT_EQ (outcome.latencyChanged, step.latencyChanged) << step.name;
        EXPECT_EQ (outcome.changedWhilePlaying, step.whilePlaying) << step.name;
        EXPECT_EQ (report.requested(), step.requested) << step.name;
        EXPECT_EQ (report.active(), step.requested) << step.name;
    }
}

// A new sample rate: the same mode counts as new again and takes the new look-ahead.
TEST (LatencyReport, ForgettingTheTriggerAppliesTheModeAfresh)
{
    LatencyReport report;
    report.update (2, 177, false);
    report.forgetTrigger();
    const auto outcome = report.update (2, 192, false);
    EXPECT_TRUE (outcome.triggerChanged);
    EXPECT_TRUE (outcome.latencyChanged);
    EXPECT_EQ (report.requested(), 192);
}

// The notice stays up while playing and goes with the stop, once.
TEST (LatencyReport, TheRestartNoticeGoesWhenTheTransportStops)
{
    LatencyReport report;
    EXPECT_FALSE (report.transportStopped());
    report.update (2, 192, true);
    EXPECT_TRUE (report.changedWhilePlaying());
    report.update (0, 0, true);
    EXPECT_TRUE (report.changedWhilePlaying());
    EXPECT_TRUE (report.transportStopped());
    EXPECT_FALSE (report.changedWhilePlaying());
    EXPECT_FALSE (report.transportStopped());

    // A change while stopped raises no notice.
    report.update (2, 192, false);
    EXPECT_FALSE (report.changedWhilePlaying());
}

} // namespace
