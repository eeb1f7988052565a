#include "HostRunner.h"

#include <gtest/gtest.h>

namespace
{

const juce::String velmorBundle { VELMOR_BUNDLE };

// What the host is told of the tail before the first block and after a tenth of a second of
// blocks at bpm, with the parameters (normalised) set before.
struct ToldTail
{
    double beforeFirstBlock = 0.0, afterBlocks = 0.0;
};

ToldTail renderAndAskForTheTail (const juce::StringArray& options)
{
    auto arguments = juce::StringArray { "render", velmorBundle, "--signal", "silence", "--seconds", "0.1" };
    arguments.addArray (options);
    const auto result = e2e::runHost (arguments);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    return { (double) result.json["tailSecondsBeforeFirstBlock"], (double) result.json["tailSeconds"] };
}

// A host asks for the tail in samples; one sample of rounding either way.
constexpr double oneSample = 1.0 / 44100.0;

// A pre-delay of one beat ("predelaysync" 1/4, the last choice) at 60 bpm: a host asking before
// the first block, right after a project is restored, is told one beat at 120 bpm (0.5 s), as
// a fresh instance knows no tempo; once blocks have brought the host's tempo, one beat at
// 60 bpm (1 s) after the response.
TEST (VelmorTail, ASyncedPreDelayIsToldAtTheTempoTheBlocksPlayIt)
{
    const auto folder = e2e::scratchFolder ("velmor-tail");
    const auto response = renderAndAskForTheTail ({ "--tempo", "60" }).afterBlocks;
    EXPECT_GT (response, 2.0);

    const auto saved = folder.getChildFile ("synced-beat.state");
    const auto set = renderAndAskForTheTail ({ "--tempo", "60", "--param", "predelayusesync=1", "--param", "predelaysync=1",
                                               "--state-out", saved.getFullPathName() });
    EXPECT_NEAR (set.afterBlocks, response + 1.0, oneSample);

    const auto restored = renderAndAskForTheTail ({ "--tempo", "60", "--state-in", saved.getFullPathName() });
    EXPECT_NEAR (restored.beforeFirstBlock, response + 0.5, oneSample);
    EXPECT_NEAR (restored.afterBlocks, response + 1.0, oneSample);

    const auto faster = renderAndAskForTheTail ({ "--tempo", "240", "--state-in", saved.getFullPathName() });
    EXPECT_NEAR (faster.afterBlocks, response + 0.25, oneSample);
}

} // namespace
